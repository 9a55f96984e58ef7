// test_host_joystick.cpp - game controllers and joysticks as the VZ's two
// joysticks, through SDL's virtual devices: attached, moved, pressed and
// detached as a user plugs and uses real ones.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "support.h"

namespace {

// A virtual device: a game controller with SDL's standard layout (its
// buttons and axes numbered as SDL_GameControllerButton and _Axis), or a
// plain joystick of two axes, a hat and two buttons.
struct Device {
    int index = -1;
    SDL_Joystick *handle = nullptr;  // for setting what it holds
    SDL_JoystickID id = -1;
    explicit Device(bool controller) {
        index = controller ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                       SDL_CONTROLLER_BUTTON_MAX, 0)
                           : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 1);
        if (index < 0) return;
        handle = SDL_JoystickOpen(index);
        id = handle ? SDL_JoystickInstanceID(handle) : -1;
    }
    ~Device() { Unplug(); }
    void Unplug() {
        if (!handle) return;
        SDL_JoystickClose(handle);
        handle = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    bool ok() const { return handle != nullptr; }
    void Button(int b, bool down) { SDL_JoystickSetVirtualButton(handle, b, down); }
    void Axis(int a, Sint16 v) { SDL_JoystickSetVirtualAxis(handle, a, v); }
    void Hat(Uint8 v) { SDL_JoystickSetVirtualHat(handle, 0, v); }
};

class HostJoystick : public ::testing::Test {
protected:
    void SetUp() override {
        FreshMachine(false);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(osd_OpenJoysticks(), 0) << SDL_GetError();
    }
    void TearDown() override {
        osd_CloseJoysticks();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        RUNNING = true;
        FreshMachine(false);
    }
    // One keyboard scan between two frames, as the frame driver makes it.
    static void Scan() { ScanKbrd(); }
};

uint8_t Held(uint8_t bits) { return (uint8_t)~bits; }

}  // namespace

TEST_F(HostJoystick, AGameControllersButtonsAndStickAreJoystickOne) {
    Device pad(true);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(pad.index)) << "the virtual controller has no controller layout";
    Scan();
    EXPECT_EQ(JOYSTICKS[0], JOY_IDLE);
    EXPECT_EQ(JOYSTICKS[1], JOY_IDLE);

    struct Case {
        const char *what;
        int button;  // -1: none
        int axis;
        Sint16 value;
        uint8_t held;
    } cases[] = {
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, JOY_UP},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, JOY_DOWN},
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, JOY_LEFT},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, JOY_RIGHT},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, JOY_FIRE},
        {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, JOY_ARM},
        {"X", SDL_CONTROLLER_BUTTON_X, -1, 0, 0},
        {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, JOY_LEFT},
        {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, JOY_RIGHT},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -20000, JOY_UP},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 20000, JOY_DOWN},
        {"stick a little right, in the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, 5000, 0},
        {"stick a little up, in the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTY, -5000, 0},
        {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, 32767, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.button >= 0) pad.Button(c.button, true);
        if (c.axis >= 0) pad.Axis(c.axis, c.value);
        Scan();
        EXPECT_EQ(JOYSTICKS[0], Held(c.held));
        EXPECT_EQ(JOYSTICKS[1], JOY_IDLE);
        if (c.button >= 0) pad.Button(c.button, false);
        if (c.axis >= 0) pad.Axis(c.axis, 0);
        Scan();
        EXPECT_EQ(JOYSTICKS[0], JOY_IDLE) << "let go";
    }

    // Several at once, read by the CPU at port 0x2E and 0x2D.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    Scan();
    EXPECT_EQ(InZ80(0x2E), 0xEA);  // up, left, fire
    EXPECT_EQ(InZ80(0x2D), 0xEF);  // arm
}

TEST_F(HostJoystick, APlainJoysticksHatAxesAndFirstButtons) {
    Device stick(false);
    ASSERT_TRUE(stick.ok()) << SDL_GetError();
    ASSERT_FALSE(SDL_IsGameController(stick.index));
    struct Case {
        const char *what;
        Uint8 hat;
        int axis;
        Sint16 value;
        int button;
        uint8_t held;
    } cases[] = {
        {"hat up", SDL_HAT_UP, -1, 0, -1, JOY_UP},
        {"hat down and left", SDL_HAT_LEFTDOWN, -1, 0, -1, JOY_DOWN | JOY_LEFT},
        {"hat right", SDL_HAT_RIGHT, -1, 0, -1, JOY_RIGHT},
        {"axis 0 left", SDL_HAT_CENTERED, 0, -32768, -1, JOY_LEFT},
        {"axis 1 down", SDL_HAT_CENTERED, 1, 32767, -1, JOY_DOWN},
        {"axis 0 in the dead zone", SDL_HAT_CENTERED, 0, 3000, -1, 0},
        {"button 0", SDL_HAT_CENTERED, -1, 0, 0, JOY_FIRE},
        {"button 1", SDL_HAT_CENTERED, -1, 0, 1, JOY_ARM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        stick.Hat(c.hat);
        if (c.axis >= 0) stick.Axis(c.axis, c.value);
        if (c.button >= 0) stick.Button(c.button, true);
        Scan();
        EXPECT_EQ(JOYSTICKS[0], Held(c.held));
        stick.Hat(SDL_HAT_CENTERED);
        if (c.axis >= 0) stick.Axis(c.axis, 0);
        if (c.button >= 0) stick.Button(c.button, false);
    }
}

// The first two devices are joysticks 1 and 2 and keep their places; a
// device unplugged frees its place for the next one, and one plugged in
// while the program runs is taken at the next scan.
TEST_F(HostJoystick, DevicesPluggedInAndOutKeepTheirPlaces) {
    auto first = std::make_unique<Device>(true);
    Device second(true);
    ASSERT_TRUE(first->ok() && second.ok()) << SDL_GetError();
    first->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    second.Button(SDL_CONTROLLER_BUTTON_A, true);
    Scan();
    EXPECT_EQ(JOYSTICKS[0], Held(JOY_LEFT));
    EXPECT_EQ(JOYSTICKS[1], Held(JOY_FIRE));
    EXPECT_EQ(InZ80(0x20), 0xEB) << "both through port 0x20";

    // A third has no place while both are there.
    Device third(true);
    ASSERT_TRUE(third.ok()) << SDL_GetError();
    third.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Scan();
    EXPECT_EQ(JOYSTICKS[0], Held(JOY_LEFT));
    EXPECT_EQ(JOYSTICKS[1], Held(JOY_FIRE));

    // Joystick 1 unplugged: the second stays joystick 2, the third becomes 1.
    first.reset();
    Scan();
    EXPECT_EQ(JOYSTICKS[0], Held(JOY_UP));
    EXPECT_EQ(JOYSTICKS[1], Held(JOY_FIRE));

    // All gone: nothing held.
    third.Unplug();
    second.Unplug();
    Scan();
    EXPECT_EQ(JOYSTICKS[0], JOY_IDLE);
    EXPECT_EQ(JOYSTICKS[1], JOY_IDLE);

    // Plugged in again while running.
    Device again(true);
    ASSERT_TRUE(again.ok()) << SDL_GetError();
    again.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Scan();
    EXPECT_EQ(JOYSTICKS[0], Held(JOY_RIGHT));
    EXPECT_EQ(JOYSTICKS[1], JOY_IDLE);
}

// In cursor-keys mode a controller still drives its joystick, together with
// the keys; with the interface off the ports read nothing of it.
TEST_F(HostJoystick, ControllersWithTheSetting) {
    Device pad(true);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    prefs.joystick = JOYSTICK_CURSOR_KEYS;
    Scan();
    EXPECT_EQ(InZ80(0x2E), 0xFD);
    prefs.joystick = JOYSTICK_OFF;
    Scan();
    EXPECT_EQ(InZ80(0x2E), 0xFF);
}
