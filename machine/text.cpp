// text.cpp - text and semigraphics mode: 32 x 16 cells of 8 x 12 pixels.
//
// A video byte is a character (0x00-0x3F), an inverse character (0x40-0x7F)
// or a semigraphics block (0x80-0xFF: bits 4-6 the colour, bits 0-3 the lit
// quarters). The glyph row is read from the font on every line, so a font
// loaded at run time shows from the next line drawn.
#include <array>

#include "video_patterns.h"
#include "vz.h"

// The ways a cell is coloured: a character (lit in the foreground), an
// inverse character (lit in the background on the foreground), and a block
// in each of the 8 colours on black.
enum : int { CELL_CHARACTER = 0, CELL_INVERSE = 1, CELL_BLOCK = 2, CELL_KINDS = CELL_BLOCK + 8 };

// Everything the text mode draws with one pair of text colours: for each
// kind of cell the 8 pixels of every font byte, and for each video byte its
// glyph and kind. The two pairs of the colour sets stay built, so a program
// that switches the colour set costs nothing. The font is no part of this:
// it is read on every line.
struct TextColours {
    bool built;
    int fg, bg;
    uint64_t pixels[CELL_KINDS][256];  // by kind and font byte
    const uint64_t *kind[256];         // the pixels of each video byte's kind
    uint16_t glyph[256];               // glyph number x 12 of each video byte
};

// The chip's semigraphics show eight colours plus black: an unlit quarter is
// black whatever the text colours around it.
constexpr uint8_t SEMIGRAPHICS_UNLIT = VIDEO_BLACK;

static TextColours textColours[2];
static int textColoursNext;

static const TextColours &TextColoursFor(int fg, int bg) {
    for (const TextColours &t : textColours)
        if (t.built && t.fg == fg && t.bg == bg) return t;
    TextColours &t = textColours[textColoursNext];
    textColoursNext ^= 1;
    t.built = true;
    t.fg = fg;
    t.bg = bg;
    for (int kind = 0; kind < CELL_KINDS; kind++) {
        const int lit = kind == CELL_CHARACTER ? fg : kind == CELL_INVERSE ? bg : kind - CELL_BLOCK;
        const int unlit = kind == CELL_CHARACTER ? bg : kind == CELL_INVERSE ? fg : SEMIGRAPHICS_UNLIT;
        const ColourPair pair = MakePair(uint8_t(lit), uint8_t(unlit));
        for (int b = 0; b < 256; b++) t.pixels[kind][b] = Expand8(uint8_t(b), pair);
    }
    for (int ch = 0; ch < 256; ch++) {
        int glyph, kind;
        if (ch < 0x40)
            glyph = ch, kind = CELL_CHARACTER;
        else if (ch < 0x80)
            glyph = ch - 0x40, kind = CELL_INVERSE;
        else  // the quarters of bits 0-3, in the colour of bits 4-6
            glyph = 64 + (ch & 0x0F), kind = CELL_BLOCK + ((ch >> 4) & 7);
        t.glyph[ch] = uint16_t(glyph * 12);
        t.kind[ch] = t.pixels[kind];
    }
    return t;
}

// With a module fitted the picture is page 0 of the module's memory.
const uint8_t *TextLineBytes(int y) { return ShownVideoMemory() + (y - display.lines_top_border) / 12 * 32; }

void DrawTextScanLine(int y, int txtfcolor, int txtbcolor) {
    const int offset = (y - display.lines_top_border) % 12;
    const uint8_t *vram = TextLineBytes(y);
    const uint8_t *font = pal_square_fontdata8x12 + offset;
    uint8_t *dst = VZ_Display_Buffer + y * SCREEN_W + VIDEO_PICTURE_LEFT;

    const TextColours &colours = TextColoursFor(txtfcolor, txtbcolor);
#pragma GCC unroll 8
    for (int x = 0; x < 32; x++) {
        const uint8_t ch = vram[x];
        Put8(dst + x * 8, colours.kind[ch][font[colours.glyph[ch]]]);
    }
}
