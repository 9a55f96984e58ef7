// tapecounter.cpp - the tape counter: while the cassette plays or records, a
// small box over the bottom border of the window's picture says which, and
// where the tape stands ("PLAY 0:12", "REC  1:05"), in the machine's own
// lettering. Drawn into the window's converted pixels only, never into the
// emulated picture, so screenshots and the machine's screen stay bare.
#include <cstdio>

#include "../machine/vz.h"
#include "osdepend.h"

namespace {

constexpr int GLYPH_W = 8, GLYPH_H = 12;
constexpr int TEXT_CHARS = 9;  // "PLAY 0:12"; minutes past 9 widen it
constexpr int MARGIN = 3;      // around the text, inside its box
// The box's bottom right corner, inside the bottom border (rows 217-239 show).
constexpr int RIGHT = SCREEN_W - 8, BOTTOM = SCREEN_SHOWN_ROWS - 4;
constexpr uint32_t BOX = 0xFF000000u, PLAY_TEXT = 0xFFFFFFFFu, RECORD_TEXT = 0xFFFF0000u;

// The font holds "@", "A"-"Z" as glyphs 0-26 and the codes 0x20-0x3F as
// themselves.
int Glyph(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : (unsigned char)c; }

}  // namespace

void osd_DrawTapeCounter(uint32_t *pixels) {
    if (!g_tapeplaying && !g_taperecording) return;
    const unsigned seconds = (unsigned)TapeSeconds();
    char text[24];
    const int n = snprintf(text, sizeof text, "%s %u:%02u", g_tapeplaying ? "PLAY" : "REC ", seconds / 60, seconds % 60);
    const int chars = n > TEXT_CHARS ? n : TEXT_CHARS;
    const int w = chars * GLYPH_W + 2 * MARGIN, h = GLYPH_H + 2 * MARGIN;
    const int left = RIGHT - w, top = BOTTOM - h;
    for (int y = top; y < BOTTOM; y++)
        for (int x = left; x < RIGHT; x++) pixels[y * SCREEN_W + x] = BOX;
    const uint32_t ink = g_tapeplaying ? PLAY_TEXT : RECORD_TEXT;
    for (int i = 0; i < n; i++) {
        const uint8_t *rows = pal_square_fontdata8x12 + Glyph(text[i]) * GLYPH_H;
        const int x0 = left + MARGIN + (chars - n + i) * GLYPH_W, y0 = top + MARGIN;
        for (int y = 0; y < GLYPH_H; y++)
            for (int x = 0; x < GLYPH_W; x++)
                if (rows[y] & (0x80 >> x)) pixels[(y0 + y) * SCREEN_W + x0 + x] = ink;
    }
}
