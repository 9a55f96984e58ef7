// video.h - the scanline renderer: border, text and semigraphics, graphics, snow.
#pragma once
#include <cstdint>

void DrawScanLine();
void DrawBorder();
void DrawDisplay();
void DrawTextScanLine(int y, int txtfcolor, int txtbcolor);
void DrawGFXScanLine(int y, int bdcolor);
void DrawGMScanLine(int gmMode, int y, int bdcolor);
void DrawSnow(uint8_t v);        // a CPU write of v into video RAM, at the beam's position
