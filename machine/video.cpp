// video.cpp - scanline renderer. (placeholder until the video lands)
#include "vz.h"

uint8_t VZ_Display_Buffer[SCREEN_W * SCREEN_ROWS];
const int gm_mode_scaling3x8[24] = {3, 3, 2, 2, 3, 1, 2, 3, 2, 2, 2, 1,
                                    2, 2, 2, 2, 1, 1, 2, 1, 2, 1, 1, 1};

void DrawScanLine() {}
void DrawBorder() {}
void DrawDisplay() {}
void DrawTextScanLine(int, int, int) {}
void DrawGFXScanLine(int, int) {}
void DrawGMScanLine(int, int, int) {}
void DrawSnow(uint8_t) {}
