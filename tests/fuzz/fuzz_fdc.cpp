// fuzz_fdc.cpp - the disk controller over an image of any size and content,
// driven by any sequence of port reads and writes.
//
// Input: two bytes of image length (in units of 64 bytes, so images up to
// 4 MiB), the image, then port operations of two bytes each: offset (low four
// bits; bit 7 set = write) and the value written.
#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    if (size < 2) return 0;
    size_t imageLen = ((size_t)data[0] | (size_t)data[1] << 8) * 64;
    data += 2;
    size -= 2;
    if (imageLen > size) imageLen = size;
    std::string path = FuzzFile(data, imageLen, ".dsk");
    vtech1_floppy_init(0, path.c_str());
    data += imageLen;
    size -= imageLen;
    for (size_t i = 0; i + 1 < size; i += 2) {
        int offset = data[i] & 0x0F;
        if (data[i] & 0x80)
            vtech1_fdc_w(offset, data[i + 1]);
        else
            (void)vtech1_fdc_r(offset);
    }
    vtech1_floppy_close();
    return 0;
}
