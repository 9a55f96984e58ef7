// debugger.cpp - the stepped run and the debuggers' register and trace lines.
#include "debugger.h"

#include <cinttypes>
#include <cstdio>

void (*DEBUG_HOOK)(Z80 *R);
uint64_t DEBUG_TSTATES;

void RunZ80Stepped(Z80 *R) {
    while (R->ICount >= 0) {
        if (!DEBUG_HOOK) {
            RunZ80(R);  // adds the frame's budget itself
            // Returns rather than breaks, because the line after the loop would add IPeriod a
            // second time.
            return;
        }
        DEBUG_HOOK(R);
        // Read after the hook, so a change it makes to ICount is not counted as time run. With 5
        // left and 7 used, ICount ends at -2, 7 is added and the loop stops.
        const int32_t before = R->ICount;
        ExecZ80(R);
        DEBUG_TSTATES += uint64_t(before - R->ICount);
    }
    // ICount is below zero here, and adding keeps the overrun: from -2 the next frame starts 2
    // T-states short.
    R->ICount += R->IPeriod;
}

Z80Instruction DisasmAtZ80(uint16_t pc) {
    uint8_t bytes[Z80_MAX_INSTRUCTION_BYTES];
    // The length is known only after decoding, so the longest form is read; the cast wraps the
    // address from FFFF to 0000.
    for (int i = 0; i < Z80_MAX_INSTRUCTION_BYTES; i++) bytes[i] = RdZ80(uint16_t(pc + i));
    return DisasmZ80(pc, bytes);
}

static int InterruptMode(const Z80 *R) { return (R->IFF & IFF_IM2) ? 2 : (R->IFF & IFF_IM1) ? 1 : 0; }

void FormatRegisters(char *out, size_t size, const Z80 *R) {
    snprintf(out, size,
             "PC=%04X SP=%04X AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X "
             "AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM=%d IFF1=%d IFF2=%d HALT=%d MEMPTR=%04X",
             R->PC.W, R->SP.W, R->AF.W, R->BC.W, R->DE.W, R->HL.W, R->IX.W, R->IY.W, R->AF1.W, R->BC1.W,
             R->DE1.W, R->HL1.W, R->I, R->R, InterruptMode(R), (R->IFF & IFF_1) ? 1 : 0, (R->IFF & IFF_2) ? 1 : 0,
             (R->IFF & IFF_HALT) ? 1 : 0, R->WZ);
}

void FormatTraceLine(char *out, size_t size, const Z80 *R, uint64_t tstates) {
    const uint16_t pc = R->PC.W;
    uint8_t bytes[Z80_MAX_INSTRUCTION_BYTES];
    for (int i = 0; i < Z80_MAX_INSTRUCTION_BYTES; i++) bytes[i] = RdZ80(uint16_t(pc + i));
    const Z80Instruction in = DisasmZ80(pc, bytes);
    char hex[3 * Z80_MAX_INSTRUCTION_BYTES + 1] = "";
    // Each pass writes three characters and a terminator, which the next pass overwrites.
    for (int i = 0; i < in.length; i++) snprintf(hex + 3 * i, 4, "%02X ", bytes[i]);
    snprintf(out, size, "%04X  %-15s %-18s AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X T=%" PRIu64,
             pc, hex, in.text, R->AF.W, R->BC.W, R->DE.W, R->HL.W, R->IX.W, R->IY.W, R->SP.W, tstates);
}
