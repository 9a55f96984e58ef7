// debugger.h - the machine run one instruction at a time, for a debugger.
//
// While DEBUG_HOOK is set, DoFrame runs its frame through RunZ80Stepped
// instead of RunZ80: the same instructions and the same scheduler calls, with
// the hook called before each instruction. The normal run pays one test a
// frame for it. The hook belongs to whoever debugs, above the machine
// (tulo-headless's --break, --trace and --watch; the window's monitor): the
// machine calls up through this pointer only. It may hold the machine while a
// monitor is open, change the registers, clear itself, or end the program.
//
// Usage:
//   DEBUG_HOOK = MyHook;   // void MyHook(Z80 *R): R is REGS, current
//   RunFrame();            // MyHook before every instruction of the frame
#pragma once
#include <cstddef>
#include <cstdint>

#include "../Z80/Z80.h"
#include "../Z80/disasm.h"

// The instruction hook; null for the normal run. Written by the debuggers.
extern void (*DEBUG_HOOK)(Z80 *R);
// T-states run through RunZ80Stepped, up to the start of the instruction the
// hook is called for; written only by RunZ80Stepped.
extern uint64_t DEBUG_TSTATES;

// One frame as RunZ80 runs it, with DEBUG_HOOK before each instruction. When
// the hook clears itself the rest of the frame runs at full speed.
void RunZ80Stepped(Z80 *R);

// The instruction at pc as the CPU would read it.
Z80Instruction DisasmAtZ80(uint16_t pc);

// "PC=040C SP=78F4 AF=0044 ... IM=1 IFF1=1 IFF2=1 HALT=0 MEMPTR=040C", one line.
void FormatRegisters(char *out, size_t size, const Z80 *R);

// One line of a trace: the instruction at PC (address, bytes, text) with the
// registers before it runs and the T-states up to its start.
void FormatTraceLine(char *out, size_t size, const Z80 *R, uint64_t tstates);
