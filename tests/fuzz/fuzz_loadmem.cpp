// fuzz_loadmem.cpp - memory images and font files of any length at any address.
#include <cstring>

#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    uint16_t start = (uint16_t)(data[0] | data[1] << 8);
    std::string path = FuzzFile(data + 2, size - 2, ".bin");
    LoadMem(start, path.c_str());
    uint8_t font[FONT_BYTES];
    memcpy(font, pal_square_fontdata8x12, sizeof font);
    LoadVZFont(path.c_str());
    memcpy(pal_square_fontdata8x12, font, sizeof font);
    return 0;
}
