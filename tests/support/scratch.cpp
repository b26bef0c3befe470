/*
 * Builds the scratch folders declared in scratch.h. Each folder's name joins the prefix, the
 * running test's suite and name, the process id, a steady-clock count and a per-process counter.
 * The working-folder variant moves the current directory into the folder and puts the old one back
 * on destruction.
 */
#include "support/scratch.h"

// Every test program links this file: a test build whose assertions are compiled out would
// check the engine's invariants no more, and pass blind.
#ifdef NDEBUG
#error "test builds keep their assertions: build them without NDEBUG"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <process.h>
// On Windows the process id comes from _getpid, under the POSIX name.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace bruvano::test {
namespace {

// The counter keeps names apart even when two folders share a prefix, a test and a clock count.
std::string UniqueName(std::string_view prefix) {
    static std::atomic<unsigned> made{0};
    std::string name(prefix);
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    name += "_" + std::to_string(getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
            std::to_string(made++);
    // Parameterised test names carry slashes, which would otherwise add levels to the path.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';  // parameterised test names
    return name;
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix)
    : dir_(std::filesystem::temp_directory_path() / UniqueName(prefix)) {
    // Anything left under the same name is removed first, so the folder always starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing. If removal fails, the folder is
    // simply left behind.
    std::filesystem::remove_all(dir_, ec);
}

ScratchWorkingFolder::ScratchWorkingFolder(std::string_view prefix)
    : ScratchFolder(prefix), old_(std::filesystem::current_path()) {
    std::filesystem::current_path(Path());
}

ScratchWorkingFolder::~ScratchWorkingFolder() {
    std::error_code ec;
    // This runs before the base destructor, so the folder is no longer the working folder when it
    // is removed.
    std::filesystem::current_path(old_, ec);
}

}  // namespace bruvano::test
