// text.cpp - text and semigraphics mode: 32 x 16 cells of 8 x 12 pixels.
//
// A video byte is a character (0x00-0x3F), an inverse character (0x40-0x7F)
// or a semigraphics block (0x80-0xFF: bits 4-6 the colour, bits 0-3 the lit
// quarters). The glyph row is read from the font on every line, so a font
// loaded at run time shows from the next line drawn.
#include <array>

#include "video_patterns.h"
#include "vz.h"

// How one video byte is drawn: the font offset of its glyph and the colour
// pair it takes (TEXT_NORMAL, TEXT_INVERSE, or TEXT_BLOCK + its colour).
struct TextCell {
    uint16_t glyph;  // glyph number x 12
    uint8_t pair;
};

enum : uint8_t { TEXT_NORMAL = 0, TEXT_INVERSE = 1, TEXT_BLOCK = 2, TEXT_PAIRS = TEXT_BLOCK + 8 };

static constexpr std::array<TextCell, 256> TEXT_CELLS = [] {
    std::array<TextCell, 256> t{};
    for (int ch = 0; ch < 256; ch++) {
        if (ch < 0x40)
            t[ch] = {uint16_t(ch * 12), TEXT_NORMAL};
        else if (ch < 0x80)
            t[ch] = {uint16_t((ch - 0x40) * 12), TEXT_INVERSE};
        else
            t[ch] = {uint16_t((64 + (ch & 0x0F)) * 12), uint8_t(TEXT_BLOCK + ((ch >> 4) & 7))};
    }
    return t;
}();

static_assert(TEXT_CELLS[0xFF].glyph + 12 <= FONT_BYTES, "every glyph lies inside the font");

void DrawTextScanLine(int y, int txtfcolor, int txtbcolor) {
    const int line = y - display.lines_top_border;
    const int textrow = line / 12;
    const int offset = line % 12;

    // With a module fitted the picture is page 0 of the module's memory.
    const uint8_t *vram = (prefs.gfx > 0 ? GXMEM : VZMEM + 0x7000) + textrow * 32;
    const uint8_t *font = pal_square_fontdata8x12 + offset;
    uint8_t *dst = VZ_Display_Buffer + y * SCREEN_W + VIDEO_PICTURE_LEFT;

    const uint8_t fg = uint8_t(txtfcolor), bg = uint8_t(txtbcolor);
    ColourPair pairs[TEXT_PAIRS];
    pairs[TEXT_NORMAL] = MakePair(fg, bg);
    pairs[TEXT_INVERSE] = MakePair(bg, fg);
    for (int c = 0; c < 8; c++) pairs[TEXT_BLOCK + c] = MakePair(uint8_t(c), bg);

    for (int x = 0; x < 32; x++) {
        const TextCell cell = TEXT_CELLS[vram[x]];
        Put8(dst + x * 8, Expand8(font[cell.glyph], pairs[cell.pair]));
    }
}
