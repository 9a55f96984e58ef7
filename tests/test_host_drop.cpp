// test_host_drop.cpp - files dropped on the window, as the host library hands
// them over: each kind opened as its own, anything else left alone.
#include <SDL.h>

#include <cstring>
#include <string>

#include "host/osdepend.h"
#include "host/typing.h"
#include "machine/vz.h"
#include "support.h"
#include "support_events.h"
#include "support_typing.h"

namespace {

class HostDrop : public HostEventsTest {
   protected:
    void TearDown() override {
        vtech1_floppy_close();
        MapTape("");
        HostEventsTest::TearDown();
    }
    // A drop as the host library makes it, taken by the next keyboard scan.
    static void Drop(const std::string &path) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        RunFrames(1);
    }
    static bool Boot() {
        FreshMachine();
        return RunUntilText("READY", 300);
    }
    static std::string Screen() {
        std::string s;
        for (int r = 0; r < 16; r++) s += TextRow(r);
        return s;
    }
};

}  // namespace

TEST_F(HostDrop, EachKindOfFileIsOpenedAsItsOwn) {
    REQUIRE_SHARED("roms/vzrom.v20");
    REQUIRE_SHARED("software/programs/camel.vz");
    ASSERT_TRUE(Boot()) << Screen();
    ScratchDir dir;

    // A listing is typed, line ends as RETURN.
    WriteFile(dir.file("hello.bas"), "10 print \"dropped\"\r\nrun\n");
    testing::internal::CaptureStderr();
    Drop(dir.file("hello.bas"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto ran = [] {
        size_t run = Screen().find("RUN ");
        return run != std::string::npos && Screen().find("READY", run) != std::string::npos;
    };
    for (int f = 0; f < 600 && !ran(); f++) RunFrames(1);
    EXPECT_NE(Screen().find("10 PRINT \"DROPPED\""), std::string::npos) << Screen();
    EXPECT_NE(Screen().find("DROPPED    "), std::string::npos) << Screen();

    // A BASIC program: loaded over it.
    WriteFile(dir.file("CAMEL.VZ"), ReadFile(SharedFile("software/programs/camel.vz")));
    const uint16_t programEnd = VZMEM[0x78F9] | VZMEM[0x78FA] << 8;
    Drop(dir.file("CAMEL.VZ"));
    EXPECT_NE(VZMEM[0x78F9] | VZMEM[0x78FA] << 8, programEnd) << "the BASIC program's end did not move";

    // A cassette image is named, not played.
    Drop(dir.file("song.WAV"));
    EXPECT_EQ(std::string(wavTape), dir.file("song.WAV"));
    EXPECT_FALSE(g_tapeplaying);
    Drop(dir.file("game.cas"));
    EXPECT_EQ(std::string(wavTape), dir.file("game.cas"));

    // A disk image goes into drive 0, created when missing, as -d does.
    Drop(dir.file("work.dsk"));
    EXPECT_NE(vtech1_fdc_file[0], nullptr);
    EXPECT_TRUE(FileExists(dir.file("work.dsk")));

}

TEST_F(HostDrop, AnythingElseIsNamedAndChangesNothing) {
    ScratchDir dir;
    FreshMachine(false);
    WriteFile(dir.file("picture.png"), "not a VZ file");
    MapTape("");
    const std::string tapeBefore = wavTape;
    testing::internal::CaptureStderr();
    Drop(dir.file("picture.png"));
    Drop(dir.path());  // a directory, whatever its name
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("\"" + dir.file("picture.png") + "\" was dropped, but it is none of"), std::string::npos)
        << said;
    EXPECT_NE(said.find("\"" + dir.path() + "\" was dropped"), std::string::npos) << said;
    EXPECT_EQ(std::string(wavTape), tapeBefore);
    EXPECT_EQ(vtech1_fdc_file[0], nullptr);
    EXPECT_TRUE(TypingDone());
}

TEST_F(HostDrop, AProgramThatCannotBeReadIsSaidAndTheMachineRunsOn) {
    ScratchDir dir;
    FreshMachine(false);
    RUNNING = true;
    testing::internal::CaptureStderr();
    Drop(dir.file("missing.vz"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot load the program \"" + dir.file("missing.vz") + "\""), std::string::npos) << said;
    EXPECT_TRUE(RUNNING);
}
