// latch.cpp - output latch and output ports. (placeholder until the spine lands)
#include "vz.h"

uint8_t VZ_LATCH;
uint8_t GFX_MOD_LATCH;
int32_t UPDATEBORDER;
const uint8_t SOUND_LEVELS[4] = {255, 255, 0, 0};

void WriteLatch(uint8_t v) { VZ_LATCH = v; }
void OutZ80(uint16_t, uint8_t) {}
