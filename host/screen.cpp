// screen.cpp - the window. (placeholder until the host layer lands)
#include "osdepend.h"

int osd_CreateScreen() { return 1; }
void osd_BlitBuffer(const uint8_t *) {}
void osd_CleanUp() {}
