// test_frameloop.cpp - the frame loop over the scripted host: the keyboard
// scan at the end of each frame, and the menu a frame asks for.
#include <cstring>

#include "menu_testing.h"

namespace {

constexpr int KEY_A = 4;  // the host scancode of A: VZ row 1, bit 4

class FrameLoop : public MenuTest {};

TEST_F(FrameLoop, TheKeyboardIsScannedAfterEachFrame) {
    Script s;
    s.Hold({KEY_A}).Idle();
    Play(s);
    memset(VZKBRD, 0, sizeof VZKBRD);
    // The scan at the end of the first frame finds A down: the CPU reads it
    // in row 1 through the keyboard port during the next frame.
    EXPECT_EQ(DoFrame(), FRAME_GO_ON);
    EXPECT_EQ(StepsTaken(), 1) << "one scan a frame";
    const uint8_t rowsWithA[8] = {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int row = 0; row < 8; row++) EXPECT_EQ(VZKBRD[row], rowsWithA[row]) << "row " << row;
    EXPECT_EQ(RdZ80(0x68FD) & 0x3F, 0x2F) << "row 1 selected by address bit 1 low";
    EXPECT_EQ(RdZ80(0x68FE) & 0x3F, 0x3F) << "row 0 has no key down";
    // The next scan finds it released.
    EXPECT_EQ(DoFrame(), FRAME_GO_ON);
    EXPECT_EQ(StepsTaken(), 2);
    for (int row = 0; row < 8; row++) EXPECT_EQ(VZKBRD[row], 0xFF) << "row " << row;
    EXPECT_EQ(RdZ80(0x68FD) & 0x3F, 0x3F);
    EXPECT_TRUE(ScriptDone());
}

TEST_F(FrameLoop, TabInAScanOpensTheMenuBeforeTheNextFrame) {
    Script s;
    s.Hold({OSD_KEY_TAB});                      // the frame's scan: TAB
    s.Idle(2).Hold({OSD_KEY_ESCAPE});           // the menu's polls: Escape closes it
    Play(s);
    RUNNING = true;
    EXPECT_TRUE(RunFrame());
    EXPECT_FALSE(MENUACTIVE);
    EXPECT_TRUE(RUNNING);
    EXPECT_TRUE(ScriptDone()) << StepsTaken() << " of " << s.steps.size() << " steps";
    // The menu was shown, and once it closed the emulated screen again.
    ASSERT_FALSE(Presented().empty());
    bool menuShown = false;
    for (const PresentedFrame &f : Presented()) menuShown = menuShown || f.menuBuffer;
    EXPECT_TRUE(menuShown);
    EXPECT_FALSE(Presented().back().menuBuffer);
}

}  // namespace
