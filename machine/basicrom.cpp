// basicrom.cpp - the BASIC ROM's line input, found by its code, and the wait
// for the cold start.
#include "vz.h"

constexpr int ROM_BYTES = 0x4000;
constexpr uint16_t RAM_START = 0x7800;
// How far before the spin the LD HL,nn that points at the flag may be.
constexpr int FLAG_LOAD_NEAREST = 3;
constexpr int FLAG_LOAD_FARTHEST = 12;

static bool SpinAt(int i) {
    return VZMEM[i] == 0xCB && (VZMEM[i + 1] & 0xC7) == 0x46 && VZMEM[i + 2] == 0x28 && VZMEM[i + 3] == 0xFC;
}

bool FindLineInput(LineInputLoop *loop) {
    for (int i = 0; i + 4 <= ROM_BYTES; i++) {
        if (!SpinAt(i)) continue;
        for (int back = FLAG_LOAD_NEAREST; back <= FLAG_LOAD_FARTHEST && back <= i; back++) {
            int at = i - back;
            uint16_t nn = (uint16_t)(VZMEM[at + 1] | VZMEM[at + 2] << 8);
            if (VZMEM[at] == 0x21 && nn >= RAM_START) {
                loop->at = (uint16_t)i;
                loop->flag = nn;
                loop->bit = (uint8_t)(1 << ((VZMEM[i + 1] >> 3) & 7));
                return true;
            }
        }
    }
    return false;
}

// Only the two instructions of the spin count: the interrupt comes and goes
// between them, so at the end of a frame inside the handler the PC is
// elsewhere and the wait simply takes one more frame.
bool AtLineInput() {
    LineInputLoop loop;
    if (!FindLineInput(&loop)) return false;
    return REGS.PC.W == loop.at || REGS.PC.W == loop.at + 2;
}

bool BootDone() { return romLoadError != 0 || AtLineInput(); }

int BootVZ() {
    int frames = 0;
    while (RUNNING && frames < BOOT_FRAMES_LIMIT && !BootDone()) {
        DoFrame();
        frames++;
    }
    return frames;
}
