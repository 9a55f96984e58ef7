// keyboard.cpp - host keyboard and events. (placeholder until the host layer lands)
#include "osdepend.h"

static uint8_t noKeys[OSD_NUM_KEYS];
void osd_ScanKbrd(uint8_t *vzkbrd) { osd_ApplyKeys(noKeys, vzkbrd); }
const uint8_t *osd_GetKeyboardState() { return noKeys; }
int osd_PollEvent() { return OSD_EVENT_NONE; }
