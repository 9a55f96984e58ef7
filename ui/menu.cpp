// menu.cpp - the menu. (placeholder until the menu lands)
#include "menu.h"

uint8_t Display_Buffer[SCREEN_W * SCREEN_ROWS];
MENU_ACTIONS actions[63];
void menu() { MENUACTIVE = false; }
void putpixel(int, int, int) {}
void DrawChar(int, int, uint8_t, int, int) {}
void DrawString(int, int, const char *, int, int) {}
void ClearMenuScreen() {}
