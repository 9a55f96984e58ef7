// memory.cpp - memory map. (placeholder until the spine lands)
#include "vz.h"

uint8_t VZMEM[65536];
uint8_t *RAM;
uint8_t BKMEM[4194304];
uint8_t GXMEM[8192];
int32_t ACTIVE_PAGE;
int32_t current_page = 1;

uint8_t RdZ80(uint16_t A) { return VZMEM[A]; }
void WrZ80(uint16_t A, uint8_t V) { VZMEM[A] = V; }
void BankSwitch(uint8_t) {}
