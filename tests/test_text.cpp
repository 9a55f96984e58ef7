// test_text.cpp - the text and semigraphics mode and the built-in font.
#include <cstring>
#include <random>

#include "machine/vz.h"
#include "support.h"
#include "support_video.h"

namespace {

// Keeps the font as it was, for the tests that replace glyphs.
class TextMode : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(savedFont_, pal_square_fontdata8x12, sizeof savedFont_);
        FreshVideo();
        memset(VIDEO_RAM, 0x20, 512);  // spaces
    }
    void TearDown() override {
        memcpy(pal_square_fontdata8x12, savedFont_, sizeof savedFont_);
        FontReplaced();
    }
    uint8_t savedFont_[FONT_BYTES];
};

// Cell (cx, cy) as 12 rows of 8 palette indices.
std::vector<uint8_t> Cell(int cx, int cy) {
    std::vector<uint8_t> v;
    for (int k = 0; k < 12; k++)
        for (int n = 0; n < 8; n++) v.push_back(Px(25 + cy * 12 + k, 32 + cx * 8 + n));
    return v;
}

// The cell that a 12-row bit pattern gives in two colours.
std::vector<uint8_t> Expected(const uint8_t rows[12], int lit, int unlit) {
    std::vector<uint8_t> v;
    for (int k = 0; k < 12; k++)
        for (int n = 0; n < 8; n++) v.push_back((rows[k] >> (7 - n)) & 1 ? lit : unlit);
    return v;
}

const uint8_t BLANK[12] = {};
const uint8_t LETTER_A[12] = {0, 0, 0, 0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22, 0, 0};
const uint8_t DIAGONAL_QUARTERS[12] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};

}  // namespace

TEST_F(TextMode, CharacterClassesAndColourSets) {
    struct Case {
        uint8_t byte;
        uint8_t latch;
        const uint8_t *rows;
        int lit, unlit;
    } cases[] = {
        {0x20, 0x00, BLANK, 0, 9},                // space: background only
        {0x60, 0x00, BLANK, 9, 0},                // inverse space: foreground only
        {0x01, 0x00, LETTER_A, 0, 9},             // A, green on dark green
        {0x41, 0x00, LETTER_A, 9, 0},             // inverse A
        {0x20, 0x10, BLANK, 12, 11},              // colour set 1: dark orange background
        {0x60, 0x10, BLANK, 11, 12},              // inverse space light orange
        {0x01, 0x10, LETTER_A, 12, 11},           // A light orange on dark orange
        {0x41, 0x10, LETTER_A, 11, 12},           // inverse A: dark orange on light orange
        {0x80, 0x00, BLANK, 0, 8},                // empty block: black
        {0x80, 0x10, BLANK, 0, 8},                // black with colour set 1 too
        {0x8F, 0x00, DIAGONAL_QUARTERS, 0, 0},    // four quarters green
        {0xFF, 0x00, DIAGONAL_QUARTERS, 7, 7},    // four quarters orange
        {0xA6, 0x10, DIAGONAL_QUARTERS, 8, 2},    // upper right and lower left blue
        // Upper left and lower right lit in each colour, the others black.
        {0x89, 0x00, DIAGONAL_QUARTERS, 0, 8},    // green
        {0x99, 0x00, DIAGONAL_QUARTERS, 1, 8},    // yellow
        {0xA9, 0x10, DIAGONAL_QUARTERS, 2, 8},    // blue
        {0xB9, 0x00, DIAGONAL_QUARTERS, 3, 8},    // red
        {0xC9, 0x10, DIAGONAL_QUARTERS, 4, 8},    // buff
        {0xD9, 0x00, DIAGONAL_QUARTERS, 5, 8},    // cyan
        {0xE9, 0x10, DIAGONAL_QUARTERS, 6, 8},    // magenta
        {0xF9, 0x00, DIAGONAL_QUARTERS, 7, 8},    // orange
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte) << " latch 0x" << int(c.latch));
        memset(VIDEO_RAM, 0x20, 512);
        VIDEO_RAM[3 * 32 + 5] = c.byte;
        VZ_LATCH = c.latch;
        DrawWholeFrame();
        EXPECT_EQ(Cell(5, 3), Expected(c.rows, c.lit, c.unlit));
        // The neighbours stay spaces on the background of the colour set.
        const int paper = c.latch ? 11 : 9;
        EXPECT_EQ(Cell(4, 3), Expected(BLANK, 0, paper));
        EXPECT_EQ(Cell(5, 4), Expected(BLANK, 0, paper));
    }
}

TEST_F(TextMode, EveryByteInEveryRowMatchesThePixelRules) {
    std::mt19937 rng(7);
    for (int source = 0; source < 2; source++)
        for (uint8_t latch : {0x00, 0x10}) {
            SCOPED_TRACE(testing::Message() << "module " << source << " latch " << int(latch));
            prefs.gfx = source;
            uint8_t *vram = source ? GXMEM : VIDEO_RAM;
            for (int i = 0; i < 512; i++) vram[i] = uint8_t(i);  // every byte value twice
            if (latch) std::shuffle(vram, vram + 512, rng);
            VZ_LATCH = latch;
            DrawWholeFrame();
            uint8_t want[320];
            for (int y = 25; y < 217; y++) {
                ReferenceTextRow(y, latch, want);
                ASSERT_EQ(0, memcmp(want, VZ_Display_Buffer + y * 320, 320)) << "row " << y;
            }
        }
}

TEST_F(TextMode, AnyPairOfColoursOneAfterAnother) {
    for (int i = 0; i < 512; i++) VIDEO_RAM[i] = uint8_t(i * 37);
    const int pairs[][2] = {{0, 9}, {12, 9}, {1, 2}, {0, 9}, {3, 4}, {12, 9}, {3, 4}, {9, 0}, {0, 9}};
    for (const auto &p : pairs)
        for (int y = 25; y < 217; y += 5) {
            SCOPED_TRACE(testing::Message() << "colours " << p[0] << "," << p[1] << " row " << y);
            DrawTextScanLine(y, p[0], p[1]);
            uint8_t want[320];
            ReferenceTextCells(y, p[0], p[1], want);
            ASSERT_EQ(0, memcmp(want + 32, VZ_Display_Buffer + y * 320 + 32, 256));
        }
}

TEST_F(TextMode, TheSixteenthRowEndsAtTheLastDisplayLine) {
    VIDEO_RAM[15 * 32] = 0x60;  // inverse space, cell (0, 15)
    DrawWholeFrame();
    EXPECT_EQ(Px(204, 32), 9);
    for (int y = 205; y <= 216; y++) EXPECT_EQ(Px(y, 32), 0) << y;
    EXPECT_EQ(Px(217, 32), 8);  // bottom border
}

TEST_F(TextMode, WithAModuleOnlyPageZeroIsShown) {
    prefs.gfx = GFX_GERMAN;
    memset(GXMEM, 0x20, sizeof GXMEM);
    memset(VIDEO_RAM, 0x60, 512);  // what the CPU also stored: not shown
    GXMEM[0] = 0x01;
    GXMEM[2048] = 0x60;   // page 1
    GXMEM[2048 + 1] = 0x60;
    DrawWholeFrame();
    EXPECT_EQ(DecodeTextRow(0), "A" + std::string(31, ' '));
    for (int cy = 1; cy < 16; cy++) EXPECT_EQ(DecodeTextRow(cy), std::string(32, ' ')) << cy;
}

TEST_F(TextMode, AReplacedFontShowsFromTheNextLineDrawn) {
    VIDEO_RAM[0] = 0x01;
    for (int k = 0; k < 12; k++) pal_square_fontdata8x12[12 + k] = 0x81;  // glyph of A: two bars
    FontReplaced();
    DrawWholeFrame();
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(Px(25 + k, 32), 0);
        EXPECT_EQ(Px(25 + k, 33), 9);
        EXPECT_EQ(Px(25 + k, 39), 0);
    }
    // Inverse and semigraphics glyphs come from the table too.
    pal_square_fontdata8x12[79 * 12 + 4] = 0x0F;
    FontReplaced();  // as a font load does
    VIDEO_RAM[1] = 0xFF;
    DrawWholeFrame();
    EXPECT_EQ(Px(25 + 4, 40), 8);
    EXPECT_EQ(Px(25 + 4, 44), 7);
    EXPECT_EQ(Px(25 + 3, 40), 7);
}

TEST(Font, CharacterGlyphsLeaveTheirMarginsClear) {
    for (int g = 0; g < 64; g++)
        for (int k = 0; k < 12; k++) {
            const uint8_t row = pal_square_fontdata8x12[g * 12 + k];
            if (k < 3 || k > 9)
                EXPECT_EQ(row, 0) << "glyph " << g << " row " << k;
            else
                EXPECT_EQ(row & 0xC1, 0) << "glyph " << g << " row " << k;
        }
}

TEST(Font, SampleCharacters) {
    struct Case {
        int glyph;
        uint8_t rows[7];  // rows 3 to 9
    } cases[] = {
        {0, {0x1C, 0x22, 0x02, 0x1A, 0x2A, 0x2A, 0x1C}},   // @
        {1, {0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22}},   // A
        {15, {0x3E, 0x22, 0x22, 0x22, 0x22, 0x22, 0x3E}},  // O, square
        {22, {0x22, 0x22, 0x22, 0x14, 0x14, 0x08, 0x08}},  // V
        {30, {0x08, 0x1C, 0x2A, 0x08, 0x08, 0x08, 0x08}},  // upward arrow
        {31, {0x00, 0x08, 0x10, 0x3E, 0x10, 0x08, 0x00}},  // leftward arrow
        {32, {0, 0, 0, 0, 0, 0, 0}},                       // space
        {42, {0x00, 0x08, 0x1C, 0x3E, 0x1C, 0x08, 0x00}},  // diamond at the asterisk
        {48, {0x18, 0x24, 0x24, 0x24, 0x24, 0x24, 0x18}},  // 0
        {50, {0x1C, 0x22, 0x02, 0x1C, 0x20, 0x20, 0x3E}},  // 2
        {63, {0x18, 0x24, 0x04, 0x08, 0x08, 0x00, 0x08}},  // ?
    };
    for (const Case &c : cases)
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(pal_square_fontdata8x12[c.glyph * 12 + 3 + k], c.rows[k]) << "glyph " << c.glyph << " row " << k + 3;
}

TEST(Font, BlockGlyphsLightTheirQuarters) {
    for (int v = 0; v < 16; v++) {
        const uint8_t upper = ((v & 8) ? 0xF0 : 0) | ((v & 4) ? 0x0F : 0);
        const uint8_t lower = ((v & 2) ? 0xF0 : 0) | ((v & 1) ? 0x0F : 0);
        for (int k = 0; k < 12; k++)
            EXPECT_EQ(pal_square_fontdata8x12[(64 + v) * 12 + k], k < 6 ? upper : lower) << "block " << v << " row " << k;
    }
}
