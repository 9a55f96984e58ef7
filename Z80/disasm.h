// disasm.h - a Z80 disassembler: one instruction from its bytes to text.
//
// Every opcode has a text, the undocumented ones included, in the forms the
// CPU executes them: IXH/IXL/IYH/IYL, SLL, the DDCB/FDCB forms that copy the
// result into a register ("RLC (IX+$05),B"), IN (C) and OUT (C),0, the NEG,
// RETN and IM copies. An ED opcode that does nothing, and a DD or FD prefix
// that the next prefix overrides, read "NOP*". A DD or FD before an opcode that
// does not use HL is spent and the opcode runs as it is, so it reads as that
// opcode, its length counting the prefix; before ED likewise.
//
// The length is what the core advances PC by for the instruction (before any
// jump), so a trace of the core and a listing step through the same bytes.
// Numbers are hexadecimal after '$'; relative jumps show their target.
//
// Usage:
//   uint8_t bytes[Z80_MAX_INSTRUCTION_BYTES];  // filled from pc on
//   Z80Instruction in = DisasmZ80(pc, bytes);  // in.text, in.length
#pragma once
#include <cstdint>

// The longest instruction: a spent DD or FD before a four-byte ED one.
constexpr int Z80_MAX_INSTRUCTION_BYTES = 5;

struct Z80Instruction {
    int length;      // bytes, 1 to Z80_MAX_INSTRUCTION_BYTES
    char text[32];   // "LD (IX+$05),A"; never empty
};

// Disassembles the instruction whose bytes (at least Z80_MAX_INSTRUCTION_BYTES
// of them) start at address pc.
Z80Instruction DisasmZ80(uint16_t pc, const uint8_t *bytes);
