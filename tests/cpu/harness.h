// harness.h - a bare machine for the CPU tests: a flat 64 KiB memory, the
// core's callbacks over it, and records of what the core asked of them.
#pragma once
#include <cstdint>
#include <string>

#include "Z80/Z80.h"

extern uint8_t Mem[0x10000];
extern Z80 Cpu;

// Input ports answer with the high byte of the full port address (Cpu.Port).
extern uint16_t LastInPort;     // port number handed to InZ80
extern uint16_t LastOutPort;    // port number handed to OutZ80
extern uint8_t LastOutValue;
extern int PatchCalls;          // calls of PatchZ80
extern void (*PatchHook)(Z80 *R);  // called from PatchZ80 when set
extern uint64_t LoopCalls;      // calls of LoopZ80
extern void (*LoopHook)(Z80 *R);  // called from LoopZ80 when set

// Clears memory, the records, the hooks and the page maps, and resets Cpu with the given frame.
void ResetHarness(int32_t period = 1000000);

// Maps every page of Mem as plain for the core, as the machine maps its plain memory;
// without them every access goes through the callbacks.
void MapHarnessMemory();

// The bytes of a file; empty when it cannot be read.
std::string ReadBinary(const std::string &path);
