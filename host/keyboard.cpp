// keyboard.cpp - the host keyboard (and, through osd_ScanJoysticks, the game
// controllers) and the event queue.
//
// Key presses and releases reach the VZ matrix through the key queue
// (keyqueue.cpp), in order and each long enough for the ROM to see. The
// emulator's own keys act on their press: F4 pastes, F5 and F6 ask for the
// quick state to be saved and loaded, F7 opens the monitor, F11 and Alt+Return switch fullscreen,
// F12 takes a screenshot; F8 runs unpaced while held.
// In the natural keyboard mode the character keys type what the host
// keyboard makes of them (text input), through the VZ key that makes it.
#include <SDL.h>

#include <cstring>

#include "../machine/vz.h"
#include "osdepend.h"
#include "typing.h"

namespace {

// Scans so far: the clock of the typing.
uint64_t scanTick;

// F5, F6 or F7 pressed, for the frame loop.
OsdRequest request = OSD_REQUEST_NONE;

// The machine's keys were live in the last scan; the first poll of the menu
// after it lets them all go, so that nothing held or queued for the machine
// (the TAB that opened the menu) acts again when the menu closes.
bool machineKeysLive;

struct HostKey {
    SDL_Scancode scancode;
    bool whileRunning;  // acts only while the machine runs, not in the menu
    void (*action)();
};
const HostKey HOST_KEYS[] = {
    {SDL_SCANCODE_F4, true, [] { osd_TypeClipboard(scanTick); }},
    {SDL_SCANCODE_F5, true, [] { request = OSD_REQUEST_QUICK_SAVE; }},
    {SDL_SCANCODE_F6, true, [] { request = OSD_REQUEST_QUICK_LOAD; }},
    {SDL_SCANCODE_F7, true, [] { request = OSD_REQUEST_MONITOR; }},
    {SDL_SCANCODE_F11, false, osd_ToggleFullscreen},
    {SDL_SCANCODE_F12, false, osd_TakeScreenshot},
};
constexpr SDL_Scancode FAST_FORWARD_KEY = SDL_SCANCODE_F8;

bool IsWindowClose(const SDL_Event &e) {
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
}

// An emulator key pressed: acted on and kept from the machine.
bool HostKeyPressed(const SDL_KeyboardEvent &k, bool running) {
    if (k.repeat) return false;
    if (k.keysym.scancode == SDL_SCANCODE_RETURN && (k.keysym.mod & KMOD_ALT)) {
        osd_ToggleFullscreen();
        return true;
    }
    for (const HostKey &h : HOST_KEYS)
        if (k.keysym.scancode == h.scancode && (running || !h.whileRunning)) {
            h.action();
            return true;
        }
    return false;
}

// In the natural mode a character key reaches the VZ as the character it
// types, not by its position; with CTRL held there is no character, so the
// key goes by position (the VZ's CTRL editing keys).
bool TypedAsText(const SDL_KeyboardEvent &k) {
    return hostSettings.naturalKeyboard && osd_IsCharacterKey(k.keysym.scancode) && !(k.keysym.mod & KMOD_CTRL);
}

// What every poll does with an event, between frames or in the menu.
void HostEvent(const SDL_Event &e, bool running) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            osd_Repaint();
        break;
    case SDL_KEYDOWN:
        if (HostKeyPressed(e.key, running) || !running || e.key.repeat || TypedAsText(e.key)) break;
        osd_QueueKey(e.key.keysym.scancode, true);
        break;
    case SDL_KEYUP:
        // In the menu the machine's keys are all up already; a release is
        // only noted, never queued, so nothing of the menu reaches the VZ.
        if (running) osd_QueueKey(e.key.keysym.scancode, false);
        else osd_ReleaseKey(e.key.keysym.scancode);
        break;
    case SDL_TEXTINPUT:
        if (running && hostSettings.naturalKeyboard) osd_TypeNatural(e.text.text, scanTick);
        break;
    case SDL_DROPFILE:
        if (running) osd_OpenDroppedFile(e.drop.file, scanTick);
        SDL_free(e.drop.file);
        break;
    default:
        break;
    }
}

}  // namespace

// Between two frames: every pending event first, then the keys as the queue
// and the typing hold them now. A close among the events ends the run after
// this frame (a request written into RUNNING, which the frame driver returns
// as FRAME_STOP); the keys still reach the matrix.
void osd_ScanKbrd(uint8_t *vzkbrd) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (IsWindowClose(e)) RUNNING = false;
        HostEvent(e, true);
    }
    machineKeysLive = true;
    SetUnpaced(UNPACED_FAST_FORWARD, SDL_GetKeyboardState(nullptr)[FAST_FORWARD_KEY] != 0);

    // Typed text goes first; keys pressed meanwhile wait their turn.
    int typed[2];
    int n = TypingTick(scanTick++, typed);
    static uint8_t keys[OSD_NUM_KEYS];
    memcpy(keys, osd_KeysForScan(n == 0 && TypingDone()), sizeof keys);
    for (int i = 0; i < n; i++) keys[typed[i]] = 1;
    osd_ApplyKeys(keys, vzkbrd);
    osd_ScanJoysticks();
}

const uint8_t *osd_GetKeyboardState() { return SDL_GetKeyboardState(nullptr); }

int osd_PollEvent() {
    if (machineKeysLive) {
        osd_ClearKeys();
        SetUnpaced(UNPACED_FAST_FORWARD, false);
        machineKeysLive = false;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return OSD_EVENT_NONE;
    HostEvent(e, false);
    if (e.type == SDL_QUIT) return OSD_EVENT_QUIT;
    if (IsWindowClose(e)) return OSD_EVENT_WINDOW_CLOSE;
    return OSD_EVENT_OTHER;
}

// Sleeps until an event comes, or ms milliseconds at most.
void osd_WaitForEvent(UInt32 ms) { SDL_WaitEventTimeout(nullptr, (int)ms); }

OsdRequest osd_TakeRequest() {
    const OsdRequest r = request;
    request = OSD_REQUEST_NONE;
    return r;
}
