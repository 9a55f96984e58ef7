// fuzz_program.cpp - a .VZ program of any content run on the whole machine
// for a few frames: the CPU over the memory map, the banked memory, the
// latch, the video modes and modules, the display effects, the keyboard,
// joystick, printer, disk and cassette ports, all as the program drives them.
//
// Input: two bytes of configuration, then the .VZ file.
//   byte 0: bit 0 VZ300, bit 1 NTSC, bits 2-3 module (none, Australian,
//           German, or 7 as a settings file from elsewhere may hold it),
//           bit 4 display effects, bits 5-6 memory size (8K, 18K, 24K, 34K),
//           bit 7 joystick ports
//   byte 1: bit 0 a printer file, bit 1 a disk image, bit 2 a recording,
//           bit 3 ROM writes, bit 4 cartridge writes, bits 5-6 frames - 1
// The program starts at its load address whatever its type; memory it does
// not fill holds zeros (no ROM).
//
// Checked: the picture holds palette indices only.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "machine/vz.h"

static const int32_t TOPS[4] = {0x8FFF, 0xB7FF, 0xCFFF, 0xFFFF};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    if (size < 2) return 0;
    const uint8_t c0 = data[0], c1 = data[1];
    prefs.vzmodel = c0 & 1;
    prefs.display_type = c0 >> 1 & 1;
    static const int32_t MODULES[4] = {0, 1, 2, 7};
    prefs.gfx = MODULES[c0 >> 2 & 3];
    prefs.snow = c0 >> 4 & 1;
    prefs.top_of_memory = TOPS[c0 >> 5 & 3];
    prefs.joystick = c0 >> 7;
    prefs.rom_writes = c1 >> 3 & 1;
    prefs.cartridge_writes = c1 >> 4 & 1;
    const int frames = (c1 >> 5 & 3) + 1;
    memset(BKMEM, 0, sizeof BKMEM);
    current_page = 1;
    InitVZ();
    if (c1 & 1) MapPrinter(FuzzFile(nullptr, 0, ".prn").c_str());
    if (c1 & 2) vtech1_floppy_init(0, FuzzFile(nullptr, 0, ".dsk").c_str());
    if (c1 & 4) {
        MapTape(FuzzFile(nullptr, 0, ".wav").c_str());
        RecordTape();
    }

    std::string path = FuzzFile(data + 2, size - 2, ".vz");
    LoadVZFile(path.c_str());
    if (size - 2 >= sizeof(VZFILE)) {
        REGS.PC.B.l = data[2 + offsetof(VZFILE, start_addrl)];
        REGS.PC.B.h = data[2 + offsetof(VZFILE, start_addrh)];
    }
    for (int f = 0; f < frames && RUNNING; f++) DoFrame();
    for (uint8_t px : VZ_Display_Buffer)
        if (px > VIDEO_LIGHT_ORANGE) abort();  // no colour of the palette
    return 0;
}
