// basicrom.h - what the machine knows about the BASIC ROM it runs: where its
// line input waits for a line, and so when its cold start is over.
//
// Nothing is assumed of a particular ROM: the line input is found by its code
// in the image in memory. It points HL at a flag byte in RAM (LD HL,nn) and,
// a few instructions on, spins on BIT b,(HL) / JR Z back onto the BIT until
// the keyboard interrupt has taken a whole line and set the bit on RETURN;
// while the bit is set the editor takes no keys. In BASIC V2.0 the spin is at
// 0x040C, on bit 0 of 0x7839.
//
// After a reset the ROM clears and sets up its system variables and the BASIC
// pointers, prints its greeting and READY and only then waits in that loop: a
// program loaded before would be wiped or would find the ROM unprepared.
//
// Usage:
//   InitVZ(); BootVZ(); LoadVZFile("game.vz"); then the frame loop
#pragma once
#include <cstdint>

struct LineInputLoop {
    uint16_t at;    // the BIT b,(HL) of the spin; the JR Z follows at at + 2
    uint16_t flag;  // the flag byte it tests
    uint8_t bit;    // the bit tested, as a mask
};

// The first such loop in the ROM area (0x0000-0x3FFF of VZMEM); false when
// the ROM has none.
bool FindLineInput(LineInputLoop *loop);

// The CPU stands in the ROM's line input, waiting for a line: outside an
// interrupt, with the ROM's system variables set up.
bool AtLineInput();

// The cold start after a reset is over: the ROM waits in its line input, or
// no ROM image loaded, so that no cold start runs.
bool BootDone();

// Frames within which the cold start is taken to be over in any case (a ROM
// whose line input is not found, or one that never reaches it). BASIC V2.0
// shows READY at frame 38, 103 with the disk cartridge, and a frame ends in
// the line input at most 62 frames later (in PAL the end of a frame drifts
// slowly across the keyboard interrupt).
constexpr int BOOT_FRAMES_LIMIT = 500;

// Runs ordinary frames until BootDone(), RUNNING turns false or
// BOOT_FRAMES_LIMIT frames have run; returns the number of frames run. A menu
// asked for meanwhile stays asked for (MENUACTIVE): the frame loop opens it
// once the cold start is over and the program's files are in.
int BootVZ();
