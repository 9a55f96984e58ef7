// machine.h - machine reset and the image loaders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void InitVZ();                                     // reset: timing, CPU, ROM and cartridge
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
