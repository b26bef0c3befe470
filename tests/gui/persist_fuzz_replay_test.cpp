// Every input of the packed-form fuzzer's corpus through the fuzz entry: refusals with a
// reason only, never a crash, a sanitizer report or a form that does not read back. Native
// only: the entry puts stand-ins under the window classes' names, which the Windows build
// gives to the real classes.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The fuzz entry's body, compiled into this test as into the fuzz target.
#include "../../fuzz/persist_fuzz_body.cpp"

namespace {

namespace fs = std::filesystem;

TEST(FuzzReplay, PersistCorpusReadsWithoutFault) {
    const fs::path corpus = fs::path(BRUVANO_SOURCE_DIR) / "fuzz" / "corpus" / "persist";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus.string();
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bruvano::fuzz::RunPersistInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    EXPECT_GE(n, 6u);
}

// The seeds on disk are the ones the stand-ins write today: a change of the packed form
// shows here first.
TEST(FuzzReplay, PersistSeedsAreCurrent) {
    const fs::path corpus = fs::path(BRUVANO_SOURCE_DIR) / "fuzz" / "corpus" / "persist";
    for (const auto& [name, bytes] : bruvano::fuzz::PersistSeeds()) {
        std::ifstream in(corpus / name, std::ios::binary);
        std::string disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(disk, bytes) << name;
    }
}

}  // namespace
#endif  // _WIN32
