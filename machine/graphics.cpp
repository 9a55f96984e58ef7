// graphics.cpp - the graphics modes: the machine's own 128 x 64 four-colour
// mode and the seven further modes of the extended-graphics modules.
//
// Every mode shows 32 bytes per picture row. A 4-colour byte holds four
// elements of two bits (leftmost in bits 7-6), a 2-colour byte eight of one
// bit (leftmost in bit 7).
#include <array>

#include "video_patterns.h"
#include "vz.h"

// Per mode: screen pixels per element across (4-colour modes only),
// scanlines per picture row, bits per element.
constexpr int gm_mode_scaling3x8[24] = {
    // xm  ym  bpp     mode  elements   colours
       3,  3,  2,   //  0    128 x 64    4  (3 pixels wide, overlapping)
       2,  3,  1,   //  1    256 x 64    2
       2,  3,  2,   //  2    128 x 64    4  (the machine's own mode)
       2,  2,  1,   //  3    256 x 96    2
       2,  2,  2,   //  4    128 x 96    4
       2,  1,  1,   //  5    256 x 192   2
       2,  1,  2,   //  6    128 x 192   4
       1,  1,  1,   //  7    256 x 192   2
};

static constexpr bool FourColourWidthsDrawn() {
    for (int m = 0; m < 8; m++)
        if (gm_mode_scaling3x8[m * 3 + 2] == 2 && gm_mode_scaling3x8[m * 3] != 2 && gm_mode_scaling3x8[m * 3] != 3)
            return false;
    return true;
}
static_assert(FourColourWidthsDrawn(), "4-colour elements are 2 or 3 pixels wide");

// Colour set 1 moves every 4-colour value from 0-3 to 4-7.
static constexpr uint64_t COLOUR_SET_1 = Fill8(4);

// 4-colour byte, elements 2 pixels wide: values 0-3 in pixel pairs.
static constexpr std::array<uint64_t, 256> QUAD_PAIRS = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int n = 0; n < 4; n++) {
            const uint64_t v = (b >> (6 - 2 * n)) & 3;
            t[b] |= (v << (16 * n)) | (v << (16 * n + 8));
        }
    return t;
}();

// 4-colour byte, elements 3 pixels wide: its 12 pixels, the first 8 in a
// group (elements 0 and 1 and two pixels of 2) and the last 4 apart, which
// the next byte covers and only the last byte of a row leaves visible.
static constexpr std::array<uint64_t, 256> WIDE_HEAD = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int px = 0; px < 8; px++) t[b] |= uint64_t((b >> (6 - 2 * (px / 3))) & 3) << (8 * px);
    return t;
}();
static constexpr std::array<uint32_t, 256> WIDE_TAIL = [] {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int px = 8; px < 12; px++) t[b] |= uint32_t((b >> (6 - 2 * (px / 3))) & 3) << (8 * (px - 8));
    return t;
}();

// Video memory of the graphics modes: the 2 KiB of video RAM, or with a
// module its whole memory read as one block from page 0.
static inline const uint8_t *GraphicsMemory() { return prefs.gfx > 0 ? GXMEM : VZMEM + 0x7000; }

void DrawGFXScanLine(int y, int bdcolor) {
    const int gm = prefs.gfx > 0 ? (GFX_MOD_LATCH >> 2) & 7 : 2;
    DrawGMScanLine(gm, y, bdcolor);
}

void DrawGMScanLine(int gmMode, int y, int bdcolor) {
    const int *scaling = &gm_mode_scaling3x8[(gmMode & 7) * 3];
    const int xm = scaling[0], ym = scaling[1], bpp = scaling[2];
    const int pixelrow = (y - display.lines_top_border) / ym;
    const uint8_t *src = GraphicsMemory() + pixelrow * 32;
    uint8_t *dst = VZ_Display_Buffer + y * SCREEN_W + VIDEO_PICTURE_LEFT;
    const uint64_t set = (VZ_LATCH & 0x10) ? COLOUR_SET_1 : 0;

    if (bpp == 1) {
        // A 0 bit shows the border colour, a 1 bit dark green, in both sets.
        const ColourPair pair = MakePair(VIDEO_DARK_GREEN, uint8_t(bdcolor));
        for (int x = 0; x < 32; x++) Put8(dst + x * 8, Expand8(src[x], pair));
    } else if (xm == 2) {
        for (int x = 0; x < 32; x++) Put8(dst + x * 8, QUAD_PAIRS[src[x]] + set);
    } else {
        for (int x = 0; x < 32; x++) Put8(dst + x * 8, WIDE_HEAD[src[x]] + set);
        // The last byte's third and fourth elements run into the right border.
        const uint32_t tail = WIDE_TAIL[src[31]] + uint32_t(set);
        memcpy(dst + VIDEO_PICTURE_WIDTH, &tail, 4);
    }
}
