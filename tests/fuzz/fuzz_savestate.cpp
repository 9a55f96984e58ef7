// fuzz_savestate.cpp - the state loader over files of any content.
//
// An input that begins with the state magic is loaded as it is; any other is
// a patch to the state of a freshly reset machine: its first two bytes cut
// the image (0 leaves it whole), then each group of four bytes writes one
// byte (a 24-bit offset, the value), so the fuzzer reaches the checks deep
// inside a well-formed file.
//
// Checked: a refused file leaves the machine exactly as it was and gives a
// reason; a loaded one saves back to an image that loads to itself.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    prefs.top_of_memory = 0xB7FF;  // no bank store: an image of about 130 KiB
    InitVZ();
    const std::vector<uint8_t> before = StateImage();

    std::vector<uint8_t> image;
    if (size >= 9 && memcmp(data, "TULOSTATE", 9) == 0) {
        image.assign(data, data + size);
    } else {
        image = before;
        if (size >= 2) {
            const size_t cut = size_t(data[0] | data[1] << 8) * 4;
            if (cut && cut < image.size()) image.resize(cut);
        }
        for (size_t i = 2; i + 4 <= size && !image.empty(); i += 4) {
            const size_t at = size_t(data[i] | data[i + 1] << 8 | data[i + 2] << 16) % image.size();
            image[at] = data[i + 3];
        }
    }

    std::string msg;
    if (!LoadStateImage(image.data(), image.size(), &msg)) {
        if (msg.empty() || StateImage() != before) abort();
        return 0;
    }
    const std::vector<uint8_t> again = StateImage();
    if (!LoadStateImage(again.data(), again.size(), &msg) || StateImage() != again) abort();
    StopTape();
    vtech1_floppy_close();
    ClosePrinter();
    return 0;
}
