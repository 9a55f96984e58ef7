// timer.cpp - host clock. (placeholder until the host layer lands)
#include "osdepend.h"

UInt32 osd_GetTicks() { return 0; }
void osd_Delay(UInt32) {}
void osd_InitTimer() {}
