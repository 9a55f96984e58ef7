// fuzz_loadmem.cpp - memory images and font files of any length at any address.
//
// Checked: the file's bytes land from the start address up to 0xFFFF and no
// further; the font takes at most its 960 bytes and keeps the rest.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const size_t start = (size_t)(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    std::string path = FuzzFile(data, size, ".bin");
    memset(VZMEM, 0xA5, sizeof VZMEM);
    LoadMem((uint16_t)start, path.c_str());
    const size_t stored = size < sizeof VZMEM - start ? size : sizeof VZMEM - start;
    if (memcmp(VZMEM + start, data, stored) != 0) abort();
    for (size_t a = 0; a < sizeof VZMEM; a++)
        if ((a < start || a >= start + stored) && VZMEM[a] != 0xA5) abort();  // a byte outside the file's place

    uint8_t font[FONT_BYTES];
    memcpy(font, pal_square_fontdata8x12, sizeof font);
    LoadVZFont(path.c_str());
    const size_t taken = size < sizeof font ? size : sizeof font;
    if (memcmp(pal_square_fontdata8x12, data, taken) != 0 ||
        memcmp(pal_square_fontdata8x12 + taken, font + taken, sizeof font - taken) != 0)
        abort();
    memcpy(pal_square_fontdata8x12, font, sizeof font);
    FontReplaced();
    return 0;
}
