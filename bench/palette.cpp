// palette.cpp - cost of turning one frame of palette indices into pixels.
#include <chrono>
#include <cstdio>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"

int main() {
    // A text screen's worth of mixed indices, so no branch predictor luck.
    std::vector<uint8_t> src(SCREEN_W * SCREEN_ROWS);
    uint32_t seed = 12345;
    for (uint8_t &b : src) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)((seed >> 16) % 13);
    }
    std::vector<uint32_t> dst(SCREEN_W * SCREEN_SHOWN_ROWS);
    constexpr int FRAMES = 20000;
    for (int i = 0; i < 200; i++) osd_ConvertBuffer(src.data(), dst.data());
    double best = 1e30, total = 0;
    uint32_t sink = 0;
    for (int rep = 0; rep < 5; rep++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; i++) {
            src[(size_t)i % src.size()] ^= 1;  // keep the compiler from hoisting the work
            osd_ConvertBuffer(src.data(), dst.data());
            sink += dst[(size_t)i % dst.size()];
        }
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / FRAMES;
        best = ns < best ? ns : best;
        total += ns;
    }
    printf("osd_ConvertBuffer: %.0f ns per frame (best of 5), %.0f ns mean, %.2f ns per pixel [%u]\n", best,
           total / 5, best / (SCREEN_W * SCREEN_SHOWN_ROWS), sink & 1);
    return 0;
}
