// Every input of the table fuzzer's corpus through the fuzz entry: damaged files may only
// end in TableError, never in a crash, a sanitizer report or another exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The fuzz entry's body, compiled into this test as into the fuzz target.
#include "../../fuzz/table_fuzz_body.cpp"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzReplay, TableCorpusOpensAndWalksWithoutFault) {
    const fs::path corpus = fs::path(BRUVANO_TEST_DATA).parent_path().parent_path() / "fuzz" / "corpus" / "table";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus.string();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_FALSE(files.empty());

    bruvano::test::ScratchFolder scratch("bruvano_fuzz_replay");
    const fs::path& dir = scratch.Path();
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The seeds are sound tables: an odd change counter (a writer that died) would stop
        // every input made from them at the open.
        ASSERT_GE(bytes.size(), 13u + 20u) << f.filename().string();
        EXPECT_EQ(uint8_t(bytes[13 + 16]) & 1, 0) << f.filename().string();
        try {
            bruvano::fuzz::RunTableInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), dir.string());
        } catch (const std::exception& e) {
            ADD_FAILURE() << f.filename().string() << ": " << e.what();
        }
    }
}

}  // namespace
