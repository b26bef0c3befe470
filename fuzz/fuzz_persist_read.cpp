// libFuzzer entry: bytes read as packed window objects (see persist_fuzz_body.h).
#include <cstdint>

#include "persist_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bruvano::fuzz::RunPersistInput(data, size);
    return 0;
}
