// menu.cpp - the menu tables, the action table and the menu loop.
#include "menu.h"

#include <cstring>

#include "../host/osdepend.h"
#include "menukeys.h"

// ---------------------------------------------------------------- the tables

const char *const MAIN_MENU[] = {"FILE", "OPTIONS", "UTILS", "HELP", "RESET", "QUIT", nullptr};
const char *const FILE_MENU[] = {"LOAD VZ",  "DISK",           "CASSETTE",  "PRINTER",
                                 "LOAD ROM", "LOAD CARTRIDGE", "LOAD FONT", nullptr};
const char *const DISK_MENU[] = {"MOUNT", "UNMOUNT", nullptr};
const char *const CASSETTE_MENU[] = {"LOAD", "EJECT", "STOP", nullptr};
const char *const OPTIONS_MENU[] = {"MODEL",          "MEMORY",       "6847 EFFECTS", "FRAMERATE",
                                    "CARTRIDGE",      "JOYSTICKS",    "SPEAKER",      "CASSETTE AUDIO",
                                    "DISK AUDIO",     "EXTENDED GFX", "WRITE TO ROM", "WRITE TO CARTRIDGE",
                                    "DISPLAY CONFIG", "SAVE CONFIG",  nullptr};
const char *const MODEL_MENU[] = {"VZ200 (3.5795 MHZ)", "VZ300 (3.5469 MHZ)", "PAL", "NTSC", nullptr};
const char *const MEMORY_MENU[] = {"8K", "18K", "24K", "34K", "4MB", nullptr};
const char *const M6847_MENU[] = {"EFFECTS ON", "EFFECTS OFF", nullptr};
const char *const FRAMERATE_MENU[] = {"NORMAL", "MAXIMUM", nullptr};
const char *const JOYSTICKS_MENU[] = {"JOYSTICKS ENABLED", "JOYSTICKS DISABLED", "CURSOR KEYS", nullptr};
const char *const SPEAKER_MENU[] = {"SOUND ON", "SOUND OFF", nullptr};
const char *const CASSETTE_AUDIO_MENU[] = {"CASSETTE AUDIO ON", "CASSETTE AUDIO OFF", nullptr};
const char *const DISK_AUDIO_MENU[] = {"DISK AUDIO ON", "DISK AUDIO OFF", nullptr};
const char *const EXTENDED_GFX_MENU[] = {"NONE", "AUSTRALIAN", "GERMAN", nullptr};
const char *const WRITE_TO_ROM_MENU[] = {"WRITE TO ROM ENABLED", "WRITE TO ROM DISABLED", nullptr};
const char *const WRITE_TO_CARTRIDGE_MENU[] = {"WRITE TO CARTRIDGE ENABLED", "WRITE TO CARTRIDGE DISABLED",
                                               nullptr};
const char *const UTILS_MENU[] = {"LOAD BITMAP", nullptr};
const char *const HELP_MENU[] = {"ABOUT", "INSTRUCTIONS", nullptr};

// Every item text of every table answers to one row: a submenu to show or an
// action to run. "STOP" and "CARTRIDGE" have no row and do nothing.
MENU_ACTIONS actions[63] = {
    {"FILE", FILE_MENU, nullptr},
    {"LOAD VZ", nullptr, LOAD_VZ},
    {"DISK", DISK_MENU, nullptr},
    {"MOUNT", nullptr, MOUNT_DISK},
    {"UNMOUNT", nullptr, DoNothing},
    {"CASSETTE", CASSETTE_MENU, nullptr},
    {"LOAD", nullptr, LOAD_CASSETTE},
    {"EJECT", nullptr, DoNothing},
    {"PRINTER", nullptr, MAP_PRINTER},
    {"LOAD ROM", nullptr, LOAD_ROM},
    {"LOAD CARTRIDGE", nullptr, LOAD_CARTRIDGE},
    {"LOAD FONT", nullptr, LOAD_FONT},
    {"RESET", nullptr, RESET},
    {"QUIT", nullptr, QUIT},
    {"OPTIONS", OPTIONS_MENU, nullptr},
    {"MODEL", MODEL_MENU, nullptr},
    {"VZ200 (3.5795 MHZ)", nullptr, SET_PREFS_VZ200},
    {"VZ300 (3.5469 MHZ)", nullptr, SET_PREFS_VZ300},
    {"PAL", nullptr, SET_PREFS_PAL},
    {"NTSC", nullptr, SET_PREFS_NTSC},
    {"MEMORY", MEMORY_MENU, nullptr},
    {"8K", nullptr, SET_PREFS_8K},
    {"18K", nullptr, SET_PREFS_18K},
    {"24K", nullptr, SET_PREFS_24K},
    {"34K", nullptr, SET_PREFS_34K},
    {"4MB", nullptr, SET_PREFS_4MB},
    {"6847 EFFECTS", M6847_MENU, nullptr},
    {"EFFECTS ON", nullptr, SET_PREFS_6847_EFFECTS_ON},
    {"EFFECTS OFF", nullptr, SET_PREFS_6847_EFFECTS_OFF},
    {"FRAMERATE", FRAMERATE_MENU, nullptr},
    {"NORMAL", nullptr, SET_PREFS_FRAMERATE_NORMAL},
    {"MAXIMUM", nullptr, SET_PREFS_FRAMERATE_MAXIMUM},
    {"JOYSTICKS", JOYSTICKS_MENU, nullptr},
    {"JOYSTICKS ENABLED", nullptr, SET_PREFS_JOYSTICKS_ENABLED},
    {"JOYSTICKS DISABLED", nullptr, SET_PREFS_JOYSTICKS_DISABLED},
    {"CURSOR KEYS", nullptr, SET_PREFS_JOYSTICKS_CURSOR_KEYS},
    {"SPEAKER", SPEAKER_MENU, nullptr},
    {"SOUND ON", nullptr, SET_PREFS_SOUND_ON},
    {"SOUND OFF", nullptr, SET_PREFS_SOUND_OFF},
    {"CASSETTE AUDIO", CASSETTE_AUDIO_MENU, nullptr},
    {"CASSETTE AUDIO ON", nullptr, SET_PREFS_CASSETTE_AUDIO_ON},
    {"CASSETTE AUDIO OFF", nullptr, SET_PREFS_CASSETTE_AUDIO_OFF},
    {"DISK AUDIO", DISK_AUDIO_MENU, nullptr},
    {"DISK AUDIO ON", nullptr, SET_PREFS_DISK_AUDIO_ON},
    {"DISK AUDIO OFF", nullptr, SET_PREFS_DISK_AUDIO_OFF},
    {"EXTENDED GFX", EXTENDED_GFX_MENU, nullptr},
    {"NONE", nullptr, SET_PREFS_EXTENDED_GFX_NONE},
    {"AUSTRALIAN", nullptr, SET_PREFS_EXTENDED_GFX_AUS},
    {"GERMAN", nullptr, SET_PREFS_EXTENDED_GFX_GERMAN},
    {"WRITE TO ROM", WRITE_TO_ROM_MENU, nullptr},
    {"WRITE TO ROM ENABLED", nullptr, SET_PREFS_WRITE_TO_ROM_ENABLED},
    {"WRITE TO ROM DISABLED", nullptr, SET_PREFS_WRITE_TO_ROM_DISABLED},
    {"WRITE TO CARTRIDGE", WRITE_TO_CARTRIDGE_MENU, nullptr},
    {"WRITE TO CARTRIDGE ENABLED", nullptr, SET_PREFS_WRITE_TO_CARTRIDGE_ENABLED},
    {"WRITE TO CARTRIDGE DISABLED", nullptr, SET_PREFS_WRITE_TO_CARTRIDGE_DISABLED},
    {"DISPLAY CONFIG", nullptr, DISPLAY_CONFIG},
    {"SAVE CONFIG", nullptr, SAVE_CONFIG},
    {"UTILS", UTILS_MENU, nullptr},
    {"LOAD BITMAP", nullptr, LOAD_BITMAP},
    {"HELP", HELP_MENU, nullptr},
    {"ABOUT", nullptr, ABOUT},
    {"INSTRUCTIONS", nullptr, INSTRUCTIONS},
    {nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------- the actions of the menu itself

void RESET() {
    InitVZ();
    MENUACTIVE = false;
}

void QUIT() {
    RUNNING = false;
    MENUACTIVE = false;
}

void SAVE_CONFIG() {
    SavePrefs();
    MENUACTIVE = false;
}

void LOAD_BITMAP() { MENUACTIVE = false; }

void DoNothing() {}

bool ProgramEnding(int event) {
    if (event == OSD_EVENT_WINDOW_CLOSE) RUNNING = false;
    return !RUNNING || STOP_REQUESTED;
}

// ---------------------------------------------------------------- the menu loop

namespace {

constexpr int ITEM_ROW = 3;   // row of the first item
constexpr int BAR_COL = 10;   // the bar behind each item
constexpr int TEXT_COL = 13;  // the item text, three cells into the bar

// Lives across calls of menu().
MenuKeys keys;

const MENU_ACTIONS *FindAction(const char *text) {
    for (const MENU_ACTIONS *row = actions; row->selection; row++)
        if (strcmp(row->selection, text) == 0) return row;
    return nullptr;
}

void DrawItems(const char *const *table, int selection) {
    for (int i = 0; table[i]; i++) {
        bool lit = i == selection;
        int fore = lit ? MENU_DARK_GREEN : MENU_GREEN;
        int back = lit ? MENU_GREEN : MENU_DARK_GREEN;
        DrawString(BAR_COL, ITEM_ROW + i, "            ", fore, back);
        DrawString(TEXT_COL, ITEM_ROW + i, table[i], fore, back);
    }
}

int LastIndex(const char *const *table) {
    int n = 0;
    while (table[n]) n++;
    return n - 1;
}

}  // namespace

void menu() {
    const char *const *activeMenu = MAIN_MENU;
    bool bMainMenu = true;
    ClearMenuScreen();
    int selection = 0;
    // An Escape still held from before the menu opened must not close it.
    keys.last = OSD_KEY_ESCAPE;

    while (MENUACTIVE) {
        DrawItems(activeMenu, selection);
        int numItems = LastIndex(activeMenu);

        keys.Poll(osd_GetKeyboardState());
        int event = osd_PollEvent();
        // A window closed or a stop signal ends the program from the menu.
        if (ProgramEnding(event)) {
            MENUACTIVE = false;
            return;
        }
        if (keys.Acts(OSD_KEY_ESCAPE)) {
            ClearMenuScreen();
            if (bMainMenu) {
                MENUACTIVE = false;
            } else {
                activeMenu = MAIN_MENU;
                bMainMenu = true;
                selection = 0;
            }
        }
        if (keys.Acts(OSD_KEY_DOWN) && selection < numItems) selection++;
        if (keys.Acts(OSD_KEY_UP) && selection > 0) selection--;
        if (keys.Held(OSD_KEY_RETURN)) {
            if (keys.Acts(OSD_KEY_RETURN)) {
                if (const MENU_ACTIONS *row = FindAction(activeMenu[selection])) {
                    if (row->nextMenu) {
                        activeMenu = static_cast<const char *const *>(row->nextMenu);
                        bMainMenu = false;
                    } else {
                        row->pFunc();
                        // A screen left by a window close or a stop signal
                        // leaves the menu as well.
                        if (MENUACTIVE && ProgramEnding(OSD_EVENT_NONE)) {
                            MENUACTIVE = false;
                            return;
                        }
                        activeMenu = MAIN_MENU;
                        bMainMenu = true;
                    }
                    ClearMenuScreen();
                }
            }
            selection = 0;
        }

        // A quit event ends this call only; the menu stays wanted and the
        // frame loop comes back to it after its frame.
        if (event == OSD_EVENT_QUIT) return;
        osd_BlitBuffer(Display_Buffer);
    }
}
