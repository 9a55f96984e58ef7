// test_e2e_state.cpp - saved states in the window: F5 saves the quick state,
// F6 brings the machine back to it; the menu's SAVE STATE writes a numbered
// state and LOAD STATE loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "support_window.h"

namespace {

// The screen after "PRINT 50-8": the answer under the command, READY under it.
bool Answered(const ScreenRows &r) {
    const int cmd = RowStarting(r, "PRINT 50-8");
    return cmd >= 0 && RowStarts(r, cmd + 1, " 42 ") && RowStarts(r, cmd + 2, "READY");
}

// tulo in a window, with the system ROM, up to BASIC's READY.
#define START_TULO_AT_READY(t)                        \
    REQUIRE_SHARED("roms/vzrom.v20");                 \
    TuloWindow t;                                     \
    REQUIRE_TULO_WINDOW(t);                           \
    t.PutShared("vzrom.v20", "roms/vzrom.v20");       \
    ASSERT_EQ(t.Start(), "");                         \
    ASSERT_TRUE(t.WaitForVzText("READY")) << t.Shown()

}  // namespace

TEST(E2eState, QuickSaveAndLoadBringTheMachineBack) {
    START_TULO_AT_READY(t);
    t.Type("print 50-8\n");
    ASSERT_TRUE(t.WaitForVz(Answered)) << t.Shown();

    t.Press("F5");
    ASSERT_TRUE(t.WaitForFile("tulo-quick.sta")) << t.Said();
    // The file is renamed into place whole: once it is there it is done.
    EXPECT_TRUE(t.WaitForVz([&](const ScreenRows &) { return t.Said().find("state saved to") != std::string::npos; }))
        << t.Said();

    // CLS clears the screen; F6 puts the saved machine, its screen with it, back.
    t.Type("cls\n");
    ASSERT_TRUE(t.WaitForVz([](const ScreenRows &r) { return !Answered(r); })) << t.Shown();
    t.Press("F6");
    EXPECT_TRUE(t.WaitForVz(Answered)) << t.Shown();
    // And it runs on from there: BASIC takes the next line.
    t.Type("print 50-9\n");
    EXPECT_TRUE(t.WaitForVz([](const ScreenRows &r) {
        const int cmd = RowStarting(r, "PRINT 50-9");
        return cmd >= 0 && RowStarts(r, cmd + 1, " 41 ");
    })) << t.Shown();

    // FILE, SAVE STATE (the eighth item): a numbered state in the directory.
    t.Press("Tab");
    ASSERT_TRUE(t.WaitForMenuRow(3, "             FILE")) << t.Shown();
    t.Press("Return");
    t.Press("Down", 7);
    t.Press("Return");
    EXPECT_TRUE(t.WaitForFile("tulo-0001.sta")) << t.Shown();
    EXPECT_TRUE(t.WaitForVz([](const ScreenRows &r) { return RowStarting(r, "PRINT 50-9") >= 0; })) << t.Shown();

    ASSERT_TRUE(t.Close());
    EXPECT_EQ(t.WaitForExit(), 0) << t.Said();
}

// F7 stops the machine in the monitor: the registers, the listing from PC.
// S runs one instruction: PC moves on by its length, to the listing's next
// row. Escape lets the machine run on, and BASIC takes a line again.
TEST(E2eMonitor, StepMovesPcByTheInstructionsLength) {
    START_TULO_AT_READY(t);

    t.Press("F7");
    ASSERT_TRUE(t.WaitForMenu([](const ScreenRows &r) {
        return r.size() == 20 && r[0].find("MONITOR") != std::string::npos && RowStarts(r, 1, "PC=");
    })) << t.Shown();
    // An instruction that jumps does not end at the listing's next row: the
    // machine is stepped past it (the ROM's line input spins on a JR).
    auto jumps = [](const ScreenRows &r) {
        for (const char *op : {"JR", "JP", "CALL", "RET", "RST", "DJNZ"})
            if (r[4].compare(6, strlen(op), op) == 0) return true;
        return false;
    };
    for (int i = 0; i < 3 && jumps(t.last()); i++) {
        const std::string was = t.last()[1];
        t.Press("s");
        ASSERT_TRUE(t.WaitForMenu([&](const ScreenRows &r) { return r.size() == 20 && r[1] != was; })) << t.Shown();
    }
    const ScreenRows before = t.last();
    ASSERT_FALSE(jumps(before)) << Joined(before);
    const std::string pc = before[1].substr(3, 4);
    ASSERT_EQ(before[4].substr(1, 4), pc) << Joined(before);  // the listing starts at PC
    const std::string next = before[5].substr(1, 4);           // the instruction after it
    const unsigned length = std::stoul(next, nullptr, 16) - std::stoul(pc, nullptr, 16);
    EXPECT_GE(length, 1u);
    EXPECT_LE(length, 4u);

    t.Press("s");
    EXPECT_TRUE(t.WaitForMenuRow(1, "PC=" + next)) << "PC " << pc << " should move to " << next << "\n" << t.Shown();

    t.Press("Escape");
    t.Type("print 50-8\n");
    EXPECT_TRUE(t.WaitForVz(Answered)) << t.Shown();
    ASSERT_TRUE(t.Close());
    EXPECT_EQ(t.WaitForExit(), 0) << t.Said();
}
