// palette.cpp - palette indices of the frame buffer to 32-bit pixels.
//
// Pure, shared by both host layers: the window's texture and the headless
// runner's screenshots get the same colours.
#include <array>

#include "../machine/vz.h"
#include "osdepend.h"

// Defined constexpr so that the pixel table below is built at compile time.
constexpr uint32_t palette[13] = {
    0x00FF00,  //  0 green
    0xFFFF00,  //  1 yellow
    0x0000FF,  //  2 blue
    0xFF0000,  //  3 red
    0xFFFFFF,  //  4 buff
    0x00FFFF,  //  5 cyan
    0xFF00FF,  //  6 magenta
    0xFF8000,  //  7 orange
    0x000000,  //  8 black
    0x004000,  //  9 dark green
    0xA0A0A0,  // 10 grey (snow)
    0x401000,  // 11 dark orange
    0xFFC418,  // 12 light orange
};

namespace {

constexpr uint32_t OPAQUE = 0xFF000000u;

// One opaque pixel for every byte value, so the conversion is a single load
// per pixel with no range test; a byte that is no palette index shows black.
constexpr std::array<uint32_t, 256> MakePixels() {
    std::array<uint32_t, 256> t{};
    for (int i = 0; i < 256; i++) t[i] = OPAQUE | (i < 13 ? palette[i] : 0);
    return t;
}
constexpr std::array<uint32_t, 256> PIXELS = MakePixels();

}  // namespace

// The frame buffer and the pixels never overlap; saying so lets the compiler
// keep loads ahead of stores.
void osd_ConvertBuffer(const uint8_t *__restrict src, uint32_t *__restrict dst) {
    for (int i = 0; i < SCREEN_W * SCREEN_SHOWN_ROWS; i++) dst[i] = PIXELS[src[i]];
}
