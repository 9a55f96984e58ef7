// machine.cpp - machine reset and image loaders. (placeholder until the spine lands)
#include "vz.h"

Display display;
Z80 REGS;
int32_t SCANLINE;
int32_t RENDER;
bool RUNNING;
bool MENUACTIVE;

void InitVZ() {}
void LoadVZRom() {}
void LoadMem(uint16_t, const char *) {}
void LoadVZFont(const char *) {}
