// video.cpp - the scanline sequencer, the border and the frame of a display line.
//
// Each line is drawn when the beam has finished it, from the latch and video
// memory as they stand at that moment, so a mode change part-way down the
// screen splits the picture where it happened.
#include <cstring>

#include "vz.h"

uint8_t VZ_Display_Buffer[SCREEN_W * SCREEN_ROWS];

// Border colour by latch bit 3 (graphics) and bit 4 (colour set): black in
// text mode whatever the colour set, green or buff in graphics mode.
static constexpr uint8_t BORDER_COLOUR[4] = {
    //  bit 4  bit 3
    VIDEO_BLACK,  // 0      0   text
    VIDEO_GREEN,  // 0      1   graphics, colour set 0
    VIDEO_BLACK,  // 1      0   text
    VIDEO_BUFF,   // 1      1   graphics, colour set 1
};

// The latch bits the picture depends on.
constexpr uint8_t LATCH_GRAPHICS = 0x08;
constexpr uint8_t LATCH_COLOUR_SET = 0x10;

static inline uint8_t BorderColour(int latch) { return BORDER_COLOUR[(latch >> 3) & 3]; }

// Text colours by latch bit 4: the chip shows green characters on dark green
// with colour set 0 and orange on dark orange with colour set 1; an inverse
// character swaps the pair.
struct TextPair {
    uint8_t ink, paper;
};
static constexpr TextPair TEXT_COLOURS[2] = {
    {VIDEO_GREEN, VIDEO_DARK_GREEN},         // colour set 0
    {VIDEO_LIGHT_ORANGE, VIDEO_DARK_ORANGE}, // colour set 1
};

// Buffer row of the current scanline, or null for a line outside the buffer.
static inline uint8_t *CurrentRow(int *y) {
    *y = SCANLINE - display.lines_blanking - display.lines_dummy_top;
    if (*y < 0 || *y >= SCREEN_ROWS) return nullptr;
    return VZ_Display_Buffer + *y * SCREEN_W;
}

void DrawScanLine() {
    const int topBorderStart = display.lines_blanking + display.lines_dummy_top;
    const int pictureStart = topBorderStart + display.lines_top_border;
    const int bottomBorderStart = pictureStart + display.lines_display;
    const int bottomBorderEnd = bottomBorderStart + display.lines_bottom_border;

    // Blanking, dummy and retrace lines never reach the buffer.
    if (SCANLINE < topBorderStart || SCANLINE >= bottomBorderEnd) return;
    if (SCANLINE >= pictureStart && SCANLINE < bottomBorderStart) {
        // The borders keep the look of the last picture line the beam drew.
        UPDATEBORDER = VZ_LATCH;
        DrawDisplay();
    } else {
        DrawBorder();
    }
}

void DrawBorder() {
    int y;
    uint8_t *row = CurrentRow(&y);
    if (!row) return;
    memset(row, BorderColour(UPDATEBORDER), SCREEN_W);
}

// A picture line in full: side borders and the picture.
static void DrawPictureLine(uint8_t *row, int y) {
    // The side borders go first: mode 0 of the graphics draws past the picture.
    const uint8_t side = BorderColour(VZ_LATCH);
    memset(row, side, VIDEO_PICTURE_LEFT);
    memset(row + VIDEO_PICTURE_RIGHT, side, SCREEN_W - VIDEO_PICTURE_RIGHT);
    if (VZ_LATCH & LATCH_GRAPHICS) {
        DrawGFXScanLine(y, side);
    } else {
        const TextPair &text = TEXT_COLOURS[(VZ_LATCH >> 4) & 1];
        DrawTextScanLine(y, text.ink, text.paper);
    }
}

// Picture lines are drawn in runs: a line is left as it stands when what its
// drawing reads (the latch's mode and colour bits, the module and its mode,
// the line's place in the picture, its 32 video bytes) is what it was last
// drawn from and its row of the buffer still holds what was drawn (no snow
// since, nobody else wrote there). Drawing it again would give those very
// bytes. The font is compared once a frame, at the first picture line.
struct LineInputs {
    const uint8_t *bytes;  // where its video bytes come from
    uint8_t latch, gfx, modLatch, unused;
    int32_t line;  // picture line
    uint8_t video[32];
};
static_assert(sizeof(LineInputs) == 48, "six words");

static inline bool SameInputs(const LineInputs &a, const LineInputs &b) {
    uint64_t wa[6], wb[6], diff = 0;
    memcpy(wa, &a, sizeof wa);
    memcpy(wb, &b, sizeof wb);
    for (int i = 0; i < 6; i++) diff |= wa[i] ^ wb[i];
    return diff == 0;
}

static LineInputs drawnFrom[SCREEN_ROWS];
static bool drawnValid[SCREEN_ROWS];
static uint8_t drawnRows[SCREEN_ROWS][SCREEN_W];
static uint8_t drawnFont[FONT_BYTES];
int64_t VIDEO_LINES_KEPT;

// Every picture line is drawn again once the font has changed.
static void CheckFont() {
    if (memcmp(drawnFont, pal_square_fontdata8x12, FONT_BYTES) == 0) return;
    memcpy(drawnFont, pal_square_fontdata8x12, FONT_BYTES);
    memset(drawnValid, 0, sizeof drawnValid);
}

void DrawDisplay() {
    int y;
    uint8_t *row = CurrentRow(&y);
    if (!row) return;
    if (y == display.lines_top_border) CheckFont();
    LineInputs in;
    in.bytes = (VZ_LATCH & LATCH_GRAPHICS) ? GraphicsLineBytes(y) : TextLineBytes(y);
    in.latch = VZ_LATCH & (LATCH_GRAPHICS | LATCH_COLOUR_SET);
    in.gfx = uint8_t(prefs.gfx);
    in.modLatch = GFX_MOD_LATCH;
    in.unused = 0;
    in.line = y - display.lines_top_border;
    memcpy(in.video, in.bytes, sizeof in.video);
    if (drawnValid[y] && SameInputs(in, drawnFrom[y]) && memcmp(row, drawnRows[y], SCREEN_W) == 0) {
        VIDEO_LINES_KEPT++;
        return;
    }
    DrawPictureLine(row, y);
    drawnFrom[y] = in;
    drawnValid[y] = true;
    memcpy(drawnRows[y], row, SCREEN_W);
}
