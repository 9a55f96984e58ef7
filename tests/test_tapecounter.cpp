// test_tapecounter.cpp - the window's tape counter: drawn over the border of
// the converted picture while a tape runs, and only then; the picture is
// presented again when it moves on.
#include <string>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "support.h"

namespace {

class TapeCounter : public ::testing::Test {
protected:
    void SetUp() override {
        FreshMachine(false);
        REGS.IPeriod = 71590;
        std::vector<uint8_t> samples(22050 * 2, 140);
        WriteFile(dir.file("t.wav"), WavImage(samples));
    }
    void TearDown() override { StopTape(); }
    // The counter over a picture of one colour; the pixels it changed, the
    // lettering's as negative numbers.
    std::vector<int> Drawn(uint32_t *ink) {
        std::vector<uint32_t> pixels(SCREEN_W * SCREEN_SHOWN_ROWS, 0xFF00FF00u);
        osd_DrawTapeCounter(pixels.data());
        std::vector<int> changed;
        for (int i = 0; i < (int)pixels.size(); i++)
            if (pixels[i] != 0xFF00FF00u) {
                changed.push_back(pixels[i] == 0xFF000000u ? i : -i);
                if (pixels[i] != 0xFF000000u) *ink = pixels[i];
            }
        return changed;
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(TapeCounter, ShownOverTheBottomBorderWhileATapeRuns) {
    uint32_t ink = 0;
    EXPECT_TRUE(Drawn(&ink).empty()) << "no tape, no counter";
    MapTape(dir.file("t.wav").c_str());
    ASSERT_EQ(PlayTape(), TAPE_STARTED);
    const std::vector<int> playing = Drawn(&ink);
    ASSERT_FALSE(playing.empty());
    EXPECT_EQ(ink, 0xFFFFFFFFu);
    constexpr int FIRST_BORDER_ROW = 25 + 192;  // below the picture
    for (int i : playing) ASSERT_GE(abs(i) / SCREEN_W, FIRST_BORDER_ROW) << "over the picture at " << i;
    // A second on, the digits change; the box stays where it is.
    for (int i = 0; i < 22050; i++) TapeStep();
    EXPECT_NEAR(TapeSeconds(), 1.0, 0.001);
    const std::vector<int> later = Drawn(&ink);
    EXPECT_NE(later, playing);
    EXPECT_EQ(later.size(), playing.size());
    StopTape();
    EXPECT_TRUE(Drawn(&ink).empty());

    MapTape(dir.file("rec.wav").c_str());
    RecordTape();
    ASSERT_FALSE(Drawn(&ink).empty());
    EXPECT_EQ(ink, 0xFFFF0000u) << "a recording in red";
}

// The frame driver presents the picture each time the counter would change.
TEST_F(TapeCounter, MovesOnOncePerSecondAndAtStartAndStop) {
    TapeCounterMoved();
    EXPECT_FALSE(TapeCounterMoved());
    MapTape(dir.file("t.wav").c_str());
    ASSERT_EQ(PlayTape(), TAPE_STARTED);
    EXPECT_TRUE(TapeCounterMoved());
    EXPECT_FALSE(TapeCounterMoved());
    int moved = 0;
    for (int i = 0; i < 22050 * 2 - 10; i++) {
        TapeStep();
        moved += TapeCounterMoved();
    }
    EXPECT_EQ(moved, 1);
    StopTape();
    EXPECT_TRUE(TapeCounterMoved());
    EXPECT_FALSE(TapeCounterMoved());
}

// tulo-headless's screenshots are the bare picture, tape or no tape.
TEST_F(TapeCounter, RunnerScreenshotsStayBare) {
    if (!FileExists(TULO_HEADLESS)) GTEST_SKIP() << "tulo-headless not built: " << TULO_HEADLESS;
    REQUIRE_SHARED("roms/vzrom.v20");
    const std::string run = std::string(TULO_HEADLESS) + " --rom " + SharedFile("roms/vzrom.v20") + " --no-dos";
    std::string out;
    ASSERT_EQ(RunCommand(run + " -c " + dir.file("t.wav") + " --press F1@20 --frames 60 --screenshot " +
                             dir.file("a.png"), &out, true), 0) << out;
    ASSERT_EQ(RunCommand(run + " --frames 60 --screenshot " + dir.file("b.png"), &out, true), 0) << out;
    EXPECT_EQ(ReadFile(dir.file("a.png")), ReadFile(dir.file("b.png")));
}
