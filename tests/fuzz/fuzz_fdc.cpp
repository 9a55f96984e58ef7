// fuzz_fdc.cpp - the disk controller over an image of any size and content,
// driven by any sequence of port reads and writes, as the disk operating
// system makes them or otherwise.
//
// Input: a flags byte (bit 0: the image is read-only; bit 1: there is no
// image file, the mount creates it), two bytes of image length in units of 64
// bytes (images up to 4 MiB), the image, then operations:
//   0x00-0x3F       read port offset (low four bits)
//   0x40-0x7F       read (low six bits + 1) bytes bit by bit, as the DOS
//                   does: a status read and a data read for every bit
//   0x80-0xBF V     write V to port offset (low four bits)
//   0xC0-0xFF V     write the byte V (low six bits + 1) times through the
//                   control latch: for every bit a clock half-cell (a change
//                   of the write-data bit) and a data half-cell (a change for
//                   a 1), the other latch bits as they stand
//
// Checked after every input: a read-only image holds exactly what it held,
// and no image grows past the last byte a write request can reach.
//
// The seeds dos-init and dos-save are port traces of the disk operating
// system formatting a new image and then saving a program on it, as this
// emulator ran them, cut short and written in the form above.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/vz.h"

// A request may begin at the last ring position of the outermost head
// position and write one whole turn of the ring from there.
constexpr long LAST_BYTE_REACHED = 80L * (VTECH1_TRACK_BYTES / 2) + 2L * VTECH1_RING_BYTES;

static std::string Slurp(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

static void WriteByteCells(int v) {
    int latch = vtech1_fdc_latch & ~0x40;  // the request stays open
    for (int bit = 7; bit >= 0; bit--) {
        latch ^= 0x20;  // clock
        vtech1_fdc_w(0, latch);
        if (v >> bit & 1) latch ^= 0x20;
        vtech1_fdc_w(0, latch);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    if (size < 3) return 0;
    const bool readOnly = data[0] & 1, absent = data[0] & 2;
    size_t imageLen = ((size_t)data[1] | (size_t)data[2] << 8) * 64;
    data += 3;
    size -= 3;
    if (imageLen > size) imageLen = size;
    std::string path = FuzzFile(data, imageLen, ".dsk");
    if (absent) unlink(path.c_str());
    else if (readOnly) chmod(path.c_str(), 0444);
    const std::string before = absent ? std::string() : Slurp(path);
    vtech1_floppy_init(0, path.c_str());
    data += imageLen;
    size -= imageLen;

    for (size_t i = 0; i < size; i++) {
        const uint8_t op = data[i];
        const int offset = op & 0x0F, count = (op & 0x3F) + 1;
        switch (op >> 6) {
        case 0:
            (void)vtech1_fdc_r(offset);
            break;
        case 1:
            for (int b = 0; b < count * 8; b++) {
                (void)vtech1_fdc_r(2);
                (void)vtech1_fdc_r(1);
            }
            break;
        case 2:
            if (++i < size) vtech1_fdc_w(offset, data[i]);
            break;
        case 3:
            if (++i < size)
                for (int n = 0; n < count; n++) WriteByteCells(data[i]);
            break;
        }
    }
    // An open request ends as the DOS ends it, so its bytes are written back.
    vtech1_fdc_w(0, vtech1_fdc_latch | 0x40);
    vtech1_floppy_close();

    const std::string after = Slurp(path);
    if (!absent && readOnly && after != before) abort();  // a read-only image was changed
    if ((long)after.size() > (long)before.size() && (long)after.size() > LAST_BYTE_REACHED) abort();
    chmod(path.c_str(), 0644);
    return 0;
}
