// text.cpp - text and semigraphics mode: 32 x 16 cells of 8 x 12 pixels.
//
// A video byte is a character (0x00-0x3F), an inverse character (0x40-0x7F)
// or a semigraphics block (0x80-0xFF: bits 4-6 the colour, bits 0-3 the lit
// quarters). The glyph row is read from the font on every line, so a font
// loaded at run time shows from the next line drawn.
#include <array>

#include "video_patterns.h"
#include "vz.h"

// How each video byte is drawn with one pair of text colours: where its
// glyph lies in the font, and its unlit and lit colours (as the unlit
// pixels and the flip that turns an unlit pixel lit). The two pairs of the
// colour sets stay built, so a program that switches the colour set costs
// nothing; the font is no part of this and is read on every line.
struct TextColours {
    int fg, bg;
    uint64_t unlit[256];
    uint64_t flip[256];
    uint16_t glyph[256];  // glyph number x 12
};

static TextColours textColours[2] = {{-1, -1, {}, {}, {}}, {-1, -1, {}, {}, {}}};
static int textColoursNext;

static const TextColours &TextColoursFor(int fg, int bg) {
    for (const TextColours &t : textColours)
        if (t.fg == fg && t.bg == bg) return t;
    TextColours &t = textColours[textColoursNext];
    textColoursNext ^= 1;
    t.fg = fg;
    t.bg = bg;
    for (int ch = 0; ch < 256; ch++) {
        int glyph, lit, unlit;
        if (ch < 0x40) {  // character
            glyph = ch, lit = fg, unlit = bg;
        } else if (ch < 0x80) {  // inverse character
            glyph = ch - 0x40, lit = bg, unlit = fg;
        } else {  // block: the quarters lit in the colour of bits 4-6
            glyph = 64 + (ch & 0x0F), lit = (ch >> 4) & 7, unlit = bg;
        }
        t.glyph[ch] = uint16_t(glyph * 12);
        t.unlit[ch] = Fill8(uint8_t(unlit));
        t.flip[ch] = Fill8(uint8_t(lit)) ^ Fill8(uint8_t(unlit));
    }
    return t;
}

void DrawTextScanLine(int y, int txtfcolor, int txtbcolor) {
    const int line = y - display.lines_top_border;
    const int textrow = line / 12;
    const int offset = line % 12;

    // With a module fitted the picture is page 0 of the module's memory.
    const uint8_t *vram = (prefs.gfx > 0 ? GXMEM : VZMEM + 0x7000) + textrow * 32;
    const uint8_t *font = pal_square_fontdata8x12 + offset;
    uint8_t *dst = VZ_Display_Buffer + y * SCREEN_W + VIDEO_PICTURE_LEFT;

    const TextColours &colours = TextColoursFor(txtfcolor, txtbcolor);
#pragma GCC unroll 8
    for (int x = 0; x < 32; x++) {
        const uint8_t ch = vram[x];
        const uint8_t bits = font[colours.glyph[ch]];
        Put8(dst + x * 8, colours.unlit[ch] ^ (BIT_LANES[bits] & colours.flip[ch]));
    }
}
