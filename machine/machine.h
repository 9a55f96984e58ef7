// machine.h - machine reset and the image loaders.
#pragma once
#include <cstdint>

void InitVZ();                                     // reset: timing, CPU, ROM and cartridge
void LoadVZRom();                                  // ROM at 0x0000, cartridge at 0x4000
void LoadMem(uint16_t startAddr, const char *filespec);
void LoadVZFont(const char *filespec);
