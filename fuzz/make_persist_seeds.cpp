// Writes the seed corpus of fuzz_persist_read: make_persist_seeds OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "persist_fuzz_body.h"

// Exactly one argument, the output folder, is taken; any other count prints the usage line and
// exits with code 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_persist_seeds CARTELLA\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    // Each seed is written as one binary file under its own name.
    for (const auto& [name, bytes] : bruvano::fuzz::PersistSeeds())
        std::ofstream(std::filesystem::path(argv[1]) / name, std::ios::binary) << bytes;
    return 0;
}
