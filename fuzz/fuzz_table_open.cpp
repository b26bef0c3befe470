// libFuzzer entry: table files from the input, opened and walked (see table_fuzz_body.h).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "table_fuzz_body.h"

namespace {
const std::string& Folder() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "bruvano_fuzz_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bruvano::fuzz::RunTableInput(data, size, Folder());
    return 0;
}
