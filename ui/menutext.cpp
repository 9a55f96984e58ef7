// menutext.cpp - the menu's frame buffer and its text primitives.
#include "menu.h"

uint8_t Display_Buffer[SCREEN_W * SCREEN_ROWS];

namespace {

constexpr int CELL_W = 8;
constexpr int CELL_H = 12;
constexpr int FONT_GLYPHS = FONT_BYTES / CELL_H;  // 80

// A byte of text to its glyph. The font holds the MC6847's 64 characters with
// "@" as glyph 0 and "A"-"Z" as 1-26, so 0x41-0x7F fold down by 0x40 after the
// upper-casing; codes up to 0x40 keep their number (0x40 itself is the blank
// block, not the at sign). Bytes from 0x80 up (UTF-8 names) have no glyph and
// go to a number past the font, which DrawChar shows as a blank cell.
uint8_t GlyphOf(uint8_t b) {
    if (b >= 0x80) return 0xFF;
    if (b >= 'a' && b <= 'z') b = (uint8_t)(b - 'a' + 'A');  // toupper in the POSIX locale
    return b > 0x40 ? (uint8_t)(b - 0x40) : b;
}

}  // namespace

void putpixel(int x, int y, int color) {
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_ROWS) return;
    Display_Buffer[y * SCREEN_W + x] = (uint8_t)color;
}

void DrawChar(int x, int y, uint8_t c, int forecolor, int backcolor) {
    if (x < 0 || x >= MENU_COLS || y < 0 || y >= MENU_ROWS) return;
    for (int py = 0; py < CELL_H; py++) {
        uint8_t bits = c < FONT_GLYPHS ? pal_square_fontdata8x12[c * CELL_H + py] : 0;
        for (int px = 0; px < CELL_W; px++)
            putpixel(x * CELL_W + px, y * CELL_H + py, (bits & (0x80 >> px)) ? forecolor : backcolor);
    }
}

void DrawString(int x, int y, const char *ptr, int forecolor, int backcolor) {
    // Cells past column 39 are dropped by DrawChar, so a long text ends at the edge.
    for (int n = 0; ptr[n] != '\0' && x + n < MENU_COLS; n++)
        DrawChar(x + n, y, GlyphOf((uint8_t)ptr[n]), forecolor, backcolor);
}

void ClearMenuScreen() {
    for (int i = 0; i < SCREEN_W * SCREEN_SHOWN_ROWS; i++) Display_Buffer[i] = MENU_DARK_GREEN;
}
