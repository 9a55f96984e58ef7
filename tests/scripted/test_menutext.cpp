// test_menutext.cpp - the menu's text primitives on its own frame buffer.
#include <cstring>
#include <vector>

#include "menu_testing.h"

namespace {

// Every test starts from a buffer filled with a colour no primitive uses, so
// each byte written shows.
class MenuText : public ::testing::Test {
   protected:
    // Drawing in colour 5 would look the same as no drawing at all, so tests must use other
    // colours.
    static constexpr uint8_t FILL = 5;
    void SetUp() override {
        memset(Display_Buffer, FILL, sizeof Display_Buffer);
        // One test overwrites glyphs in the global font array, so each test saves the bytes here
        // and TearDown writes them back.
        font_.assign(pal_square_fontdata8x12, pal_square_fontdata8x12 + FONT_BYTES);
    }
    void TearDown() override {
        // The saved glyphs go back before FontReplaced runs, so the call finds the original font
        // in place.
        std::copy(font_.begin(), font_.end(), pal_square_fontdata8x12);
        FontReplaced();
    }
    // Counts changed pixels over the whole buffer, hidden rows included. A pixel drawn twice
    // counts once, and one character cell is 8 * 12 = 96.
    static int Written() {
        int n = 0;
        for (uint8_t b : Display_Buffer) n += b != FILL;
        return n;
    }
    // True when only pixels inside the rectangle changed.
    static bool OnlyInside(int x0, int y0, int x1, int y1) {
        for (int y = 0; y < SCREEN_ROWS; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                // Both corners belong to the rectangle: the cell at column 3, row 2 is x 24 to 31
                // and y 24 to 35.
                bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                if (!inside && Display_Buffer[y * SCREEN_W + x] != FILL) return false;
            }
        return true;
    }
    // Copies the 96 pixels of a cell, top row first and left to right, so two cells can be
    // compared wherever they stand. The column must be 0 to 39 and the row 0 to 19, as the index
    // is not checked.
    static std::vector<uint8_t> Cell(int col, int row) {
        std::vector<uint8_t> px;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 8; x++) px.push_back(Display_Buffer[(row * 12 + y) * SCREEN_W + col * 8 + x]);
        return px;
    }
    static bool CellAll(int col, int row, uint8_t c) {
        for (uint8_t b : Cell(col, row))
            if (b != c) return false;
        return true;
    }
    std::vector<uint8_t> font_;
};

TEST_F(MenuText, TheFontHasADistinctGlyphForEveryCharacter) {
    // The screens are read back through the font; that needs the 64
    // characters to differ, and the blank to be blank.
    for (int a = 0; a < 64; a++)
        for (int b = a + 1; b < 64; b++)
            EXPECT_NE(memcmp(pal_square_fontdata8x12 + a * 12, pal_square_fontdata8x12 + b * 12, 12), 0)
                << "glyphs " << a << " and " << b;
    // The blank is glyph 32, at byte 384, with 12 bytes to a glyph.
    for (int i = 0; i < 12; i++) EXPECT_EQ(pal_square_fontdata8x12[32 * 12 + i], 0);
}

TEST_F(MenuText, ClearFillsTheVisibleRowsOnly) {
    ClearMenuScreen();
    for (int i = 0; i < SCREEN_W * SCREEN_SHOWN_ROWS; i++) ASSERT_EQ(Display_Buffer[i], MENU_DARK_GREEN) << i;
    // The rows below the shown ones are part of the buffer but must keep the fill colour.
    for (int i = SCREEN_W * SCREEN_SHOWN_ROWS; i < SCREEN_W * SCREEN_ROWS; i++)
        ASSERT_EQ(Display_Buffer[i], FILL);
}

TEST_F(MenuText, ACharacterReplacesItsWholeCellFromTheFont) {
    DrawChar(3, 2, 1, MENU_GREEN, MENU_DARK_GREEN);  // "A"
    // A count of 96 shows that background pixels are written as well as strokes, so old contents
    // cannot show through.
    EXPECT_EQ(Written(), 96);
    EXPECT_TRUE(OnlyInside(24, 24, 31, 35));
    for (int py = 0; py < 12; py++)
        for (int px = 0; px < 8; px++) {
            // Glyph 1 starts at byte 12, with one byte per pixel row. Bit 7 is the leftmost pixel:
            // px 0 tests 0x80 and px 7 tests 0x01.
            bool set = pal_square_fontdata8x12[12 + py] & (0x80 >> px);
            EXPECT_EQ(Display_Buffer[(24 + py) * SCREEN_W + 24 + px], set ? MENU_GREEN : MENU_DARK_GREEN);
        }
    EXPECT_EQ(ReadCell(Display_Buffer, 3, 2).ch, 'A');
    EXPECT_FALSE(ReadCell(Display_Buffer, 3, 2).lit);
}

TEST_F(MenuText, SwappedColoursDrawTheSameStrokesInverted) {
    DrawChar(0, 0, 19, MENU_GREEN, MENU_DARK_GREEN);
    DrawChar(1, 0, 19, MENU_DARK_GREEN, MENU_GREEN);
    std::vector<uint8_t> plain = Cell(0, 0), lit = Cell(1, 0);
    // Each pixel must take the opposite colour, so a lit cell keeps the same shape and can still
    // be read back.
    for (size_t i = 0; i < plain.size(); i++)
        EXPECT_EQ(lit[i], plain[i] == MENU_GREEN ? MENU_DARK_GREEN : MENU_GREEN);
    EXPECT_EQ(ReadCell(Display_Buffer, 1, 0).ch, 'S');
    EXPECT_TRUE(ReadCell(Display_Buffer, 1, 0).lit);
}

TEST_F(MenuText, AnEmptyStringDrawsNothing) {
    DrawString(5, 5, "", MENU_GREEN, MENU_DARK_GREEN);
    EXPECT_EQ(Written(), 0);
}

TEST_F(MenuText, LowerCaseDrawsAsUpperCase) {
    DrawString(0, 0, "hello, world {|}~ [\\]^_", MENU_GREEN, MENU_DARK_GREEN);
    DrawString(0, 1, "HELLO, WORLD {|}~ [\\]^_", MENU_GREEN, MENU_DARK_GREEN);
    for (int col = 0; col < 23; col++) EXPECT_EQ(Cell(col, 0), Cell(col, 1)) << col;
    // The text check stops after 12 characters because the braces further on fold onto glyphs 59
    // to 62.
    EXPECT_EQ(Trimmed(ScreenRow(Display_Buffer, 1)).substr(0, 12), "HELLO, WORLD");
}

// Codes up to 64 are their own glyph number and higher ones lose 64: 'Z' is 90 and gives 26, '{'
// is 123 and gives 59. '@' is exactly 64, so it stays 64.
TEST_F(MenuText, CodesFoldOntoTheGlyphsOfTheFont) {
    struct Case {
        char ch;
        int glyph;
    } cases[] = {{'A', 1},     {'Z', 26},   {'[', 27},    {'_', 31}, {' ', 32}, {'0', 48},
                 {'?', 63},    {'`', 32},   {'{', 59},    {'|', 60}, {'}', 61}, {'~', 62},
                 {'\x7F', 63}, {'\x01', 1}, {'\x1F', 31}, {'@', 64}};
    for (const Case &c : cases) {
        char text[2] = {c.ch, 0};
        DrawString(0, 0, text, MENU_GREEN, MENU_DARK_GREEN);
        // The expected glyph is drawn by number in the next cell, so the two paths are compared
        // pixel by pixel.
        DrawChar(1, 0, (uint8_t)c.glyph, MENU_GREEN, MENU_DARK_GREEN);
        EXPECT_EQ(Cell(0, 0), Cell(1, 0)) << "character " << (int)(uint8_t)c.ch;
    }
}

TEST_F(MenuText, TheAtSignIsABlankCell) {
    DrawString(2, 2, "@", MENU_GREEN, MENU_DARK_GREEN);
    EXPECT_TRUE(CellAll(2, 2, MENU_DARK_GREEN));
}

TEST_F(MenuText, BytesAboveTheFontDrawBlankCells) {
    // Glyph numbers 80-255 lie past the font's 960 bytes; UTF-8 names bring
    // such bytes to DrawString. (A build with the address sanitizer catches
    // any read past the font here.)
    for (int b = 0x80; b <= 0xFF; b++) {
        // The 'B' after the odd byte shows that the string goes on and that the byte takes up
        // exactly one column.
        char text[4] = {'A', (char)b, 'B', 0};
        DrawString(0, 0, text, MENU_DARK_GREEN, MENU_GREEN);
        EXPECT_TRUE(CellAll(1, 0, MENU_GREEN)) << b;
        EXPECT_EQ(ReadCell(Display_Buffer, 2, 0).ch, 'B');
    }
    for (int g = 80; g <= 255; g++) {
        DrawChar(4, 4, (uint8_t)g, MENU_GREEN, MENU_DARK_GREEN);
        EXPECT_TRUE(CellAll(4, 4, MENU_DARK_GREEN)) << g;
    }
    // The block graphics up to glyph 79 still draw.
    DrawChar(5, 5, 79, MENU_GREEN, MENU_DARK_GREEN);
    // Glyph 79 is the last in the font, bytes 948 to 959, and fills its cell with the foreground
    // colour.
    EXPECT_EQ(Cell(5, 5), std::vector<uint8_t>(96, (uint8_t)MENU_GREEN));
}

TEST_F(MenuText, ACharacterAtColumn39FillsTheRightEdgeOnly) {
    DrawString(39, 0, "X", MENU_GREEN, MENU_DARK_GREEN);
    EXPECT_EQ(Written(), 96);
    EXPECT_TRUE(OnlyInside(312, 0, 319, 11));
}

TEST_F(MenuText, TextPastColumn39IsCutAtTheEdgeOfItsRow) {
    DrawString(36, 4, "ABCDEFGH", MENU_GREEN, MENU_DARK_GREEN);
    EXPECT_EQ(Written(), 4 * 96);
    // Column 36 starts at x 288, so four characters fit and the other four are dropped, not
    // wrapped onto row 5.
    EXPECT_TRUE(OnlyInside(288, 48, 319, 59));
    EXPECT_EQ(ScreenRow(Display_Buffer, 4).substr(36), "ABCD");

    // A string far longer than the row.
    memset(Display_Buffer, FILL, sizeof Display_Buffer);
    std::string longText(300, 'W');
    DrawString(0, 19, longText.c_str(), MENU_GREEN, MENU_DARK_GREEN);
    // Only 40 of the 300 characters may be drawn, giving 3840 pixels on the last text row, y 228
    // to 239.
    EXPECT_EQ(Written(), 40 * 96);
    EXPECT_TRUE(OnlyInside(0, 228, 319, 239));
}

TEST_F(MenuText, CellsOutsideTheGridAreDropped) {
    DrawChar(40, 0, 1, MENU_GREEN, MENU_DARK_GREEN);
    DrawChar(0, 20, 1, MENU_GREEN, MENU_DARK_GREEN);
    DrawChar(-1, 0, 1, MENU_GREEN, MENU_DARK_GREEN);
    DrawChar(0, -1, 1, MENU_GREEN, MENU_DARK_GREEN);
    DrawString(0, 25, "ABC", MENU_GREEN, MENU_DARK_GREEN);
    // In the flat buffer, x 320 on row 0 is the same byte as x 0 on row 1, so x needs its own
    // limit besides the buffer size.
    putpixel(320, 0, 0);
    putpixel(0, 243, 0);
    putpixel(-1, 5, 0);
    EXPECT_EQ(Written(), 0);
    // A string that starts left of the screen shows its part inside.
    DrawString(-2, 0, "ABCD", MENU_GREEN, MENU_DARK_GREEN);
    // 'A' and 'B' fall on columns -2 and -1. They are skipped but still advance the column, so 'C'
    // lands on column 0.
    EXPECT_EQ(ScreenRow(Display_Buffer, 0).substr(0, 2), "CD");
    EXPECT_EQ(Written(), 2 * 96);
}

TEST_F(MenuText, PutpixelStoresTheLowByte) {
    // 0x109 is 265, and its low byte is 9.
    putpixel(10, 20, 0x109);
    EXPECT_EQ(Display_Buffer[20 * SCREEN_W + 10], 9);
    // The last pixel of the buffer, at x 319 and y 242, must still be accepted.
    putpixel(319, 242, 3);
    EXPECT_EQ(Display_Buffer[SCREEN_W * SCREEN_ROWS - 1], 3);
    EXPECT_EQ(Written(), 2);
}

TEST_F(MenuText, ALoadedFontChangesTheLettering) {
    // 0xF0 sets the four left pixels of each row. The new glyph must show at the next draw with no
    // other call in between.
    for (int i = 0; i < 12; i++) pal_square_fontdata8x12[12 + i] = 0xF0;  // "A" becomes a half block
    DrawString(0, 0, "a", MENU_GREEN, MENU_DARK_GREEN);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(Display_Buffer[y * SCREEN_W + x], x < 4 ? MENU_GREEN : MENU_DARK_GREEN);
}

}  // namespace
