// test_graphics.cpp - the graphics modes, with and without a module.
#include <cstring>
#include <random>

#include "machine/vz.h"
#include "support.h"
#include "support_video.h"

namespace {

// Pokes bytes into video memory, draws a frame and reads palette indices back from the 320-column
// display buffer. The settings, latches and memory are globals shared with the drawing code, so a
// test sets them before it draws, and a later draw sees whatever was left in them. The picture
// occupies buffer rows 25 to 216 from column 32, and a byte starts 8 columns after the one before
// it. Small patterns worked out by hand pin single rules; random memory is then compared row by
// row with a separate reference renderer.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override { FreshVideo(); }

    // Draws one whole frame in mode gm (through the module's latch) with
    // colour set `set`.
    void DrawMode(int gm, int set) {
        prefs.gfx = GFX_AUSTRALIAN;
        // The mode number sits in bits 2 to 4, so mode 7 is written as 0x1C.
        GFX_MOD_LATCH = uint8_t(gm << 2);
        // Bit 3 selects graphics and bit 4 the colour set: 0x08 for set 0, 0x18 for set 1.
        VZ_LATCH = uint8_t(0x08 | (set ? 0x10 : 0));
        DrawWholeFrame();
    }
};

// Per mode: element width in pixels, scanlines per picture row, colours.
struct ModeShape {
    // width can differ from the horizontal scale in gm_mode_scaling3x8: mode 5 has scale 2 there,
    // yet its elements are one pixel wide.
    int width, ym, colours;
} const SHAPES[8] = {
    {3, 3, 4}, {1, 3, 2}, {2, 3, 4}, {1, 2, 2}, {2, 2, 4}, {1, 1, 2}, {2, 1, 4}, {1, 1, 2},
};

}  // namespace

TEST(GraphicsTable, ModeScaling) {
    // Three numbers per mode: horizontal scale, scanlines per row, bits per element. Mode 1 is 2,
    // 3, 1.
    const int want[24] = {3, 3, 2, 2, 3, 1, 2, 3, 2, 2, 2, 1, 2, 2, 2, 2, 1, 1, 2, 1, 2, 1, 1, 1};
    for (int i = 0; i < 24; i++) EXPECT_EQ(gm_mode_scaling3x8[i], want[i]) << i;
}

TEST_F(Graphics, ModeTwoElementColours) {
    struct Case {
        int set;
        uint8_t want[8];
    } cases[] = {
        {0, {0, 0, 1, 1, 2, 2, 3, 3}},  // green, yellow, blue, red
        {1, {4, 4, 5, 5, 6, 6, 7, 7}},  // buff, cyan, magenta, orange
    };
    for (const Case &c : cases) {
        // 0x1B is 00 01 10 11 in binary, so the four elements take colours 0 to 3 in turn, two
        // pixels each.
        VIDEO_RAM[0] = 0x1B;
        VZ_LATCH = uint8_t(0x08 | (c.set ? 0x10 : 0));
        DrawWholeFrame();
        for (int n = 0; n < 8; n++) EXPECT_EQ(Px(25, 32 + n), c.want[n]) << "set " << c.set << " pixel " << n;
        EXPECT_EQ(Px(25, 40), c.set ? 4 : 0);  // byte 1 is 0
    }
}

TEST_F(Graphics, ModeTwoRowsAreThreeLinesHigh) {
    // The first element of a row is colour 1 in the upper half and colour 3 in the lower; rows 0
    // and 63 are then overwritten with the opposite colour so that their edges show.
    for (int r = 0; r < 64; r++) VIDEO_RAM[r * 32] = uint8_t(r < 32 ? 0x40 : 0xC0);
    VIDEO_RAM[0] = 0xFF;
    VIDEO_RAM[63 * 32] = 0x55;
    VZ_LATCH = 0x08;
    DrawWholeFrame();
    for (int line : {0, 1, 2}) EXPECT_EQ(Px(25 + line, 32), 3) << line;
    EXPECT_EQ(Px(25 + 3, 32), 1);
    for (int line : {189, 190, 191}) {
        EXPECT_EQ(Px(25 + line, 32), 1) << line;
        // Column 34 is the second element: 1 from the 0x55 of row 63, where a 0xC0 row would give
        // 0.
        EXPECT_EQ(Px(25 + line, 34), 1) << line;
    }
    EXPECT_EQ(Px(25 + 188, 32), 3);
}

TEST_F(Graphics, TwoColourModesShowBitsInBorderColourAndBlack) {
    struct Case {
        int gm, set;
        uint8_t byte;
        uint8_t want[8];
    } cases[] = {
        {7, 0, 0x81, {8, 0, 0, 0, 0, 0, 0, 8}},
        {7, 1, 0x81, {8, 4, 4, 4, 4, 4, 4, 8}},
        {5, 0, 0x80, {8, 0, 0, 0, 0, 0, 0, 0}},  // one pixel per element despite xm 2
        {1, 1, 0x5A, {4, 8, 4, 8, 8, 4, 8, 4}},
        {3, 0, 0x0F, {0, 0, 0, 0, 8, 8, 8, 8}},
    };
    for (const Case &c : cases) {
        // A set bit shows as 8 and a clear bit as the border colour, 0 or 4 by set: 0x5A in set 1
        // starts 4, 8, 4, 8.
        GXMEM[0] = c.byte;
        DrawMode(c.gm, c.set);
        for (int n = 0; n < 8; n++)
            EXPECT_EQ(Px(25, 32 + n), c.want[n]) << "mode " << c.gm << " set " << c.set << " pixel " << n;
    }
}

TEST_F(Graphics, ElementWidthsAndRowHeightsOfEveryMode) {
    for (int gm = 0; gm < 8; gm++)
        for (int set = 0; set < 2; set++) {
            SCOPED_TRACE(testing::Message() << "mode " << gm << " set " << set);
            const ModeShape s = SHAPES[gm];
            memset(GXMEM, 0, sizeof GXMEM);
            // Only the first element of picture row 1, byte column 3, lit.
            GXMEM[1 * 32 + 3] = s.colours == 4 ? 0xC0 : 0x80;
            DrawMode(gm, set);
            const int off = set ? 4 : 0;
            const int lit = s.colours == 4 ? off + 3 : 8;
            for (int line = 0; line < 192; line++)
                for (int col = 32; col < 288; col++) {
                    const bool inElement = line >= s.ym && line < 2 * s.ym && col >= 32 + 24 && col < 32 + 24 + s.width;
                    ASSERT_EQ(Px(25 + line, col), inElement ? lit : off) << "line " << line << " col " << col;
                }
        }
}

TEST_F(Graphics, TwoColourModesTakeAnyBorderColourPassed) {
    prefs.gfx = GFX_AUSTRALIAN;
    GXMEM[5 * 32 + 2] = 0xA5;
    for (int bd : {0, 4, 12, 9}) {
        DrawGMScanLine(7, 25 + 5, bd, 0);
        const uint8_t want[8] = {8, uint8_t(bd), 8, uint8_t(bd), uint8_t(bd), 8, uint8_t(bd), 8};
        for (int n = 0; n < 8; n++) EXPECT_EQ(Px(30, 48 + n), want[n]) << "border " << bd << " pixel " << n;
        EXPECT_EQ(Px(30, 32), bd);
    }
}

TEST_F(Graphics, ModeZeroOverlapsIntoTheRightBorder) {
    memset(GXMEM, 0xFF, 32);
    for (int set = 0; set < 2; set++) {
        DrawMode(0, set);
        // Four 3-pixel elements make 12 pixels, but bytes start 8 apart. The last byte starts at
        // column 280 with nothing after it to cover its tail, so the picture runs on to column
        // 291.
        const int c3 = set ? 7 : 3, bd = set ? 4 : 0;
        for (int col = 0; col < 32; col++) EXPECT_EQ(Px(25, col), bd) << col;
        for (int col = 32; col < 292; col++) EXPECT_EQ(Px(25, col), c3) << col;
        for (int col = 292; col < 320; col++) EXPECT_EQ(Px(25, col), bd) << col;
    }
    // Each byte keeps its first 8 pixels: elements 0 and 1 whole, 2 in part.
    memset(GXMEM, 0, 32);
    GXMEM[0] = 0x1B;  // elements 0, 1, 2, 3
    GXMEM[31] = 0x1B;
    DrawMode(0, 0);
    const uint8_t head[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (int n = 0; n < 8; n++) EXPECT_EQ(Px(25, 32 + n), head[n]);
    EXPECT_EQ(Px(25, 40), 0);  // byte 1 covers the rest of byte 0
    const uint8_t last[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int n = 0; n < 12; n++) EXPECT_EQ(Px(25, 280 + n), last[n]) << n;
    EXPECT_EQ(Px(25, 292), 0);
}

TEST_F(Graphics, EveryModeMatchesThePixelRules) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (auto &b : GXMEM) b = uint8_t(rng());
    for (int gm = 0; gm < 8; gm++)
        for (int set = 0; set < 2; set++) {
            DrawMode(gm, set);
            uint8_t want[320];
            for (int y = 25; y < 217; y++) {
                ReferenceGraphicsRow(gm, y, VZ_LATCH, want);
                // All 320 columns are compared, so the borders and the mode 0 overlap count too.
                ASSERT_EQ(0, memcmp(want, VZ_Display_Buffer + y * 320, 320)) << "mode " << gm << " set " << set << " row " << y;
            }
        }
}

TEST_F(Graphics, WithoutAModuleTheMachineShowsModeTwoFromVideoRam) {
    std::mt19937 rng(3);
    for (int i = 0; i < 0x800; i++) VIDEO_RAM[i] = uint8_t(rng());
    memset(GXMEM, 0, sizeof GXMEM);
    prefs.gfx = GFX_NONE;
    // With module memory zeroed and the latch asking for mode 7, obeying the latch or reading that
    // memory would spoil the match with random video RAM.
    GFX_MOD_LATCH = 0x1C;  // mode 7 on a module that is not fitted
    VZ_LATCH = 0x08;
    DrawWholeFrame();
    uint8_t want[320];
    for (int y = 25; y < 217; y++) {
        ReferenceGraphicsRow(2, y, VZ_LATCH, want);
        ASSERT_EQ(0, memcmp(want, VZ_Display_Buffer + y * 320, 320)) << "row " << y;
    }
    // Byte 0x7000 + 2047 is the last element row's last byte.
    EXPECT_EQ(Px(216, 287), ((VZMEM[0x77FF] & 3)));
}

TEST_F(Graphics, ModulePagesShownByTheModes) {
    // Pages 0-2 of the module hold 0xFF, page 3 zeros: a 192-row mode shows
    // pages 0-2, a 96-row mode pages 0 and half of 1, a 64-row mode page 0.
    struct Case {
        // lastByte is rows times 32 less one: 192 rows end at 6143, 96 at 3071, 64 at 2047.
        int gm, firstByte, lastByte;
    } cases[] = {{7, 0, 6143}, {3, 0, 3071}, {1, 0, 2047}};
    for (const Case &c : cases) {
        memset(GXMEM, 0, sizeof GXMEM);
        GXMEM[c.firstByte] = 0x80;
        GXMEM[c.lastByte] = 0x01;
        GXMEM[c.lastByte + 1] = 0xFF;  // beyond what the mode shows
        DrawMode(c.gm, 0);
        EXPECT_EQ(Px(25, 32), 8) << c.gm;
        EXPECT_EQ(Px(216, 287), 8) << c.gm;
        // The last byte is 0x01, so its second-last pixel stays dark; the 0xFF just past it would
        // light this one if the addressing were one byte too far.
        EXPECT_EQ(Px(216, 286), 0) << c.gm;
    }
    // Page 3 never reaches the picture.
    memset(GXMEM, 0, sizeof GXMEM);
    // Page 3 starts at 6144, right after the 192 rows of 32 bytes that mode 7 shows.
    memset(GXMEM + 6144, 0xFF, 2048);
    DrawMode(7, 0);
    for (int y = 25; y < 217; y++)
        for (int col = 0; col < 320; col++) ASSERT_EQ(Px(y, col), 0) << y << "," << col;
}

TEST_F(Graphics, OnlyPaletteIndicesAreWritten) {
    std::mt19937 rng(5);
    for (int i = 0; i < 0x800; i++) VIDEO_RAM[i] = uint8_t(rng());
    for (auto &b : GXMEM) b = uint8_t(rng());
    for (int gfx = 0; gfx < 3; gfx++)
        for (int gm = 0; gm < 8; gm++)
            for (uint8_t latch : {0x00, 0x08, 0x10, 0x18, 0xFF, 0xE7}) {
                // Wiping first keeps pixels of the previous combination from being taken for this
                // one's output.
                WipePicture();
                prefs.gfx = gfx;
                GFX_MOD_LATCH = uint8_t(gm << 2);
                // The latch values cover both states of the graphics and colour set bits; 0xE7
                // clears just those two and sets the rest, so the unrelated bits are exercised as
                // well.
                VZ_LATCH = latch;
                DrawWholeFrame();
                for (int i = 0; i < SCREEN_W * SCREEN_ROWS; i++)
                    ASSERT_LE(VZ_Display_Buffer[i], 12) << "gfx " << gfx << " mode " << gm << " latch " << int(latch) << " at " << i;
            }
}
