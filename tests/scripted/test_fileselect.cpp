// test_fileselect.cpp - the file selector and the file actions, over real
// directories in a scratch directory, driven by scripted key presses.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "menu_testing.h"

namespace {

constexpr int ESC = OSD_KEY_ESCAPE, DOWN = OSD_KEY_DOWN, UP = OSD_KEY_UP, RET = OSD_KEY_RETURN;

// The selector's key guard lives across uses. Every test starts with a pass
// of no keys, which wipes it, unless it tests what a held key does.
class Selector : public MenuTest {
   protected:
    // Runs the selector over the script, with arrays of the given sizes
    // pre-filled with '#', so that what it writes can be seen.
    bool Select(const Script &s, size_t pathSize = 256, size_t nameSize = 32) {
        path_.assign(pathSize, '#');
        name_.assign(nameSize, '#');
        Play(s);
        return SelectFileInto(path_.data(), pathSize, name_.data(), nameSize, "LOAD VZ");
    }
    std::string Path() const { return path_.data(); }
    std::string Name() const { return name_.data(); }
    bool Untouched() const {
        return std::all_of(path_.begin(), path_.end(), [](char c) { return c == '#'; }) &&
               std::all_of(name_.begin(), name_.end(), [](char c) { return c == '#'; });
    }
    // The list's rows 3-18 as shown, trailing blanks dropped.
    static std::vector<std::string> Listed(const uint8_t *buf) {
        std::vector<std::string> rows;
        for (int row = 3; row <= 18; row++) rows.push_back(Trimmed(ScreenRow(buf, row)));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    static std::string Row(const uint8_t *buf, int row) { return Trimmed(ScreenRow(buf, row)); }
    // The highlighted line: the one whose first cell is lit.
    static int LitLine(const uint8_t *buf) {
        int found = -1;
        for (int row = 3; row <= 18; row++)
            if (ReadCell(buf, 0, row).lit) found = found == -1 ? row : -2;
        return found;
    }
    std::vector<char> path_, name_;
};

void Touch(const std::string &name) { WriteFile(name, "x"); }

// A directory's line of the list: its name, and "<DIR>" at column 30.
std::string DirRow(const std::string &name) { return name + std::string(30 - name.size(), ' ') + "<DIR>"; }

// A .VZ machine-code program of four bytes at 0x9000.
void WriteProgram(const std::string &name) {
    const uint8_t vz[28] = {'V', 'Z', 'F', '0', 'T', 'E', 'S', 'T',  0,    0,    0,    0,    0,    0,
                            0,   0,   0,   0,   0,   0,   0,   0xF1, 0x00, 0x90, 0x3E, 0x42, 0x18, 0xFE};
    WriteFile(name, std::string((const char *)vz, sizeof vz));
}

// ---------------------------------------------------------------- the screen

TEST_F(Selector, ShowsTitlePathAndEntriesDirectoriesMarked) {
    ScratchDir dir;
    Touch("A.VZ");
    Script s;
    s.Idle().Hold({ESC});
    EXPECT_FALSE(Select(s));
    const uint8_t *first = ScreenOfStep(0);
    EXPECT_EQ(ScreenRow(first, 0), "                LOAD VZ                 ");
    EXPECT_EQ(LitRow(first, 0), std::string(40, '#'));
    EXPECT_EQ(ScreenRow(first, 19), ".                                       ");
    EXPECT_EQ(LitRow(first, 19), std::string(40, '#'));
    EXPECT_EQ(Row(first, 1), "");
    EXPECT_EQ(Row(first, 2), "");
    EXPECT_EQ(Listed(first), (std::vector<std::string>{
                                 DirRow("."),
                                 DirRow(".."),
                                 "A.VZ",
                             }));
    // The highlight is a bar of 20 cells; "<DIR>" stays plain on it.
    EXPECT_EQ(LitRow(first, 3), "####################....................");
    EXPECT_EQ(LitRow(first, 4), std::string(40, '.'));
    // Escape leaves an empty screen behind.
    EXPECT_TRUE(ScreenBlank(LastScreen()));
}

TEST_F(Selector, SortsDirectoriesFirstThenByteOrder) {
    ScratchDir dir;
    Touch("a");
    Touch("B");
    Touch("A");
    Touch(".hidden");
    std::filesystem::create_directory("z");
    Script s;
    s.Idle().Hold({ESC});
    Select(s);
    // "a" shows in upper case, after "B".
    EXPECT_EQ(Listed(ScreenOfStep(0)), (std::vector<std::string>{
                                           DirRow("."),
                                           DirRow(".."),
                                           DirRow("Z"),
                                           ".HIDDEN",
                                           "A",
                                           "B",
                                           "A",
                                       }));
}

TEST_F(Selector, NamesShowInUpperCaseButKeepTheirCase) {
    ScratchDir dir;
    Touch("game.vz");
    Script s;
    s.Idle().Tap(DOWN, 2).Hold({RET});
    ASSERT_TRUE(Select(s));
    EXPECT_EQ(Row(ScreenOfStep(0), 5), "GAME.VZ");
    EXPECT_EQ(Path(), ".");
    EXPECT_EQ(Name(), "game.vz");
}

// ---------------------------------------------------------------- moving and scrolling

TEST_F(Selector, ScrollsAListOfTwentyEntries) {
    ScratchDir dir;
    for (int i = 0; i < 18; i++) {  // with "." and "..": 20 entries
        char name[8];
        snprintf(name, sizeof name, "F%d", 10 + i);
        Touch(name);
    }
    Script s;
    s.Idle().Tap(DOWN, 15);  // steps 1-30
    s.Tap(DOWN);             // 31-32
    s.Tap(DOWN, 3);          // 33-38
    s.Tap(DOWN);             // 39-40: at the last entry already
    s.Tap(UP, 15);           // 41-70
    s.Tap(UP);               // 71-72: scrolls back by one
    s.Tap(UP, 3);            // 73-78: to entry 0
    s.Tap(UP);               // 79-80: nothing
    s.Hold({ESC});
    EXPECT_FALSE(Select(s));

    const uint8_t *b = ShownAfter(29);  // fifteenth Down
    EXPECT_EQ(LitLine(b), 18);
    EXPECT_EQ(Row(b, 18), "F23");
    EXPECT_EQ(Row(b, 3), DirRow("."));

    b = ShownAfter(31);  // sixteenth: the list moves up under the highlight
    EXPECT_EQ(LitLine(b), 18);
    EXPECT_EQ(Row(b, 3), DirRow(".."));
    EXPECT_EQ(Row(b, 18), "F24");

    b = ShownAfter(37);  // entry 19 on row 18, offset 4
    EXPECT_EQ(LitLine(b), 18);
    EXPECT_EQ(Row(b, 18), "F27");
    EXPECT_EQ(Row(b, 3), "F12");
    EXPECT_EQ(Listed(b).size(), 16u);

    b = ShownAfter(39);  // Down stops at the last entry
    EXPECT_EQ(LitLine(b), 18);
    EXPECT_EQ(Row(b, 18), "F27");

    b = ShownAfter(69);  // fifteen Ups bring the highlight to the top line
    EXPECT_EQ(LitLine(b), 3);
    EXPECT_EQ(Row(b, 3), "F12");

    b = ShownAfter(71);  // Up on the top line scrolls back one entry
    EXPECT_EQ(LitLine(b), 3);
    EXPECT_EQ(Row(b, 3), "F11");
    EXPECT_EQ(Row(b, 18), "F26");

    b = ShownAfter(77);
    EXPECT_EQ(Row(b, 3), DirRow("."));
    EXPECT_EQ(LitLine(b), 3);
    b = ShownAfter(79);  // Up at entry 0 does nothing
    EXPECT_EQ(Row(b, 3), DirRow("."));
    EXPECT_EQ(LitLine(b), 3);
}

TEST_F(Selector, HoldingDownMovesOnce) {
    ScratchDir dir;
    Touch("A");
    Touch("B");
    Script s;
    s.Idle().Hold({DOWN}, 5).Idle().Hold({ESC});
    Select(s);
    EXPECT_EQ(LitLine(ShownAfter(5)), 4);
}

// ---------------------------------------------------------------- choosing

TEST_F(Selector, ChoosingAFileHandsBackTheListedPathAndItsName) {
    ScratchDir dir;
    Touch("A.VZ");
    Script s;
    s.Idle().Tap(DOWN, 2).Hold({RET});
    ASSERT_TRUE(Select(s));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Path(), ".");
    EXPECT_EQ(Name(), "A.VZ");
}

TEST_F(Selector, EnteringDotAppendsToThePathAndDotDotGoesUp) {
    ScratchDir dir;
    Touch("A.VZ");
    std::filesystem::create_directory("GAMES");
    Touch("GAMES/X.VZ");
    Script s;
    s.Idle().Tap(RET);           // "." lists the same directory again: steps 1-2
    s.Tap(DOWN, 2).Tap(RET);     // "GAMES": 3-8
    s.Tap(DOWN).Tap(RET);        // "..": 9-12
    s.Tap(DOWN, 3).Hold({RET});  // "A.VZ", after ".", ".." and "GAMES": 13-19
    ASSERT_TRUE(Select(s));

    const uint8_t *b = ShownAfter(1);
    EXPECT_EQ(Row(b, 19), "./.");
    EXPECT_EQ(Listed(b).size(), 4u);
    EXPECT_EQ(LitLine(b), 3);
    b = ShownAfter(7);
    EXPECT_EQ(Row(b, 19), "././GAMES");
    EXPECT_EQ(Listed(b), (std::vector<std::string>{
                             DirRow("."),
                             DirRow(".."),
                             "X.VZ",
                         }));
    // ".." goes up again: the last name comes off the path.
    b = ShownAfter(11);
    EXPECT_EQ(Row(b, 19), "./.");
    EXPECT_EQ(Path(), "./.");
    EXPECT_EQ(Name(), "A.VZ");
}

TEST_F(Selector, EscapeWritesNothing) {
    ScratchDir dir;
    Touch("A.VZ");
    Script s;
    s.Idle().Tap(DOWN, 2).Hold({ESC});
    EXPECT_FALSE(Select(s));
    EXPECT_TRUE(Untouched());
}

TEST_F(Selector, AnEntryTooLongForTheArraysCannotBeChosen) {
    ScratchDir dir;
    std::string longName(40, 'N');
    Touch(longName);
    Script s;
    s.Idle().Tap(DOWN, 2).Tap(RET).Hold({ESC});
    EXPECT_FALSE(Select(s, 256, 32));
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(Untouched());
    // It fits arrays of 41 bytes.
    Script again;
    again.Idle().Tap(DOWN, 2).Hold({RET});
    ASSERT_TRUE(Select(again, 256, 41));
    EXPECT_EQ(Name(), longName);
    // A path of two characters does not fit two bytes.
    Script path;
    path.Idle().Tap(RET).Tap(DOWN, 2).Tap(RET).Hold({ESC});
    EXPECT_FALSE(Select(path, 2, 64));
    EXPECT_TRUE(Untouched());
}

TEST_F(Selector, LongNamesStayInTheirRows) {
    ScratchDir dir;
    std::string longName = std::string(45, 'L') + ".VZ";
    Touch(longName);
    Touch("M");
    Script s;
    s.Idle().Hold({ESC});
    Select(s);
    const uint8_t *first = ScreenOfStep(0);
    EXPECT_EQ(ScreenRow(first, 5), std::string(40, 'L'));
    EXPECT_EQ(Row(first, 6), "M");  // nothing runs on into the next row
}

TEST_F(Selector, AVeryLongPathShowsItsEnd) {
    ScratchDir dir;
    const std::string deep = "DEEPDIRECTORYNAME";
    std::filesystem::create_directories(deep + "/" + deep + "/" + deep);
    Script s;
    s.Idle();
    for (int i = 0; i < 3; i++) s.Tap(DOWN, 2).Tap(RET);
    s.Hold({ESC});
    Select(s);
    std::string path = "./" + deep + "/" + deep + "/" + deep;
    ASSERT_GT(path.size(), 40u);
    const uint8_t *b = ScreenOfStep(StepsTaken() - 2);
    EXPECT_EQ(Row(b, 19), "..." + path.substr(path.size() - 37));
    // Two levels up it fits, and shows whole.
    EXPECT_EQ(Row(ShownAfter(StepsTaken() - 5), 19), "./" + deep + "/" + deep);
}

TEST_F(Selector, ADirectoryThatCannotBeListedShowsNothingUntilEscape) {
    ScratchDir dir;
    std::filesystem::create_directory("gone");
    Touch("A.VZ");
    Script s;
    s.Idle().Tap(DOWN, 2);
    s.Do([] { std::filesystem::remove("gone"); });  // it vanishes while it is listed
    s.Tap(RET).Tap(DOWN).Tap(RET).Tap(UP).Hold({ESC});
    EXPECT_FALSE(Select(s));
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(Untouched());
    const uint8_t *b = ShownAfter(5);
    EXPECT_TRUE(Listed(b).empty());
    EXPECT_EQ(Row(b, 19), "");
    EXPECT_EQ(LitRow(b, 19), std::string(40, '#'));  // the bar, empty
}

TEST_F(Selector, AReturnStillHeldActsOnTheFirstEntry) {
    ScratchDir dir;
    Touch("A.VZ");
    // A use that ended on Escape leaves the guard on Escape ...
    Script before;
    before.Idle().Hold({ESC});
    Select(before);
    // ... so a Return held from the menu item takes "." at once.
    Script s;
    s.Hold({RET}, 3).Idle().Hold({ESC});
    Select(s);
    EXPECT_EQ(Row(ShownAfter(0), 19), "./.");
    EXPECT_EQ(Row(ShownAfter(2), 19), "./.");  // once only
    // After a use that ended on Return, the held Return does nothing.
    Script chose;
    chose.Idle().Tap(DOWN, 2).Hold({RET});
    ASSERT_TRUE(Select(chose));
    Script held;
    held.Hold({RET}, 2).Hold({ESC});
    Select(held);
    EXPECT_EQ(Row(ShownAfter(0), 19), ".");
}

// ---------------------------------------------------------------- the file actions, from the menu

class FileActions : public Selector {};

// From the main menu: FILE, then the item at the given place of FILE_MENU.
Script OpenFileItem(int item) {
    Script s;
    s.Idle().Tap(RET).Tap(DOWN, item).Hold({RET}).Idle();
    return s;
}

TEST_F(FileActions, LoadVzLoadsTheChosenProgramAndCloses) {
    ScratchDir dir;
    WriteProgram("A.VZ");
    VZMEM[0x9000] = 0;
    Script s = OpenFileItem(0);
    // The Return that chose "LOAD VZ" is released before the selector's first
    // poll; then "A.VZ" is the third entry.
    s.Tap(DOWN, 2).Hold({RET});
    RunMenu(s);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_TRUE(RUNNING);
    EXPECT_EQ(REGS.PC.W, 0x9000);
    EXPECT_EQ(VZMEM[0x9000], 0x3E);
    EXPECT_EQ(VZMEM[0x9003], 0xFE);
}

TEST_F(FileActions, EscapeInLoadVzLoadsNothing) {
    ScratchDir dir;
    WriteProgram("A.VZ");
    uint16_t pc = REGS.PC.W;
    Script s = OpenFileItem(0);
    s.Tap(DOWN, 2).Hold({ESC});
    RunMenu(s);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_EQ(REGS.PC.W, pc);
    EXPECT_EQ(VZMEM[0x9000], 0);
}

TEST_F(FileActions, AProgramThatCannotBeReadLeavesTheMachineRunning) {
    ScratchDir dir;
    WriteProgram("A.VZ");
    Script s = OpenFileItem(0);
    s.Tap(DOWN, 2);
    s.Do([] { std::filesystem::remove("A.VZ"); });
    s.Hold({RET}).Idle().Tap(RET);  // the reason shows until Return
    RunMenu(s);  // the program would end here if the loader gave up on it
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_TRUE(RUNNING);
    EXPECT_EQ(VZMEM[0x9000], 0);
}

TEST_F(FileActions, TheCassetteGetsThePathJoinedWithASlash) {
    ScratchDir dir;
    WriteFile("A.WAV", WavImage({128, 128}));
    Script s;
    s.Idle().Tap(RET).Tap(DOWN, 2).Tap(RET).Hold({RET}).Idle();  // FILE, CASSETTE, LOAD
    s.Tap(DOWN, 2).Hold({RET});
    RunMenu(s);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_STREQ(wavTape, "./A.WAV");
}

// A file that is no tape the recorder can play is named with the
// cassette's own reason, and the tape mapped before stays.
TEST_F(FileActions, ACassetteThatCannotPlayIsRefusedWithItsReason) {
    ScratchDir dir;
    WriteFile("A.WAV", std::string("RIFF\x04\x00\x00\x00WAVE", 12));
    MapTape("old.wav");
    Script s;
    s.Idle().Tap(RET).Tap(DOWN, 2).Tap(RET).Hold({RET}).Idle();  // FILE, CASSETTE, LOAD
    s.Tap(DOWN, 2).Hold({RET}).Idle(2).Hold({ESC}).Idle();
    RunMenu(s);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_STREQ(wavTape, "old.wav");
    bool shown = false;
    for (const PresentedFrame &f : Presented())
        for (int row = 0; row < MENU_ROWS && f.menuBuffer; row++)
            shown |= ScreenRow(f.pixels.data(), row).find("A WAV FILE WITHOUT A FORMAT CHUNK") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(FileActions, ANameLongerThanThirtyOneCharactersCanBeChosen) {
    ScratchDir dir;
    std::string name = std::string(60, 'c') + ".wav";
    WriteFile(name, WavImage({128, 128}));
    Script s;
    s.Idle().Tap(RET).Tap(DOWN, 2).Tap(RET).Hold({RET}).Idle();
    s.Tap(DOWN, 2).Hold({RET});
    RunMenu(s);
    EXPECT_EQ(std::string(wavTape), "./" + name);
}

TEST_F(FileActions, LoadFontReplacesTheMenuLettering) {
    ScratchDir dir;
    std::vector<uint8_t> saved(pal_square_fontdata8x12, pal_square_fontdata8x12 + FONT_BYTES);
    WriteFile("FONT.BIN", std::string(FONT_BYTES, '\xFF'));
    Script s;
    s.Idle().Tap(RET).Tap(DOWN, 6).Hold({RET}).Idle();  // FILE, LOAD FONT
    s.Tap(DOWN, 2).Hold({RET});
    RunMenu(s);
    EXPECT_FALSE(MENUACTIVE);
    bool allSet = true;
    for (int i = 0; i < FONT_BYTES; i++) allSet &= pal_square_fontdata8x12[i] == 0xFF;
    std::copy(saved.begin(), saved.end(), pal_square_fontdata8x12);
    FontReplaced();
    EXPECT_TRUE(allSet);
}

TEST_F(FileActions, LoadRomAndCartridgeStoreTheImageOnce) {
    struct Case {
        const char *name;
        int item;
        int addr;
    } cases[] = {{"LOAD ROM", 4, 0x0000}, {"LOAD CARTRIDGE", 5, 0x4000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string image(c.addr == 0 ? 16384 : 3, '\x44');
        image[0] = '\x11', image[2] = '\x33';
        WriteFile("IMAGE.BIN", image);
        romLoadError = 0;  // a ROM is in place
        char romFile[512];
        memcpy(romFile, prefs.romFile, sizeof romFile);
        Script s;
        s.Idle().Tap(RET).Tap(DOWN, c.item).Hold({RET}).Idle();
        s.Tap(DOWN, 2).Hold({RET});
        RunMenu(s);
        EXPECT_FALSE(MENUACTIVE);
        EXPECT_EQ(VZMEM[c.addr], 0x11);
        EXPECT_EQ(VZMEM[c.addr + 2], 0x33);
        EXPECT_EQ(memcmp(romFile, prefs.romFile, sizeof romFile), 0);
        StopScript();
    }
}

// Without a system ROM, LOAD ROM makes the image the ROM of the run and
// resets the machine into it; an image of the wrong size is refused with the
// reason shown, and nothing changes.
TEST_F(FileActions, LoadRomWithoutARomResetsIntoIt) {
    ScratchDir dir;
    WriteFile("A.BIN", std::string(8192, '\x11'));
    WriteFile("B.BIN", std::string(16384, '\x22'));
    ASSERT_NE(romLoadError, 0);
    Script bad;
    bad.Idle().Tap(RET).Tap(DOWN, 4).Hold({RET}).Idle();  // FILE, LOAD ROM
    bad.Tap(DOWN, 2).Hold({RET}).Idle().Tap(RET);          // A.BIN, then Return on the reason
    RunMenu(bad);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_NE(romLoadError, 0);
    EXPECT_EQ(VZMEM[0], 0);
    bool told = false;
    for (const PresentedFrame &f : Presented())
        for (int row = 1; row < MENU_ROWS; row++)
            told |= Trimmed(ScreenRow(f.pixels.data(), row)) == " 8192 BYTES, NOT A SYSTEM ROM IMAGE (163";
    EXPECT_TRUE(told);

    REGS.PC.W = 0x1234;
    Script good;
    good.Idle().Tap(RET).Tap(DOWN, 4).Hold({RET}).Idle();
    good.Tap(DOWN, 3).Hold({RET});  // B.BIN
    RunMenu(good);
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_EQ(romLoadError, 0);
    EXPECT_STREQ(prefs.romFile, "./B.BIN");
    EXPECT_EQ(VZMEM[0x3FFF], 0x22);
    EXPECT_EQ(REGS.PC.W, 0x0000);  // reset
}

}  // namespace

// Each action's selector: the directories, then only the files it takes.
TEST_F(FileActions, EachSelectorListsDirectoriesThenTheFilesItsActionTakes) {
    ScratchDir dir;
    ASSERT_EQ(mkdir("SUB", 0755), 0);
    for (const char *f : {"A.VZ", "b.vz", "C.WAV", "D.CAS", "E.DSK", "F.TXT", "G.ROM", "vzrom.v20"}) WriteFile(f, "x");
    const std::vector<std::string> dirs = {DirRow("."), DirRow(".."), DirRow("SUB")};
    auto with = [&](std::vector<std::string> files) {
        std::vector<std::string> rows = dirs;
        rows.insert(rows.end(), files.begin(), files.end());
        return rows;
    };
    const struct {
        int item;  // in FILE_MENU, and in the submenu after it (-1: none)
        int subItem;
        std::vector<std::string> listed;
    } cases[] = {
        {0, -1, with({"A.VZ", "B.VZ"})},                                                  // LOAD VZ
        {1, 0, with({"E.DSK"})},                                                         // DISK, MOUNT
        {2, 0, with({"C.WAV", "D.CAS"})},                                                // CASSETTE, LOAD
        {4, -1, with({"A.VZ", "C.WAV", "D.CAS", "E.DSK", "F.TXT", "G.ROM", "B.VZ", "VZROM.V20"})},  // LOAD ROM
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        Script s;
        s.Idle().Tap(RET).Tap(DOWN, c.item).Tap(RET);
        if (c.subItem >= 0) s.Tap(DOWN, c.subItem).Hold({RET});
        s.Idle(2).Hold({ESC});
        RunMenu(s);
        EXPECT_FALSE(MENUACTIVE);
        const uint8_t *shown = ShownAfter(c.subItem >= 0 ? 6 + 2 * c.item + 2 * c.subItem : 5 + 2 * c.item);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Listed(shown), c.listed);
        StopScript();
    }
}
