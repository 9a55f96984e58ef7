// menu.h - the on-screen menu, the file selector and the information screens.
//
// What it offers: menu(), run by the frame loop while MENUACTIVE is set; the
// menu's own frame buffer Display_Buffer and its text primitives; the file
// selector and its seven file actions; the CONFIG, ABOUT and INSTRUCTIONS
// screens.
//
// What it needs: the machine (vz.h) for the settings, loaders and reset, and
// the host layer (osdepend.h) for the keyboard state, events and presenting.
// It never touches SDL itself.
//
// Usage: if (MENUACTIVE) { menu(); RENDER = 2; }
#pragma once
#include <cstdint>

#include "../machine/vz.h"

// Menu text rendering.
extern uint8_t Display_Buffer[SCREEN_W * SCREEN_ROWS];
void putpixel(int x, int y, int color);
void DrawChar(int x, int y, uint8_t c, int forecolor, int backcolor);
void DrawString(int x, int y, const char *ptr, int forecolor, int backcolor);
void ClearMenuScreen();

// Menu system.
struct MENU_ACTIONS {
    const char *selection;
    const void *nextMenu;
    void (*pFunc)();
};
extern MENU_ACTIONS actions[63];
void menu();
void RESET();
void QUIT();
void SAVE_CONFIG();
void LOAD_BITMAP();
void DoNothing();

// File selector.
void SelectFile(char *filePath, char *fileName, const char *caption);
void MOUNT_DISK();
void LOAD_VZ();
void LOAD_CASSETTE();
void MAP_PRINTER();
void LOAD_ROM();
void LOAD_CARTRIDGE();
void LOAD_FONT();

// Information screens.
void DISPLAY_CONFIG();
void ABOUT();
void INSTRUCTIONS();
