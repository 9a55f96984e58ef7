// palette.cpp - palette index to RGB. (placeholder until the host layer lands)
#include "osdepend.h"

const uint32_t palette[13] = {};
void osd_ConvertBuffer(const uint8_t *src, uint32_t *dst) {
    for (int i = 0; i < 320 * 240; i++) dst[i] = 0xFF000000u | palette[src[i] % 13];
}
