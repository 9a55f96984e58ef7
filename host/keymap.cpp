// keymap.cpp - host keys onto the VZ matrix. (placeholder until the host layer lands)
#include "osdepend.h"

void osd_ApplyKeys(const uint8_t *, uint8_t *) {}
