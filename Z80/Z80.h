// Z80.h - our Z80 CPU core.
//
// What it emulates: the Zilog Z80, documented and undocumented instructions
// (CB, ED, DD/FD, DDCB/FDCB, IXH/IXL/IYH/IYL, flag bits 3 and 5, MEMPTR), with
// the T-state counts of Zilog's user manual.
//
// What it offers: ResetZ80, RunZ80 (one frame's budget of T-states), ExecZ80
// (one instruction) and IntZ80 (interrupt entry).
//
// What it needs from outside, as plain free functions linked in by the user
// of the core: RdZ80/WrZ80 for every memory access (opcode fetches included),
// InZ80/OutZ80 for every port access (8-bit port number), PatchZ80 for the
// opcode sequence ED FE, and LoopZ80 after every instruction.
//
// Usage:
//   Z80 cpu{}; cpu.IPeriod = 71590; ResetZ80(&cpu);
//   for (;;) RunZ80(&cpu);   // LoopZ80 is called after each instruction
#pragma once
#include <cstdint>

// A 16-bit register pair; either half can be read and written alone.
typedef union {
    uint16_t W;
    struct {
        uint8_t l, h;  // little-endian host
    } B;
} pair;

// Bits of Z80::IFF.
enum : uint8_t {
    IFF_1 = 0x01,     // maskable interrupts enabled
    IFF_IM1 = 0x02,   // interrupt mode 1
    IFF_IM2 = 0x04,   // interrupt mode 2 (neither bit: mode 0)
    IFF_2 = 0x40,     // copy of IFF1 taken at interrupt entry
    IFF_HALT = 0x80,  // CPU is halted
};

// Vector value meaning "no interrupt pending".
constexpr uint16_t INT_NONE = 0xFFFF;
// Vector value of the non-maskable interrupt.
constexpr uint16_t INT_NMI = 0x0066;

typedef struct {
    pair AF, BC, DE, HL, IX, IY, PC, SP;
    pair AF1, BC1, DE1, HL1;
    uint8_t IFF;
    uint8_t I;
    int32_t IPeriod;   // T-states per frame
    int32_t ICount;    // T-states left in this frame; may end slightly below 0
    int32_t IBackup;   // core's own copy of ICount (unused by the system)
    uint16_t IRequest; // pending vector, INT_NONE if none
    void *User;
    uint8_t TrapBadOps;
    uint16_t Trap;
    uint8_t Trace;
    // Our own fields beyond the record the system relies on.
    uint8_t R;         // refresh register: bit 7 as last loaded, bits 0-6 count fetches
    uint16_t WZ;       // internal MEMPTR register (shows in BIT n,(HL) flags 3 and 5)
    uint16_t Port;     // full 16-bit address of the current port access
    uint8_t Q;         // flags written by the last instruction (SCF/CCF bits 3 and 5)
    uint8_t EIPending; // reserved for the core
} Z80;

void ResetZ80(Z80 *R);
uint16_t RunZ80(Z80 *R);
uint16_t ExecZ80(Z80 *R);
void IntZ80(Z80 *R, uint16_t Vector);

// Supplied by the system that links the core.
uint8_t RdZ80(uint16_t A);
void WrZ80(uint16_t A, uint8_t V);
uint8_t InZ80(uint16_t Port);
void OutZ80(uint16_t Port, uint8_t V);
void PatchZ80(Z80 *R);
uint16_t LoopZ80(Z80 *R);
