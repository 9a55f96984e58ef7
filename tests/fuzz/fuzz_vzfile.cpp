// fuzz_vzfile.cpp - .VZ program files of any content and length.
#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    std::string path = FuzzFile(data, size, ".vz");
    LoadVZFile(path.c_str());
    return 0;
}
