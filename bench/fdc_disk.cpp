// fdc_disk.cpp - how fast the disk controller answers: its port calls alone
// (a byte read bit by bit, a byte written half-cell by half-cell), then VZ-DOS
// formatting a new disk image with INIT, machine and controller together,
// frames back to back.
//
//   bench_fdc_disk [image]     (default: a new image in /tmp, removed after)
#include <SDL_scancode.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/osdepend.h"
#include "machine/vz.h"

using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

static void PortCalls(const char *image) {
    vtech1_floppy_close();
    vtech1_floppy_init(0, image);
    vtech1_fdc_w(0, 0x51);  // drive 0, phase 0, no write request
    constexpr int BYTES = 4000000;
    uint32_t sum = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < BYTES; i++) {
        vtech1_fdc_r(2);
        for (int b = 0; b < 8; b++) sum += vtech1_fdc_r(1);
    }
    auto t1 = Clock::now();
    // A request that never ends: nothing reaches the file.
    int latch = 0x10;
    for (int i = 0; i < BYTES; i++)
        for (int h = 0; h < 16; h++) {
            latch ^= (h & 1) || (i & (1 << (h >> 1))) ? 0x20 : 0;
            vtech1_fdc_w(0, latch);
        }
    auto t2 = Clock::now();
    printf("byte read, status + 8 data reads   %6.2f ns/byte  (%u)\n", 1e9 * Seconds(t0, t1) / BYTES, sum & 1);
    printf("byte written, 16 latch writes      %6.2f ns/byte\n", 1e9 * Seconds(t1, t2) / BYTES);
    vtech1_fdc_w(0, 0x00);  // deselect before ending the request: not written back
    vtech1_floppy_close();
}

static uint8_t Keys[OSD_NUM_KEYS];

static void Frame() {
    DoFrame();
    osd_ApplyKeys(Keys, VZKBRD);
}

static void Type(SDL_Scancode key) {
    Keys[key] = 1;
    for (int i = 0; i < 3; i++) Frame();
    Keys[key] = 0;
    for (int i = 0; i < 8; i++) Frame();
}

// Text memory holds a letter in its low six bits ('A' = 1).
static bool ReadyOnRow(int row) {
    for (int i = 0; i < 5; i++)
        if ((VIDEO_RAM[row * 32 + i] & 0x3F) != "READY"[i] - 64) return false;
    return true;
}

static int Format(const char *image) {
    memset(&prefs, 0, sizeof prefs);
    prefs.gfx = GFX_AUSTRALIAN;
    prefs.joystick = 1;
    prefs.top_of_memory = 0xFFFF;
    prefs.disk_drives = 1;
    snprintf(prefs.romFile, sizeof prefs.romFile, "%s/roms/vzrom.v20", TULO_SHARED_DIR);
    snprintf(prefs.cartridgeFile, sizeof prefs.cartridgeFile, "%s/roms/vzdos.rom", TULO_SHARED_DIR);
    InitVZ();
    if (romLoadError) {
        fprintf(stderr, "bench_fdc_disk: cannot open the ROM images in %s/roms\n", TULO_SHARED_DIR);
        return 1;
    }
    unlink(image);
    vtech1_floppy_init(0, image);
    for (int i = 0; i < 200; i++) Frame();
    for (SDL_Scancode k : {SDL_SCANCODE_I, SDL_SCANCODE_N, SDL_SCANCODE_I, SDL_SCANCODE_T, SDL_SCANCODE_RETURN})
        Type(k);
    // READY on the row after INIT's, which sits below the boot screen's READY.
    int frames = 0;
    auto t0 = Clock::now();
    while (!ReadyOnRow(5) && frames < 20000) {
        Frame();
        frames++;
    }
    auto t1 = Clock::now();
    vtech1_floppy_close();
    FILE *f = fopen(image, "rb");
    long size = 0;
    if (f) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    double s = Seconds(t0, t1);
    printf("INIT of a new disk                 %6d frames in %6.3f s: %7.1f x real time, %ld bytes written\n", frames,
           s, frames / 50.0 / s, size);
    return ReadyOnRow(5) ? 0 : 1;
}

int main(int argc, char **argv) {
    std::string image = argc > 1 ? argv[1] : "/tmp/bench_fdc_disk.dsk";
    PortCalls(image.c_str());
    int rc = Format(image.c_str());
    if (argc <= 1) unlink(image.c_str());
    return rc;
}
