# Helpers shared by every subsystem's CMakeLists.

# GoogleTest from the Debian sources, built by the project for each target.
macro(bruvano_googletest)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(WIN32)
      target_compile_options(gtest PRIVATE -fexec-charset=UTF-8)
      target_compile_options(gtest_main PRIVATE -fexec-charset=UTF-8)
    endif()
  endif()
endmacro()

# bruvano_library(NAME SOURCES a.cpp ... [WIN_SOURCES win/x.cpp ...] [DEPS lib ...] [WIN_DEPS lib ...])
# Portable sources build on both targets; WIN_SOURCES only into the Windows build.
function(bruvano_library name)
  cmake_parse_arguments(A "" "" "SOURCES;WIN_SOURCES;DEPS;WIN_DEPS" ${ARGN})
  set(src ${A_SOURCES})
  if(WIN32)
    list(APPEND src ${A_WIN_SOURCES})
  endif()
  if(NOT src)
    return()
  endif()
  add_library(${name} STATIC ${src})
  set_property(GLOBAL APPEND PROPERTY BRUVANO_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PUBLIC
    BRUVANO_TITLE="${BRUVANO_TITLE}" BRUVANO_VERSION="${BRUVANO_VERSION}")
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(WIN32 AND A_WIN_DEPS)
    target_link_libraries(${name} PUBLIC ${A_WIN_DEPS})
  endif()
endfunction()

# bruvano_test(NAME SOURCES t.cpp ... [WIN_SOURCES ...] [LIBS lib ...] [WIN_ONLY] [NATIVE_ONLY] [LABELS ...]
#              [EACH_CASE Suite ...])
# A GoogleTest executable. Natively it runs directly; in the Windows build it runs under
# Wine through tools/wine-run.sh (CTest's cross-compiling emulator). Its CTest entries: see
# bruvano_test_entries.
function(bruvano_test name)
  cmake_parse_arguments(A "WIN_ONLY;NATIVE_ONLY" "TIMEOUT" "SOURCES;WIN_SOURCES;LIBS;LABELS;EACH_CASE" ${ARGN})
  if(A_WIN_ONLY AND NOT WIN32)
    return()
  endif()
  if(A_NATIVE_ONLY AND WIN32)
    return()
  endif()
  set(src ${A_SOURCES})
  if(WIN32)
    list(APPEND src ${A_WIN_SOURCES})
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${A_LIBS} bruvano_testsupport gtest gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE BRUVANO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    BRUVANO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(WIN32)
    # Tests print through gtest in UTF-8 whatever the program's own literals are.
    set_target_properties(${name} PROPERTIES SUFFIX ".exe")
    # The settings file the program finds beside itself.
    configure_file(${CMAKE_SOURCE_DIR}/res/BRUVANO.KEY ${CMAKE_CURRENT_BINARY_DIR}/BRUVANO.KEY COPYONLY)
  endif()
  set(to 600)
  if(A_TIMEOUT)
    set(to ${A_TIMEOUT})
  endif()
  bruvano_test_entries(${name} TIMEOUT ${to} LABELS ${A_LABELS} EACH_CASE ${A_EACH_CASE} SOURCES ${src})
endfunction()

# The CTest entries of a test program: one a test suite, NAME.Suite running
# --gtest_filter=Suite.*, so that ctest -j spreads a program's suites; one a test case,
# NAME.Suite.Case, for the suites named in EACH_CASE (long ones). Suites and cases are read
# from the sources, as a Windows program could only list its tests by running under Wine. A
# last entry, NAME.others, runs whatever test no entry names (a suite added since the last
# configure, a test spelt otherwise), so none stops running unseen. Each entry runs in a
# folder of its own, as two suites of one program may run at once; a Windows entry takes a
# Wine lane (a display and a prefix of its own: tools/wine-tests.sh). Entries are labelled
# with the program's folder.
function(bruvano_test_entries name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;EACH_CASE;SOURCES" ${ARGN})
  set(suites)
  set(cases)
  set(decl "^[ \t]*TEST(_F)?[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]*)")
  foreach(f IN LISTS A_SOURCES)
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${f} lines REGEX "${decl}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${decl}" m "${line}")
      list(APPEND suites ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_2 IN_LIST A_EACH_CASE AND CMAKE_MATCH_3)
        list(APPEND cases ${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(REMOVE_DUPLICATES cases)
  # Each entry: its name after the program's, and its filter.
  set(entries)
  set(named)
  foreach(s IN LISTS suites)
    if(NOT s IN_LIST A_EACH_CASE)
      list(APPEND entries "${s}|${s}.*")
      list(APPEND named "${s}.*")
    endif()
  endforeach()
  foreach(c IN LISTS cases)
    list(APPEND entries "${c}|${c}")
    list(APPEND named "${c}")
  endforeach()
  list(JOIN named ":" others)
  list(APPEND entries "others|-${others}")
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(tests)
  foreach(e IN LISTS entries)
    string(REPLACE "|" ";" e "${e}")
    list(GET e 0 entry)
    list(GET e 1 filter)
    set(run ${CMAKE_CURRENT_BINARY_DIR}/runs/${entry})
    file(MAKE_DIRECTORY ${run})
    add_test(NAME ${name}.${entry} COMMAND ${name} --gtest_brief=1 --gtest_filter=${filter} WORKING_DIRECTORY ${run})
    list(APPEND tests ${name}.${entry})
  endforeach()
  set(labels ${area} ${A_LABELS})
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}")
endfunction()

# bruvano_label_tests(NAME TESTS Suite|Suite.Case ... LABELS l ... [COST c]): labels for some
# entries of a test program (slow, crash, libreoffice: ctest -LE slow leaves them out; a suite
# split into cases labels each case), and a cost that has ctest start them first on a fresh
# build, before it has timed them. An entry the build has not (the other platform's) is
# passed over.
function(bruvano_label_tests name)
  cmake_parse_arguments(A "" "COST" "TESTS;LABELS" ${ARGN})
  get_property(all DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS A_TESTS)
    foreach(have IN LISTS all)
      if(NOT have STREQUAL "${name}.${t}" AND NOT have MATCHES "^${name}\\.${t}\\.[A-Za-z0-9_]+$")
        continue()
      endif()
      get_test_property(${have} LABELS labels)
      set_tests_properties(${have} PROPERTIES LABELS "${labels};${A_LABELS}")
      if(A_COST)
        set_tests_properties(${have} PROPERTIES COST ${A_COST})
      endif()
    endforeach()
  endforeach()
endfunction()

# A subsystem folder's library: every *.cpp of the folder, and of win/ in the Windows build.
function(bruvano_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS;WIN_DEPS" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB winsrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/*.cpp)
  bruvano_library(${name} SOURCES ${src} WIN_SOURCES ${winsrc} DEPS ${A_DEPS} WIN_DEPS ${A_WIN_DEPS})
endfunction()

# A test folder's main test program: every *_test.cpp of the folder, and of win/ in the
# Windows build (tests that need real windows, processes or Wine).
function(bruvano_folder_tests name)
  cmake_parse_arguments(A "" "" "LIBS;EACH_CASE" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB winsrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/*_test.cpp)
  if(src OR (WIN32 AND winsrc))
    bruvano_test(${name} SOURCES ${src} WIN_SOURCES ${winsrc} LIBS ${A_LIBS} EACH_CASE ${A_EACH_CASE})
  endif()
endfunction()

# bruvano_check_layers(lib ...): the libraries (without "bruvano_"), lowest first. Each may
# link only libraries named before it, so no two libraries can ever need each other; a
# library of the program missing from the list is an error too.
function(bruvano_check_layers)
  set(order ${ARGN})
  get_property(libs GLOBAL PROPERTY BRUVANO_LIBRARIES)
  foreach(lib IN LISTS libs)
    string(REGEX REPLACE "^bruvano_" "" short ${lib})
    list(FIND order ${short} rank)
    if(rank LESS 0)
      message(FATAL_ERROR "${lib} has no place in the layers of the top CMakeLists.txt")
    endif()
    get_target_property(deps ${lib} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^bruvano_(.*)$")
        list(FIND order ${CMAKE_MATCH_1} depRank)
        if(NOT depRank LESS rank)
          message(FATAL_ERROR "${lib} may not use ${dep}: it stands above it in the layers")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The layer of a source file or include path under src/ ("shell/x.h", "bins/win/y.h"): its
# folder, or the folder's windowed library where the folder has one of its own.
function(bruvano_layer_of path order out)
  set(${out} "" PARENT_SCOPE)
  if(path MATCHES "^([a-z]+)/(win/)?")
    set(layer ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2 AND "${layer}win" IN_LIST order)
      set(layer "${layer}win")
    endif()
    set(${out} ${layer} PARENT_SCOPE)
  endif()
endfunction()

# bruvano_check_includes(lib ...): the same order for the sources: no file of src/ includes
# a header of a layer above its own.
function(bruvano_check_includes)
  bruvano_check_includes_in(${CMAKE_SOURCE_DIR}/src ${ARGN})
endfunction()

# The same over any tree laid out as src/ is (the check's own test runs it on small trees).
function(bruvano_check_includes_in root)
  set(order ${ARGN})
  set(watch CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(watch)
  endif()
  file(GLOB_RECURSE files RELATIVE ${root} ${watch} ${root}/*.h ${root}/*.cpp)
  # However it is spelt: blanks around the "#", <> as well as quotes, a path from the file's
  # own folder.
  set(directive "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(f IN LISTS files)
    bruvano_layer_of(${f} "${order}" own)
    list(FIND order "${own}" rank)
    if(rank LESS 0)
      continue()
    endif()
    get_filename_component(dir ${root}/${f} DIRECTORY)
    file(STRINGS ${root}/${f} lines REGEX "${directive}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "${directive}([^\">]+)[\">].*" "\\1" inc "${line}")
      if(EXISTS ${dir}/${inc} AND NOT IS_DIRECTORY ${dir}/${inc})
        get_filename_component(abs ${dir}/${inc} ABSOLUTE)
        file(RELATIVE_PATH inc ${root} ${abs})
      endif()
      # "table/../bins/x.h" reaches bins: the layer is read from the path as it resolves.
      cmake_path(SET inc NORMALIZE "${inc}")
      bruvano_layer_of(${inc} "${order}" used)
      list(FIND order "${used}" usedRank)
      if(usedRank GREATER rank)
        message(FATAL_ERROR "src/${f} includes ${inc}: ${own} may not use ${used}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Every portable header compiles on its own (and so needs no windows.h): one small source
# each, built into an object library of the native build.
function(bruvano_check_headers)
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  set(sources)
  foreach(h IN LISTS headers)
    if(h MATCHES "(^|/)win/")
      continue()
    endif()
    string(REGEX REPLACE "[/.]" "_" stem ${h})
    set(src ${CMAKE_BINARY_DIR}/header_check/${stem}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${h}\"\n")
    list(APPEND sources ${src})
  endforeach()
  add_library(bruvano_header_check OBJECT ${sources})
  target_include_directories(bruvano_header_check PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
