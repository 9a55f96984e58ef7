// timer.cpp - the host clock the frame loop paces itself on.
#include <SDL.h>

#include "osdepend.h"

UInt32 osd_GetTicks() { return SDL_GetTicks(); }
void osd_Delay(UInt32 ms) { SDL_Delay(ms); }
// The host's millisecond clock needs no setting up.
void osd_InitTimer() {}
