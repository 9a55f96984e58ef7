// machine.h - machine reset and the image loaders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void InitVZ();                                     // reset: timing, CPU, ROM and cartridge
// At every end of a program: the tape stopped (a recording gets its header),
// the disk images and the printer file flushed and closed.
void CloseDevices();
void LoadVZRom();                                  // ROM at 0x0000, cartridge at 0x4000
void LoadMem(uint16_t startAddr, const char *filespec);
void LoadVZFont(const char *filespec);

// Why the system ROM image did not load at the last reset: the errno of the
// failed open or read, 0 when it loaded. The machine itself stays silent
// (a reset from the menu must not write to the terminal); main tells the user.
extern int romLoadError;

// Where the ROM and cartridge images named by the settings are looked for
// after the name as it stands: by their file name in each of these
// directories, in order. Set by the programs at start-up (host/paths.h);
// empty, the name alone counts.
extern std::vector<std::string> imageDirectories;
// Every place LoadVZRom looked in for the system ROM at the last reset, in
// order; written by LoadVZRom, read for the messages about a missing ROM.
extern std::vector<std::string> romPlaces;

// One row of the display timing: the dummy lines at the top (and as many at
// the bottom) and the CPU clock of a model and television standard; the line
// totals beside them are what the sums give, kept for checking by eye.
struct DisplayTiming {
    int32_t dummyLines;
    int32_t totalLines, fsLine, offLine;
    float cpuSpeed;  // MHz
};
// Indexed [model is VZ300][standard is NTSC].
extern const DisplayTiming DISPLAY_TIMINGS[2][2];

// The frame's line counts, the CPU clock and the T-states of a frame for a
// model and standard (0 VZ200 / PAL, else VZ300 / NTSC), as InitVZ sets them.
struct MachineTiming {
    Display lines;
    float cpuSpeed;  // MHz
    int32_t period;  // REGS.IPeriod
};
MachineTiming TimingFor(int32_t vzmodel, int32_t displayType);

// The system ROM and the cartridge that settings p name, read into area (the
// first 0x6800 bytes of an address space) as a reset reads them: 0, or the
// errno of the system ROM image, when area is left as it was. The places
// looked in for the system ROM go to tried when it is given.
int ReadRomArea(uint8_t *area, const Fprefs &p, std::vector<std::string> *tried = nullptr);
