// video.cpp - the scanline sequencer, the border and the frame of a display line.
//
// Each line is drawn when the beam has finished it, from video memory as it
// stands at that moment and from the latch as it stood while the beam crossed
// the line: the chip follows its mode inputs at once, so a mode or colour-set
// change splits the picture (and the border) at the line and the column where
// it happened.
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

// Where a line's T-states fall on the screen. A scanline of the scheduler
// starts at the left edge of the visible left border; the video chip shows
// two pixels per clock of its 3.58 MHz clock (256 picture pixels in 128
// clocks, the 32 bytes of a picture row 4 clocks each), and the CPU runs on
// the same clock, so a T-state is two pixels. The 320 columns of a buffer row
// take the first 160 T-states; horizontal blanking and sync fill the rest of
// the 228.
constexpr int PIXELS_PER_TSTATE = 2;
constexpr int VISIBLE_TSTATES = SCREEN_W / PIXELS_PER_TSTATE;
static_assert(VISIBLE_TSTATES < TSTATES_PER_LINE, "a line ends in horizontal blanking");

// Writes to the mode and colour-set bits of the latch that the beam has not
// drawn yet, each at its T-state from the start of the line being drawn (more
// than a line's length when the instruction that ends a line makes it, before
// the scheduler draws that line). Only a split line pays for them.
static LatchChange latchChanges[MAX_LATCH_CHANGES];
static int latchChangeCount;

void NoteVideoLatch(uint8_t before, uint8_t after) {
    if (latchChangeCount == MAX_LATCH_CHANGES) {
        latchChanges[MAX_LATCH_CHANGES - 1].after = after;  // never reached by real code; keep the last value
        return;
    }
    latchChanges[latchChangeCount++] = {BeamTState(), before, after};
}

void ForgetVideoLatchChanges() { latchChangeCount = 0; }

int PendingLatchChanges(LatchChange *out) {
    memcpy(out, latchChanges, sizeof latchChanges);
    return latchChangeCount;
}

void SetPendingLatchChanges(const LatchChange *in, int n) {
    memcpy(latchChanges, in, sizeof latchChanges);
    latchChangeCount = n;
}

// Buffer row of the current scanline, or null for a line outside the buffer.
static inline uint8_t *CurrentRow(int *y) {
    *y = SCANLINE - display.lines_blanking - display.lines_dummy_top;
    if (*y < 0 || *y >= SCREEN_ROWS) return nullptr;
    return VZ_Display_Buffer + *y * SCREEN_W;
}

// A picture line in full, as the latch value `latch` shows it: side borders
// and the picture.
static void DrawPictureLine(uint8_t *row, int y, uint8_t latch) {
    // The side borders go first: mode 0 of the graphics draws past the picture.
    const uint8_t side = BorderColour(latch);
    memset(row, side, VIDEO_PICTURE_LEFT);
    memset(row + VIDEO_PICTURE_RIGHT, side, SCREEN_W - VIDEO_PICTURE_RIGHT);
    const int set = (latch & LATCH_COLOUR_SET) ? 1 : 0;
    if (latch & LATCH_GRAPHICS) {
        DrawGFXScanLine(y, side, set);
    } else {
        const TextPair &text = TEXT_COLOURS[set];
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

// A picture line with one latch value throughout: drawn again only when its
// inputs or its row have changed since it was last drawn.
static void DrawDisplay(uint8_t *row, int y) {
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
    DrawPictureLine(row, y, VZ_LATCH);
    drawnFrom[y] = in;
    drawnValid[y] = true;
    memcpy(drawnRows[y], row, SCREEN_W);
}

static inline bool IsPictureLine() {
    const int pictureStart = display.lines_blanking + display.lines_dummy_top + display.lines_top_border;
    return SCANLINE >= pictureStart && SCANLINE < pictureStart + display.lines_display;
}

// The whole row of the current line as the latch value `latch` shows it.
static inline void DrawLine(uint8_t *row, int y, uint8_t latch) {
    if (IsPictureLine()) {
        DrawPictureLine(row, y, latch);
        drawnValid[y] = false;  // drawn in parts: the next time in full
    } else {
        memset(row, BorderColour(latch), SCREEN_W);
    }
}

// A line with latch writes in it: each stretch of the row in the mode and
// colours that held while the beam drew it. The changes of later lines stay.
[[gnu::noinline]] static void DrawSplitLine(uint8_t *row, int y) {
    uint8_t shown[SCREEN_W];
    uint8_t latch = latchChanges[0].before;
    int from = 0, done = 0;
    for (; done < latchChangeCount && latchChanges[done].at <= TSTATES_PER_LINE; done++) {
        const int to = latchChanges[done].at < VISIBLE_TSTATES ? latchChanges[done].at * PIXELS_PER_TSTATE : SCREEN_W;
        if (row && to > from) {
            DrawLine(row, y, latch);
            memcpy(shown + from, row + from, size_t(to - from));
            from = to;
        }
        latch = latchChanges[done].after;
    }
    if (row) {
        if (from > 0) {
            if (from < SCREEN_W) {
                DrawLine(row, y, latch);
                memcpy(shown + from, row + from, size_t(SCREEN_W - from));
            }
            memcpy(row, shown, SCREEN_W);
        } else {
            DrawLine(row, y, latch);
        }
    }
    latchChangeCount -= done;
    for (int i = 0; i < latchChangeCount; i++) {
        latchChanges[i] = latchChanges[i + done];
        latchChanges[i].at -= TSTATES_PER_LINE;
    }
}

void DrawScanLine() {
    const int topBorderStart = display.lines_blanking + display.lines_dummy_top;
    const int bottomBorderEnd =
        topBorderStart + display.lines_top_border + display.lines_display + display.lines_bottom_border;
    int y = 0;
    // Blanking, dummy and retrace lines never reach the buffer.
    uint8_t *row = SCANLINE < topBorderStart || SCANLINE >= bottomBorderEnd ? nullptr : CurrentRow(&y);
    if (latchChangeCount) [[unlikely]] {
        DrawSplitLine(row, y);
        return;
    }
    if (!row) return;
    if (IsPictureLine())
        DrawDisplay(row, y);
    else
        memset(row, BorderColour(VZ_LATCH), SCREEN_W);
}
