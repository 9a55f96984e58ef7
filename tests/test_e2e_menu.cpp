// test_e2e_menu.cpp - the menu of the real program in a real window: tulo
// under an Xvfb of the test's own, driven with xdotool, its screen read back
// from screenshots through the font.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/vz.h"
#include "support.h"
#include "support_x11.h"

namespace {

// The VZ text screen in the 320 x 240 picture: 32 x 16 cells from (32, 25).
constexpr int VZ_TEXT_X = 32, VZ_TEXT_Y = 25;
constexpr uint8_t MENU_BACKGROUND = 9;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class E2EMenu : public ::testing::Test {
   protected:
    void SetUp() override {
        for (const char *p : {"Xvfb", "xdotool", "import"})
            if (!HaveProgram(p)) GTEST_SKIP() << p << " is not installed: the end-to-end menu tests need it";
        REQUIRE_SHARED("roms/vzrom.v20");
        REQUIRE_SHARED("software/programs/test_ioports.vz");
        if (!FileExists(TULO_EXE)) GTEST_SKIP() << "tulo is not built: " << TULO_EXE;
        dir_ = std::make_unique<ScratchDir>();
        WriteFile(dir_->file("vzrom.v20"), ReadFile(SharedFile("roms/vzrom.v20")));
        WriteFile(dir_->file("GAME.VZ"), ReadFile(SharedFile("software/programs/test_ioports.vz")));
        x_ = std::make_unique<XServer>();
        if (!x_->ok()) GTEST_SKIP() << "no X server: " << x_->why();
        out_ = dir_->path() + ".out";
        tulo_ = std::make_unique<Child>(
            std::vector<std::string>{TULO_EXE},
            std::vector<std::string>{"DISPLAY=" + x_->display(), "SDL_AUDIODRIVER=dummy"}, dir_->path(),
            out_);
        ASSERT_TRUE(tulo_->started());
        window_ = WaitForWindow(*x_, "TULO", 15000);
        ASSERT_NE(window_, 0u) << "no window titled TULO appeared";
        // Keys go to the window under the pointer: there is no window manager.
        x_->Run("xdotool mousemove --window " + std::to_string(window_) + " 100 100");
        ASSERT_TRUE(WaitFor([&] { return VzRow(3) == "READY"; }, 20000)) << "the ROM did not come up";
    }

    void TearDown() override {
        tulo_.reset();
        x_.reset();
        if (!out_.empty()) std::remove(out_.c_str());
        dir_.reset();
    }

    // The window's 320 x 240 picture, as palette indices.
    std::vector<uint8_t> Picture() {
        Shot shot;
        WindowGeometry g;
        if (!TakeShot(*x_, &shot) || !GetWindowGeometry(*x_, window_, &g)) return {};
        return PictureFromShot(shot, g);
    }

    // Row r of the menu's 40 x 20 grid, or of the VZ's 32 x 16 text screen,
    // trailing blanks dropped.
    std::string MenuRow(int r) { return Row(Picture(), 0, 0, 40, 20, MENU_BACKGROUND, r); }
    std::string VzRow(int r) {
        std::vector<uint8_t> pic = Picture();
        if (pic.empty()) return "";
        return Row(pic, VZ_TEXT_X, VZ_TEXT_Y, 32, 16, pic[VZ_TEXT_Y * SCREEN_W + VZ_TEXT_X], r);
    }
    static std::string Row(const std::vector<uint8_t> &pic, int x0, int y0, int cols, int rows, uint8_t bg,
                           int r) {
        if (pic.empty()) return "";
        std::string s = ReadCells(pic, x0, y0, cols, rows, bg)[(size_t)r];
        size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
    bool MenuCellLit(const std::vector<uint8_t> &pic, int col, int row) {
        return pic[(row * 12) * SCREEN_W + col * 8] == 0;  // a bar cell's corner is green
    }

    // Polls every 100 ms until cond holds or ms have passed.
    static bool WaitFor(const std::function<bool()> &cond, int ms) {
        for (int waited = 0; waited <= ms; waited += 100) {
            if (cond()) return true;
            Pause(100);
        }
        return false;
    }

    // A press long enough to be seen by one keyboard scan of the frame loop
    // and by one pass of the menu, then the release.
    void Press(const std::string &key, int times = 1) {
        for (int i = 0; i < times; i++) {
            x_->Run("xdotool keydown " + key);
            Pause(120);
            x_->Run("xdotool keyup " + key);
            Pause(120);
        }
    }

    // TAB, then the main menu with "FILE" highlighted on row 3.
    void OpenMenu() {
        Press("Tab");
        ASSERT_TRUE(WaitFor([&] { return MenuRow(3) == "             FILE"; }, 5000))
            << "the menu did not open";
        std::vector<uint8_t> pic = Picture();
        EXPECT_TRUE(MenuCellLit(pic, 10, 3));
        EXPECT_FALSE(MenuCellLit(pic, 10, 4));
        EXPECT_EQ(Row(pic, 0, 0, 40, 20, MENU_BACKGROUND, 8), "             QUIT");
    }

    std::unique_ptr<ScratchDir> dir_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<Child> tulo_;
    std::string out_;
    unsigned long window_ = 0;
};

TEST_F(E2EMenu, LoadVzFromTheMenuLoadsAndStartsTheProgram) {
    OpenMenu();
    Press("Return");  // FILE
    ASSERT_TRUE(WaitFor([&] { return MenuRow(3) == "             LOAD VZ"; }, 5000));
    Press("Return");  // LOAD VZ
    // The selector lists the directory: directories first, then the files in
    // byte order. The Return that chose "LOAD VZ" may still be down when it
    // opens and take "." once, so the path is "." or "./.".
    ASSERT_TRUE(WaitFor([&] { return MenuRow(0) == "                LOAD VZ"; }, 5000));
    std::vector<uint8_t> pic = Picture();
    auto at = [&](int r) { return Row(pic, 0, 0, 40, 20, MENU_BACKGROUND, r); };
    EXPECT_EQ(at(3), ".                             <DIR>");
    EXPECT_EQ(at(4), "..                            <DIR>");
    EXPECT_EQ(at(5), "GAME.VZ");
    EXPECT_EQ(at(6), "TULO.CFG");
    EXPECT_EQ(at(7), "VZROM.V20");
    EXPECT_TRUE(at(19) == "." || at(19) == "./.") << at(19);

    Press("Down", 2);
    ASSERT_TRUE(WaitFor([&] { return MenuCellLit(Picture(), 0, 5); }, 5000)) << "GAME.VZ is not highlighted";
    Press("Return");
    // The menu closes and the program runs: it prints its title.
    EXPECT_TRUE(WaitFor([&] { return VzRow(11) == "TEST ALL IO PORTS R/W:"; }, 10000))
        << "the program did not start; row 11 reads '" << VzRow(11) << "'";
    EXPECT_EQ(VzRow(3), "");  // the READY screen is gone

    // Closing the window ends the program normally.
    ASSERT_TRUE(SendDeleteWindow(*x_, window_));
    EXPECT_EQ(tulo_->Wait(10000), 0);
}

TEST_F(E2EMenu, DisplayConfigShowsTheSettings) {
    OpenMenu();
    Press("Down");
    Press("Return");  // OPTIONS
    ASSERT_TRUE(WaitFor([&] { return MenuRow(16) == "             SAVE CONFIG"; }, 5000));
    Press("Down", 12);
    ASSERT_TRUE(WaitFor([&] { return MenuCellLit(Picture(), 10, 15); }, 5000))
        << "DISPLAY CONFIG is not highlighted";
    Press("Return");
    ASSERT_TRUE(WaitFor([&] { return MenuRow(0) == "                CONFIG"; }, 5000));

    // The settings file was created at start-up with the defaults.
    std::vector<uint8_t> pic = Picture();
    auto at = [&](int r) { return Row(pic, 0, 0, 40, 20, MENU_BACKGROUND, r); };
    EXPECT_EQ(at(3), "     MODEL        :      VZ200");
    EXPECT_EQ(at(4), "     MEMORY       :      34K");
    EXPECT_EQ(at(5), "     6847 EFFECTS :      OFF");
    EXPECT_EQ(at(6), "     FRAME RATE   :      NORMAL");
    EXPECT_EQ(at(7), "     CASSETTE AUDIO :    ON");
    EXPECT_EQ(at(8), "     DISK AUDIO :        ON");
    EXPECT_EQ(at(9), "     EXTENDED GFX :      AUSTRALIAN");
    EXPECT_EQ(at(10), "     JOYSTICKS    :      ENABLED");
    EXPECT_EQ(at(11), "");

    // Escape goes back to the main menu, which stays open.
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return MenuRow(3) == "             FILE"; }, 5000));
    Pause(300);
    EXPECT_EQ(MenuRow(8), "             QUIT");
    // A second Escape closes it and the machine runs on at its prompt.
    Press("Escape");
    EXPECT_TRUE(WaitFor([&] { return VzRow(3) == "READY"; }, 5000));
    EXPECT_TRUE(tulo_->running());
}

TEST_F(E2EMenu, ClosingTheWindowWhileTheMenuIsOpenEndsTheProgram) {
    OpenMenu();
    Press("Down", 3);
    Press("Return");  // HELP
    Press("Return");  // ABOUT
    ASSERT_TRUE(WaitFor([&] { return MenuRow(0) == "                ABOUT"; }, 5000));
    EXPECT_EQ(MenuRow(1), "              *** TULO ***");
    ASSERT_TRUE(SendDeleteWindow(*x_, window_));
    EXPECT_EQ(tulo_->Wait(10000), 0);
}

}  // namespace
