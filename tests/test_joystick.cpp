// test_joystick.cpp - the joystick interface as the CPU reads it through
// input ports 0x20-0x2F.
#include <cstring>
#include <string>

#include "machine/vz.h"
#include "support.h"

namespace {

class Joystick : public ::testing::Test {
protected:
    void SetUp() override { FreshMachine(false); }
    void TearDown() override { FreshMachine(false); }
};

// Each direction and button, the one address bit whose low level selects it,
// and what a port selecting it alone reads while it is held.
struct Input {
    const char *what;
    int stick;
    uint8_t bit;
    uint8_t select;  // the address bit
    uint8_t reads;   // at the port that selects it alone
};
const Input INPUTS[] = {
    {"joystick 1 up", 0, JOY_UP, 0x01, 0xFE},       {"joystick 1 down", 0, JOY_DOWN, 0x01, 0xFD},
    {"joystick 1 left", 0, JOY_LEFT, 0x01, 0xFB},   {"joystick 1 right", 0, JOY_RIGHT, 0x01, 0xF7},
    {"joystick 1 fire", 0, JOY_FIRE, 0x01, 0xEF},   {"joystick 1 arm", 0, JOY_ARM, 0x02, 0xEF},
    {"joystick 2 up", 1, JOY_UP, 0x04, 0xFE},       {"joystick 2 down", 1, JOY_DOWN, 0x04, 0xFD},
    {"joystick 2 left", 1, JOY_LEFT, 0x04, 0xFB},   {"joystick 2 right", 1, JOY_RIGHT, 0x04, 0xF7},
    {"joystick 2 fire", 1, JOY_FIRE, 0x04, 0xEF},   {"joystick 2 arm", 1, JOY_ARM, 0x08, 0xEF},
};

TEST_F(Joystick, NothingHeldReadsFFOnEveryPort) {
    for (uint16_t p = JOYSTICK_FIRST; p <= JOYSTICK_LAST; p++) EXPECT_EQ(InZ80(p), 0xFF) << std::hex << p;
}

TEST_F(Joystick, EachInputShowsOnThePortsThatSelectItAndNoOther) {
    for (const Input &in : INPUTS) {
        SCOPED_TRACE(in.what);
        ReleaseJoysticks();
        JOYSTICKS[in.stick] &= (uint8_t)~in.bit;
        for (uint16_t p = JOYSTICK_FIRST; p <= JOYSTICK_LAST; p++)
            EXPECT_EQ(InZ80(p), (p & in.select) ? 0xFF : in.reads) << std::hex << "port " << p;
    }
}

TEST_F(Joystick, TheNamedPortsOfEachReading) {
    JOYSTICKS[0] = (uint8_t)~(JOY_LEFT | JOY_FIRE);
    JOYSTICKS[1] = (uint8_t)~(JOY_DOWN | JOY_ARM);
    EXPECT_EQ(InZ80(0x2E), 0xEB);  // joystick 1: left and fire
    EXPECT_EQ(InZ80(0x2D), 0xFF);  // its arm button is up
    EXPECT_EQ(InZ80(0x2B), 0xFD);  // joystick 2: down
    EXPECT_EQ(InZ80(0x27), 0xEF);  // its arm button
    EXPECT_EQ(InZ80(0x2F), 0xFF);  // nothing selected
}

TEST_F(Joystick, TwoJoysticksAtOnceThroughPort20) {
    JOYSTICKS[0] = (uint8_t)~JOY_UP;
    JOYSTICKS[1] = (uint8_t)~(JOY_RIGHT | JOY_ARM);
    EXPECT_EQ(InZ80(0x20), 0xE6);  // up, right, and the arm button in bit 4
    EXPECT_EQ(InZ80(0x2A), 0xF6);  // A0 and A2: both sticks' directions, no arm
    JOYSTICKS[0] = (uint8_t)~JOY_FIRE;
    JOYSTICKS[1] = JOY_IDLE;
    EXPECT_EQ(InZ80(0x20), 0xEF);
    EXPECT_EQ(InZ80(0x2B), 0xFF) << "joystick 1's fire is not joystick 2's";
}

TEST_F(Joystick, TheSettingSwitchesTheInterface) {
    JOYSTICKS[0] = JOYSTICKS[1] = 0x00;  // everything held
    struct {
        int32_t joystick;
        uint8_t port20;
    } cases[] = {{JOYSTICK_OFF, 0xFF}, {JOYSTICK_ON, 0xE0}, {JOYSTICK_CURSOR_KEYS, 0xE0}, {3, 0xFF}, {-1, 0xFF}};
    for (const auto &c : cases) {
        prefs.joystick = c.joystick;
        EXPECT_EQ(InZ80(0x20), c.port20) << "prefs.joystick " << c.joystick;
        EXPECT_EQ(InZ80(0x2E), c.port20 == 0xFF ? 0xFF : 0xE0) << "prefs.joystick " << c.joystick;
    }
}

// The CPU's own IN instructions, with a high address byte that the VZ ignores.
TEST_F(Joystick, TheCpuReadsThePortsWithInstructions) {
    JOYSTICKS[0] = (uint8_t)~JOY_LEFT;
    const uint8_t program[] = {
        0xDB, 0x2E,        // IN A,(2Eh)
        0x32, 0x00, 0x90,  // LD (9000h),A
        0x01, 0x2D, 0xFF,  // LD BC,FF2Dh
        0xED, 0x78,        // IN A,(C)
        0x32, 0x01, 0x90,  // LD (9001h),A
        0x76,              // HALT
    };
    memcpy(VZMEM + 0x8000, program, sizeof program);
    REGS.PC.W = 0x8000;
    for (int i = 0; i < 5; i++) ExecZ80(&REGS);
    EXPECT_EQ(VZMEM[0x9000], 0xFB);
    EXPECT_EQ(VZMEM[0x9001], 0xFF);
}

TEST_F(Joystick, TheScanReleasesWhatTheHostNoLongerHolds) {
    JOYSTICKS[0] = JOYSTICKS[1] = 0x00;
    ScanKbrd();
    EXPECT_EQ(JOYSTICKS[0], JOY_IDLE);
    EXPECT_EQ(JOYSTICKS[1], JOY_IDLE);
}

}  // namespace
