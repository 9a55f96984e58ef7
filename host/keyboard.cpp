// keyboard.cpp - the host keyboard and the event queue.
#include <SDL.h>

#include "../machine/vz.h"
#include "osdepend.h"

// Closing the window ends the run. The host's quit request that follows it is
// left alone: termination signals are the program's own business.
static bool IsWindowClose(const SDL_Event &e) {
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
}

// Between two frames: every pending event first (which also brings the key
// states up to date), then the keys as they are now. A close among the events
// ends the run after this frame (a request written into RUNNING, which the
// frame driver returns as FRAME_STOP); the keys still reach the matrix.
void osd_ScanKbrd(uint8_t *vzkbrd) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (IsWindowClose(e)) RUNNING = false;
    osd_ApplyKeys(SDL_GetKeyboardState(nullptr), vzkbrd);
}

const uint8_t *osd_GetKeyboardState() { return SDL_GetKeyboardState(nullptr); }

int osd_PollEvent() {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return OSD_EVENT_NONE;
    if (e.type == SDL_QUIT) return OSD_EVENT_QUIT;
    if (IsWindowClose(e)) return OSD_EVENT_WINDOW_CLOSE;
    return OSD_EVENT_OTHER;
}
