// frameloop.cpp - the program's frame loop over the machine's frame driver.
#include "frameloop.h"

#include "menu.h"

bool RunFrame() {
    if (DoFrame() == FRAME_OPEN_MENU) {
        menu();
        // The emulated screen comes back at once, and again after the next frame.
        RENDER = RENDER_CHANGED;
        PresentPicture();
        // A stop signal that came while the menu was open ends the run too.
        if (STOP_REQUESTED) RUNNING = false;
    }
    return RUNNING;
}

void RunVZ() {
    while (RunFrame()) {
    }
}
