// video_frame.cpp - cost of drawing whole frames (243 lines) in each mode,
// against the cost of emulating a frame of the CPU.
//
// Each mode draws frames through DrawScanLine as the scheduler does, from
// video memory of random bytes. Prints ns per frame with every line drawn and
// the bytes of frame buffer written per second, and ns per frame with every
// line kept (its inputs unchanged since it was drawn). With the system ROM at hand it also times whole
// machine frames (CPU, scheduler and all) after the boot.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "machine/vz.h"

namespace {

using Clock = std::chrono::steady_clock;

void PalVz200Timing() {
    display.lines_blanking = 13;
    display.lines_dummy_top = 25;
    display.lines_top_border = 25;
    display.lines_display = 192;
    display.lines_bottom_border = 26;
    display.lines_dummy_bottom = 25;
    display.lines_retrace = 6;
    display.total_lines = 312;
    display.FS = 306;
    display.OFF = 255;
}

// One video frame as the scheduler draws it: every line drawn, or every
// line left as the frame before drew it.
void DrawFrame(bool kept) {
    if (!kept) ForgetDrawnRows();
    for (SCANLINE = 0; SCANLINE < display.total_lines; SCANLINE++) DrawScanLine();
}

// The best of many short rounds, so that other work on the host (which
// takes the core or its sibling for a while) weighs as little as it can.
double NsPerFrame(int frames, bool kept) {
    DrawFrame(false);  // warm the tables and the buffer
    const int perRound = 50;
    double best = 1e30;
    for (int done = 0; done < frames; done += perRound) {
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; i++) DrawFrame(kept);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / perRound;
        best = ns < best ? ns : best;
    }
    return best;
}

struct Mode {
    const char *name;
    int gfx;          // prefs.gfx
    uint8_t latch;    // VZ_LATCH
    uint8_t modLatch; // GFX_MOD_LATCH
};

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 20000;
    const char *only = argc > 2 ? argv[2] : nullptr;  // draw only modes whose name holds this
    PalVz200Timing();
    std::mt19937 rng(1);
    for (int i = 0; i < 0x800; i++) VIDEO_RAM[i] = uint8_t(rng());
    for (auto &b : GXMEM) b = uint8_t(rng());

    const Mode modes[] = {
        {"text (characters)", 0, 0x00, 8},
        {"text (semigraphics)", 0, 0x00, 8},
        {"graphics, no module (mode 2)", 0, 0x08, 8},
        {"module mode 0 (128x64, 4 col)", 1, 0x08, 0 << 2},
        {"module mode 1 (256x64, 2 col)", 1, 0x08, 1 << 2},
        {"module mode 2 (128x64, 4 col)", 1, 0x08, 2 << 2},
        {"module mode 3 (256x96, 2 col)", 1, 0x08, 3 << 2},
        {"module mode 4 (128x96, 4 col)", 1, 0x08, 4 << 2},
        {"module mode 5 (256x192, 2 col)", 1, 0x18, 5 << 2},
        {"module mode 6 (128x192, 4 col)", 1, 0x18, 6 << 2},
        {"module mode 7 (256x192, 2 col)", 1, 0x18, 7 << 2},
    };
    const double bytesPerFrame = double(SCREEN_W) * SCREEN_ROWS;
    double worst = 0;
    printf("%-32s %12s %10s %12s\n", "mode", "ns/frame", "GB/s", "kept ns/fr");
    for (const Mode &m : modes) {
        if (only && !strstr(m.name, only)) continue;
        prefs.gfx = m.gfx;
        VZ_LATCH = m.latch;
        GFX_MOD_LATCH = m.modLatch;
        // Text: characters and inverse characters, or semigraphics only.
        for (int i = 0; i < 512; i++) {
            const uint8_t b = uint8_t(rng());
            VIDEO_RAM[i] = strstr(m.name, "semigraphics") ? (b | 0x80) : (b & 0x7F);
        }
        const double ns = NsPerFrame(frames, false);
        worst = ns > worst ? ns : worst;
        printf("%-32s %12.0f %10.2f %12.0f\n", m.name, ns, bytesPerFrame / ns, NsPerFrame(frames, true));
    }
    // For scale: filling the whole buffer with one colour, row by row.
    {
        double best = 1e30;
        for (int round = 0; round < 400; round++) {
            const auto t0 = Clock::now();
            for (int i = 0; i < 50; i++)
                for (int r = 0; r < SCREEN_ROWS; r++) memset(VZ_Display_Buffer + r * SCREEN_W, (i + r) & 7, SCREEN_W);
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 50;
            best = ns < best ? ns : best;
        }
        printf("%-32s %12.0f %10.2f\n", "(memset of 243 rows, for scale)", best, bytesPerFrame / best);
        ForgetDrawnRows();
    }
    if (only) return 0;
    prefs.snow = 1;
    REGS.IPeriod = 71590;
    const auto t0 = Clock::now();
    const int streaks = 10000000;
    for (int i = 0; i < streaks; i++) {
        REGS.ICount = REGS.IPeriod - (i % 71590);
        DrawSnow(0x55);
    }
    const double nsSnow = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / streaks;
    printf("%-32s %12.1f ns per video-RAM write\n", "snow", nsSnow);

    // The CPU's share: whole machine frames with the ROM running BASIC.
    const std::string rom = std::string(TULO_SHARED_DIR) + "/roms/vzrom.v20";
    if (FILE *f = fopen(rom.c_str(), "rb")) {
        fclose(f);
        memset(&prefs, 0, sizeof prefs);
        prefs.top_of_memory = 0xFFFF;
        snprintf(prefs.romFile, sizeof prefs.romFile, "%s", rom.c_str());
        InitVZ();
        for (int i = 0; i < 100; i++) DoFrame();
        double nsMachine = 1e30;
        for (int round = 0; round < 40; round++) {
            const auto m0 = Clock::now();
            for (int i = 0; i < 50; i++) DoFrame();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - m0).count() / 50;
            nsMachine = ns < nsMachine ? ns : nsMachine;
        }
        printf("%-32s %12.0f ns/frame (%.0f x real time); slowest mode drawn is %.1f%% of it\n",
               "whole machine frame (BASIC)", nsMachine, 20e6 / nsMachine, 100.0 * worst / nsMachine);
    }
    unsigned sum = 0;
    for (uint8_t b : VZ_Display_Buffer) sum += b;
    printf("(buffer checksum %u)\n", sum);
    return 0;
}
