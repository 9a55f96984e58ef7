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

void DrawDisplay() {
    int y;
    uint8_t *row = CurrentRow(&y);
    if (!row) return;
    // The side borders go first: mode 0 of the graphics draws past the picture.
    const uint8_t side = BorderColour(VZ_LATCH);
    memset(row, side, VIDEO_PICTURE_LEFT);
    memset(row + VIDEO_PICTURE_RIGHT, side, SCREEN_W - VIDEO_PICTURE_RIGHT);
    if (VZ_LATCH & 0x08) {
        DrawGFXScanLine(y, side);
    } else {
        const TextPair &text = TEXT_COLOURS[(VZ_LATCH >> 4) & 1];
        DrawTextScanLine(y, text.ink, text.paper);
    }
}
