// osdepend.h - the host layer: window, sound, keyboard and clock.
//
// What it offers the machine and the menu, with no SDL type in sight:
//   screen   osd_CreateScreen, osd_BlitBuffer, osd_CleanUp, palette
//   sound    osd_CreateAudio, osd_UpdateAudioBuffer (fill_audio is the device callback)
//   keyboard osd_ScanKbrd (host keys into the VZ matrix, TAB, F1-F3, window close),
//            osd_GetKeyboardState and osd_PollEvent for the menu's own polling
//   clock    osd_GetTicks, osd_Delay, osd_InitTimer
//
// Two host layers implement it: host/ over SDL2 for tulo, and the scripted
// one of tools/headless for tulo-headless. The key table (keymap.cpp) and the
// palette conversion (palette.cpp) are pure and shared by both.
//
// Usage:
//   osd_CreateAudio(); osd_CreateScreen();
//   ... each frame: osd_UpdateAudioBuffer(AUDIO_BUFFER, 441); osd_ScanKbrd(VZKBRD);
//                   osd_BlitBuffer(VZ_Display_Buffer);
//   osd_CleanUp();
#pragma once
#include <cstdint>

typedef uint32_t UInt32;

// Host keys are named by their scancode, the position of the key after the US
// layout; these are the ones the menu and selector read.
enum : int {
    OSD_KEY_RETURN = 40,
    OSD_KEY_ESCAPE = 41,
    OSD_KEY_TAB = 43,
    OSD_KEY_F1 = 58,
    OSD_KEY_F2 = 59,
    OSD_KEY_F3 = 60,
    OSD_KEY_DOWN = 81,
    OSD_KEY_UP = 82,
    OSD_NUM_KEYS = 512,
};

// What osd_PollEvent took from the host's event queue.
enum : int {
    OSD_EVENT_NONE = 0,
    OSD_EVENT_QUIT = 1,          // the host's quit event
    OSD_EVENT_WINDOW_CLOSE = 2,  // the window's close button
    OSD_EVENT_OTHER = 3,
};

// Screen.
int osd_CreateScreen();                      // 0 ok, 1 no video
void osd_BlitBuffer(const uint8_t *Buffer);  // presents rows 0-239 of a 320-wide index buffer
void osd_CleanUp();
extern const uint32_t palette[13];           // 0x00RRGGBB of each palette index
// Converts the first 240 rows of index buffer src into opaque 0xAARRGGBB pixels.
void osd_ConvertBuffer(const uint8_t *src, uint32_t *dst);

// Sound.
int osd_CreateAudio();                       // 0 playing, 1 no device
void osd_UpdateAudioBuffer(const uint8_t *bufr, int len);
void fill_audio(void *udata, uint8_t *stream, int len);

// Keyboard.
void osd_ScanKbrd(uint8_t *vzkbrd);
// Applies a host keyboard state (one byte per scancode, non-zero = down) to the
// matrix (in cursor-keys mode the cursor keys and right CTRL to joystick 1
// instead), and acts on TAB and F1-F3. Shared by both host layers.
void osd_ApplyKeys(const uint8_t *keystate, uint8_t *vzkbrd);
const uint8_t *osd_GetKeyboardState();       // OSD_NUM_KEYS bytes
int osd_PollEvent();                         // one event, OSD_EVENT_*

// Clock.
UInt32 osd_GetTicks();
void osd_Delay(UInt32 ms);
void osd_InitTimer();
