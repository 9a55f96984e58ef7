// monitor.cpp - the window's debugger: a monitor over the picture, in the
// menu's layer, with the machine stopped before an instruction.
//
// F7 asks for it; the frame loop sets the machine's instruction hook, and the
// hook opens the monitor before the next instruction, inside the frame, so
// that stepping runs the machine exactly as it would run: one instruction,
// its scheduler work, and the monitor again. While it is open nothing runs.
//
// Shown: the registers, the disassembly from PC on with a cursor, and the
// memory at HL. Keys: S steps one instruction, O steps over a CALL, RST or
// repeating block instruction, R runs to the cursor, B sets or clears a
// breakpoint at the cursor, Up and Down move the cursor, Escape or F7 lets
// the machine run on (stopping again at a breakpoint).
#include <cstdio>
#include <cstring>

#include "../host/osdepend.h"
#include "menu.h"

namespace {

constexpr int KEY_B = 5, KEY_O = 18, KEY_R = 21, KEY_S = 22, KEY_F7 = 64;  // the host's key numbers
constexpr int LISTING_ROWS = 10;
constexpr int LISTING_TOP = 4;
constexpr int MEMORY_TOP = 15;
constexpr int MEMORY_ROWS = 4;
constexpr int MEMORY_BYTES_PER_ROW = 8;
constexpr int32_t NO_STOP = -1;

// Breakpoints by address, looked at before every instruction while any is set.
bool isBreakpoint[0x10000];
int breakpointCount;
bool stopNext;                 // open before the next instruction
int32_t stopAt = NO_STOP;      // open when PC reaches it (step over, run to cursor)

// Keys that act on their press, once.
struct PressedKeys {
    uint8_t before[OSD_NUM_KEYS] = {}, now[OSD_NUM_KEYS] = {};
    void Poll(const uint8_t *state) {
        memcpy(before, now, sizeof before);
        memcpy(now, state, sizeof now);
    }
    bool Pressed(int key) const { return now[key] && !before[key]; }
};

bool StepsOver(const char *text) {
    static const char *const OVER[] = {"CALL", "RST", "LDIR", "LDDR", "CPIR", "CPDR", "INIR", "INDR", "OTIR", "OTDR", "DJNZ"};
    for (const char *o : OVER)
        if (strncmp(text, o, strlen(o)) == 0) return true;
    return false;
}

void Draw(const Z80 *R, int cursor) {
    ClearMenuScreen();
    DrawString(0, 0, "                                        ", MENU_DARK_GREEN, MENU_GREEN);
    DrawString(16, 0, "MONITOR", MENU_DARK_GREEN, MENU_GREEN);
    char line[64];
    snprintf(line, sizeof line, "PC=%04X SP=%04X AF=%04X BC=%04X", R->PC.W, R->SP.W, R->AF.W, R->BC.W);
    DrawString(0, 1, line, MENU_GREEN, MENU_DARK_GREEN);
    snprintf(line, sizeof line, "DE=%04X HL=%04X IX=%04X IY=%04X", R->DE.W, R->HL.W, R->IX.W, R->IY.W);
    DrawString(0, 2, line, MENU_GREEN, MENU_DARK_GREEN);
    snprintf(line, sizeof line, "I=%02X R=%02X IM%d IFF%d%d WZ=%04X LINE %d", R->I, R->R,
             (R->IFF & IFF_IM2) ? 2 : (R->IFF & IFF_IM1) ? 1 : 0, (R->IFF & IFF_1) ? 1 : 0, (R->IFF & IFF_2) ? 1 : 0,
             R->WZ, SCANLINE);
    DrawString(0, 3, line, MENU_GREEN, MENU_DARK_GREEN);
    uint16_t pc = R->PC.W;
    for (int i = 0; i < LISTING_ROWS; i++) {
        const Z80Instruction in = DisasmAtZ80(pc);
        snprintf(line, sizeof line, "%c%04X %-30s", isBreakpoint[pc] ? '*' : ' ', pc, in.text);
        const bool lit = i == cursor;
        DrawString(0, LISTING_TOP + i, line, lit ? MENU_DARK_GREEN : MENU_GREEN, lit ? MENU_GREEN : MENU_DARK_GREEN);
        pc = uint16_t(pc + in.length);
    }
    for (int r = 0; r < MEMORY_ROWS; r++) {
        const uint16_t at = uint16_t(R->HL.W + r * MEMORY_BYTES_PER_ROW);
        int n = snprintf(line, sizeof line, "%04X", at);
        for (int b = 0; b < MEMORY_BYTES_PER_ROW; b++) n += snprintf(line + n, sizeof line - n, " %02X", RdZ80(uint16_t(at + b)));
        DrawString(0, MEMORY_TOP + r, line, MENU_GREEN, MENU_DARK_GREEN);
    }
    DrawString(0, 19, "S STEP O OVER R TO CURSOR B BREAK ESC", MENU_DARK_GREEN, MENU_GREEN);
    osd_BlitBuffer(Display_Buffer);
}

// The address of the listing's row.
uint16_t RowAddress(uint16_t pc, int row) {
    for (int i = 0; i < row; i++) pc = uint16_t(pc + DisasmAtZ80(pc).length);
    return pc;
}

// The monitor, open until a key lets the machine go on.
void Open(Z80 *R) {
    stopNext = false;
    stopAt = NO_STOP;
    int cursor = 0;
    PressedKeys keys;
    keys.Poll(osd_GetKeyboardState());
    keys.Poll(osd_GetKeyboardState());  // keys held as it opens (F7) do not act
    for (;;) {
        Draw(R, cursor);
        int event;
        while ((event = osd_PollEvent()) != OSD_EVENT_NONE)
            if (ProgramEnding(event)) return;
        osd_WaitForEvent(10);
        keys.Poll(osd_GetKeyboardState());
        if (keys.Pressed(OSD_KEY_ESCAPE) || keys.Pressed(KEY_F7)) break;
        if (keys.Pressed(OSD_KEY_DOWN) && cursor < LISTING_ROWS - 1) cursor++;
        if (keys.Pressed(OSD_KEY_UP) && cursor > 0) cursor--;
        if (keys.Pressed(KEY_B)) {
            const uint16_t a = RowAddress(R->PC.W, cursor);
            isBreakpoint[a] = !isBreakpoint[a];
            breakpointCount += isBreakpoint[a] ? 1 : -1;
        }
        if (keys.Pressed(KEY_S)) {
            stopNext = true;
            break;
        }
        if (keys.Pressed(KEY_O)) {
            const Z80Instruction in = DisasmAtZ80(R->PC.W);
            if (StepsOver(in.text)) stopAt = uint16_t(R->PC.W + in.length);
            else stopNext = true;
            break;
        }
        if (keys.Pressed(KEY_R)) {
            stopAt = RowAddress(R->PC.W, cursor);
            if (stopAt == R->PC.W) stopNext = true;
            break;
        }
    }
    // Running on: the hook stays only while something is to stop at.
    if (!stopNext && stopAt == NO_STOP && breakpointCount == 0) DEBUG_HOOK = nullptr;
    RENDER = RENDER_CHANGED;
    PresentPicture();
}

void Hook(Z80 *R) {
    if (stopNext || R->PC.W == stopAt || isBreakpoint[R->PC.W]) Open(R);
}

}  // namespace

void OpenMonitor() {
    stopNext = true;
    DEBUG_HOOK = Hook;
}
