// tables.h - flag lookup tables and T-state tables of the Z80 core.
//
// The T-state tables hold the counts of Zilog's Z80 CPU User Manual for whole
// instructions, prefixes included. Conditional instructions list the count of
// the path not taken; the core adds the difference when a jump, call or return
// is taken or a block instruction repeats.
#pragma once
#include <cstdint>

namespace z80tables {

enum : uint8_t {
    FC = 0x01,  // carry
    FN = 0x02,  // last operation was a subtraction
    FP = 0x04,  // parity / overflow
    FX = 0x08,  // undocumented: copy of bit 3 of a result
    FH = 0x10,  // half carry
    FY = 0x20,  // undocumented: copy of bit 5 of a result
    FZ = 0x40,  // zero
    FS = 0x80,  // sign
};

struct FlagTables {
    uint8_t SZ53[256];   // S, Z and bits 5 and 3 of a byte
    uint8_t SZ53P[256];  // the same with even parity in P
    uint8_t Inc[256];    // INC: all flags but C, indexed by the result
    uint8_t Dec[256];    // DEC: all flags but C, indexed by the result
};

constexpr FlagTables MakeFlagTables() {
    FlagTables t{};
    for (int v = 0; v < 256; v++) {
        uint8_t f = (v & (FS | FY | FX)) | (v == 0 ? FZ : 0);
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        t.SZ53[v] = f;
        t.SZ53P[v] = f | ((bits & 1) ? 0 : FP);
        t.Inc[v] = f | ((v & 0x0F) == 0x00 ? FH : 0) | (v == 0x80 ? FP : 0);
        t.Dec[v] = f | FN | ((v & 0x0F) == 0x0F ? FH : 0) | (v == 0x7F ? FP : 0);
    }
    return t;
}

inline constexpr FlagTables Flags = MakeFlagTables();

// Unprefixed opcodes. The prefixes CB, DD, ED and FD are charged with the
// instruction they introduce, from the tables below.
inline constexpr uint8_t Cycles[256] = {
//   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,  // 00
     8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4,  // 10
     7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,  // 20
     7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,  // 30
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 40
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 50
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 60
     7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 70
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 80
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 90
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // A0
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // B0
     5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11,  // C0
     5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,  // D0
     5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,  // E0
     5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,  // F0
};

// DD xx and FD xx. Opcodes that do not involve HL run as unprefixed ones, with
// the 4 T-states of the prefix added.
inline constexpr uint8_t CyclesXX[256] = {
//   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     8, 14, 11, 10,  8,  8, 11,  8,  8, 15, 11, 10,  8,  8, 11,  8,  // 00
    12, 14, 11, 10,  8,  8, 11,  8, 16, 15, 11, 10,  8,  8, 11,  8,  // 10
    11, 14, 20, 10,  8,  8, 11,  8, 11, 15, 20, 10,  8,  8, 11,  8,  // 20
    11, 14, 17, 10, 23, 23, 19,  8, 11, 15, 17, 10,  8,  8, 11,  8,  // 30
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 40
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 50
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 60
    19, 19, 19, 19, 19, 19,  8, 19,  8,  8,  8,  8,  8,  8, 19,  8,  // 70
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 80
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 90
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // A0
     8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // B0
     9, 14, 14, 14, 14, 15, 11, 15,  9, 14, 14,  0, 14, 21, 11, 15,  // C0
     9, 14, 14, 15, 14, 15, 11, 15,  9,  8, 14, 15, 14,  0, 11, 15,  // D0
     9, 14, 14, 23, 14, 15, 11, 15,  9,  8, 14,  8, 14,  0, 11, 15,  // E0
     9, 14, 14,  8, 14, 15, 11, 15,  9, 10, 14,  8, 14,  0, 11, 15,  // F0
};

// ED xx. The opcodes Zilog leaves undefined take 8 T-states and do nothing;
// the block instructions list one pass without repetition.
inline constexpr uint8_t CyclesED[256] = {
//   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 00
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 10
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 20
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 30
    12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 40
    12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 50
    12, 12, 15, 20,  8, 14,  8, 18, 12, 12, 15, 20,  8, 14,  8, 18,  // 60
    12, 12, 15, 20,  8, 14,  8,  8, 12, 12, 15, 20,  8, 14,  8,  8,  // 70
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 80
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 90
    16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // A0
    16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // B0
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // C0
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // D0
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // E0
     8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // F0
};

// CB xx: 8 on a register; on (HL) 12 for BIT and 15 for the others.
constexpr uint8_t CyclesCBAt(int op) {
    return (op & 7) != 6 ? 8 : (op & 0xC0) == 0x40 ? 12 : 15;
}
// DD CB d xx and FD CB d xx: 20 for BIT, 23 for the others.
constexpr uint8_t CyclesXCBAt(int op) { return (op & 0xC0) == 0x40 ? 20 : 23; }

// Extra T-states of a taken conditional jump, call or return, and of a block
// instruction that repeats.
inline constexpr int JrTaken = 5, CallTaken = 7, RetTaken = 6, BlockRepeat = 5;

}  // namespace z80tables
