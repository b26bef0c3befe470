# Gestione Bruvano: every target first makes sure the machine has what it needs.
JOBS      ?= $(shell nproc)
NATIVE    := build/native
# The program as it is shipped: release builds only, never the tests' flags.
WIN       := build/win
WIN64     := build/win64
# Windows tests run the 32-bit build when the kernel can run 32-bit Wine, else the 64-bit one,
# each in a folder of its own: optimised less, for compile time.
CAN32     := $(shell tools/can-run-32.sh && echo yes)
WINTEST   := $(if $(CAN32),build/win-test,build/win64-test)
WINTOOL   := $(if $(CAN32),cmake/mingw-i686.cmake,cmake/mingw-x86_64.cmake)
# A release folder keeps no flags from elsewhere (a folder a test run once configured).
RELEASE   := -DCMAKE_BUILD_TYPE=Release -UCMAKE_CXX_FLAGS_RELEASE

.PHONY: all setup build native run test test-native test-win bench fuzz clean

all: build

setup:
	@tools/setup.sh

build: setup
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(RELEASE) >/dev/null
	@cmake --build $(WIN) -j $(JOBS) --target bruvano
	@echo "Programma: $(WIN)/bruvano.exe"

native: setup
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

run: build
	@JOBS=$(JOBS) tools/run.sh

test: setup
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory test-native
	@$(MAKE) --no-print-directory test-win

# Test builds trade optimisation and debug detail for compile time: CI runs on two cores.
# CTest runs each test suite as an entry of its own (ctest -L slow, -LE slow, -R Suite).
test-native: setup
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)
	@cd $(NATIVE) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# One Wine lane a job: a display and a prefix each (tools/wine-tests.sh). The benchmarks'
# Windows programs are compiled here too, so they never stop building unseen.
WINWORDS  := $(if $(CAN32),a 32 bit ($(WINTEST)): la versione che si distribuisce,a 64 bit ($(WINTEST)): questo kernel non esegue programmi a 32 bit)
test-win: setup
	@echo "Prove Windows sulla versione $(WINWORDS)"
	@cmake -S . -B $(WINTEST) -DCMAKE_TOOLCHAIN_FILE=$(WINTOOL) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1" -DBRUVANO_BENCH=ON >/dev/null
	@cmake --build $(WINTEST) -j $(JOBS)
	@tools/wine-tests.sh $(WINTEST) $(JOBS) $(CTEST_ARGS) && \
	  echo "Prove Windows superate sulla versione $(WINWORDS)" || \
	  { echo "Prove Windows fallite sulla versione $(WINWORDS)"; false; }

# The table engine against SQLite, the report engine, and (when Wine is there) the walks
# under Wine against the same walks natively, with F4 under Wine.
bench: setup
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRUVANO_SANITIZE=OFF -DBRUVANO_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) --target bench_table bench_report bench_walk bench_wine \
	  >build/bench.log 2>&1 || { cat build/bench.log; false; }
	@build/bench/bench/bench_table $(BENCH_ARGS)
	@build/bench/bench/report/bench_report $(BENCH_REPORT_ARGS)
	@if [ -x /usr/lib/wine/wineserver ]; then \
	  cmake -S . -B build/bench-win -DCMAKE_TOOLCHAIN_FILE=$(WINTOOL) -DCMAKE_BUILD_TYPE=Release -DBRUVANO_BENCH=ON >/dev/null && \
	  { cmake --build build/bench-win -j $(JOBS) --target bench_walk bench_start bench_bare bruvano \
	    >build/bench-win.log 2>&1 || { cat build/bench-win.log; false; }; } && \
	  bench/wine_bench.sh build/bench/bench/bench_wine build/bench/bench/bench_walk build/bench-win/bench/bench_walk.exe $(BENCH_WINE_ARGS); \
	else echo "Wine assente: nessun confronto sotto Wine"; fi

fuzz: setup
	@CXX=clang++ CC=clang cmake -S . -B build/fuzz -DBRUVANO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_table_open fuzz_persist_read
	@tools/fuzz.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
