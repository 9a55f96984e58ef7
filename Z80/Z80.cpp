// Z80.cpp - the Z80 instruction set, the run loop and the interrupt entry.
//
// One instruction per ExecZ80: the opcode is fetched, its T-states are taken
// from ICount, it runs, and LoopZ80 follows. The unprefixed, DD and FD opcode
// sets share one switch, instantiated three times over the register that
// stands in for HL (HL itself, IX, IY). A block instruction that repeats runs
// one pass per ExecZ80 and leaves PC on itself, as the real CPU does between
// its passes.
#include "Z80.h"

#include "tables.h"

using namespace z80tables;

namespace {

// MARK: registers

#define rA R->AF.B.h
#define rF R->AF.B.l
#define rB R->BC.B.h
#define rC R->BC.B.l
#define rD R->DE.B.h
#define rE R->DE.B.l
#define rH R->HL.B.h
#define rL R->HL.B.l
#define rPC R->PC.W
#define rSP R->SP.W
#define rWZ R->WZ

// The register that an instruction names HL: HL, IX or IY after a DD or FD prefix.
template <int X>
inline pair &Idx(Z80 *R) {
    if constexpr (X == 0) return R->HL;
    else if constexpr (X == 1) return R->IX;
    else return R->IY;
}

// Flags written by an instruction; Q remembers them for SCF and CCF, whose
// bits 3 and 5 depend on whether the instruction before them set the flags.
inline void SetF(Z80 *R, uint8_t f) { rF = f; R->Q = f; }

// MARK: memory and fetches

// An M1 cycle: the opcode is read and the refresh counter (bits 0-6 of R) steps.
inline uint8_t FetchOp(Z80 *R) {
    R->R = (R->R & 0x80) | ((R->R + 1) & 0x7F);
    return RdZ80(rPC++);
}

inline uint8_t Imm8(Z80 *R) { return RdZ80(rPC++); }

inline uint16_t Imm16(Z80 *R) {
    const uint8_t lo = RdZ80(rPC++);
    const uint8_t hi = RdZ80(rPC++);
    return lo | (hi << 8);
}

inline uint16_t Rd16(uint16_t a) {
    const uint8_t lo = RdZ80(a);
    const uint8_t hi = RdZ80(uint16_t(a + 1));
    return lo | (hi << 8);
}

inline void Wr16(uint16_t a, uint16_t v) {
    WrZ80(a, v & 0xFF);
    WrZ80(uint16_t(a + 1), v >> 8);
}

inline void Push(Z80 *R, uint16_t v) {
    WrZ80(--rSP, v >> 8);
    WrZ80(--rSP, v & 0xFF);
}

inline uint16_t Pop(Z80 *R) {
    const uint8_t lo = RdZ80(rSP++);
    const uint8_t hi = RdZ80(rSP++);
    return lo | (hi << 8);
}

// Operand address of an (HL) instruction; after a prefix, (IX+d) or (IY+d)
// with the displacement byte read here, and MEMPTR holding the sum.
template <int X>
inline uint16_t AddrHL(Z80 *R) {
    if constexpr (X == 0) {
        return R->HL.W;
    } else {
        const uint16_t a = Idx<X>(R).W + int8_t(Imm8(R));
        rWZ = a;
        return a;
    }
}

// The 8-bit registers in the order of the opcode's register field; index 6,
// (HL), is handled by the callers.
inline uint8_t &Reg8(Z80 *R, int i) {
    switch (i) {
    case 0: return rB;
    case 1: return rC;
    case 2: return rD;
    case 3: return rE;
    case 4: return rH;
    case 5: return rL;
    default: return rA;
    }
}

// MARK: arithmetic and logic

inline void Add8(Z80 *R, uint8_t v, unsigned carry) {
    const unsigned a = rA, r = a + v + carry;
    SetF(R, Flags.SZ53[r & 0xFF] | ((a ^ v ^ r) & FH) | (((a ^ r) & (v ^ r) & 0x80) >> 5) | (r >> 8));
    rA = r;
}

inline void Sub8(Z80 *R, uint8_t v, unsigned carry) {
    const unsigned a = rA, r = a - v - carry;
    SetF(R, Flags.SZ53[r & 0xFF] | FN | ((a ^ v ^ r) & FH) | (((a ^ v) & (a ^ r) & 0x80) >> 5) |
                ((r >> 8) & FC));
    rA = r;
}

// CP: a subtraction that keeps A; bits 3 and 5 come from the operand.
inline void Cp8(Z80 *R, uint8_t v) {
    const unsigned a = rA, r = a - v;
    SetF(R, (Flags.SZ53[r & 0xFF] & (FS | FZ)) | (v & (FX | FY)) | FN | ((a ^ v ^ r) & FH) |
                (((a ^ v) & (a ^ r) & 0x80) >> 5) | ((r >> 8) & FC));
}

inline void And8(Z80 *R, uint8_t v) { rA &= v; SetF(R, Flags.SZ53P[rA] | FH); }
inline void Xor8(Z80 *R, uint8_t v) { rA ^= v; SetF(R, Flags.SZ53P[rA]); }
inline void Or8(Z80 *R, uint8_t v) { rA |= v; SetF(R, Flags.SZ53P[rA]); }

inline uint8_t Inc8(Z80 *R, uint8_t v) {
    ++v;
    SetF(R, (rF & FC) | Flags.Inc[v]);
    return v;
}

inline uint8_t Dec8(Z80 *R, uint8_t v) {
    --v;
    SetF(R, (rF & FC) | Flags.Dec[v]);
    return v;
}

// ADD HL,rr (and IX, IY): S, Z and P/V stay; H and C from bits 11 and 15.
inline uint16_t Add16(Z80 *R, uint16_t a, uint16_t b) {
    const uint32_t r = uint32_t(a) + b;
    rWZ = a + 1;
    SetF(R, (rF & (FS | FZ | FP)) | ((r >> 8) & (FX | FY)) | (((a ^ b ^ r) >> 8) & FH) | (r >> 16));
    return r;
}

inline void Adc16(Z80 *R, uint16_t b) {
    const uint32_t a = R->HL.W, r = a + b + (rF & FC);
    rWZ = a + 1;
    SetF(R, ((r >> 8) & (FS | FX | FY)) | ((r & 0xFFFF) ? 0 : FZ) | (((a ^ b ^ r) >> 8) & FH) |
                ((~(a ^ b) & (a ^ r) & 0x8000) >> 13) | (r >> 16));
    R->HL.W = r;
}

inline void Sbc16(Z80 *R, uint16_t b) {
    const uint32_t a = R->HL.W, r = a - b - (rF & FC);
    rWZ = a + 1;
    SetF(R, ((r >> 8) & (FS | FX | FY)) | ((r & 0xFFFF) ? 0 : FZ) | FN | (((a ^ b ^ r) >> 8) & FH) |
                (((a ^ b) & (a ^ r) & 0x8000) >> 13) | ((r >> 16) & FC));
    R->HL.W = r;
}

inline void Daa(Z80 *R) {
    const uint8_t a = rA, f = rF;
    uint8_t diff = 0, c = f & FC, h;
    if ((f & FH) || (a & 0x0F) > 9) diff = 0x06;
    if (c || a > 0x99) { diff |= 0x60; c = FC; }
    if (f & FN) {
        h = ((f & FH) && (a & 0x0F) < 6) ? FH : 0;
        rA = a - diff;
    } else {
        h = ((a & 0x0F) > 9) ? FH : 0;
        rA = a + diff;
    }
    SetF(R, Flags.SZ53P[rA] | h | (f & FN) | c);
}

// The CB rotates and shifts, selected by bits 3-5 of the opcode.
inline uint8_t Rot(Z80 *R, int kind, uint8_t v) {
    uint8_t r, c;
    switch (kind) {
    case 0: r = (v << 1) | (v >> 7); c = v >> 7; break;          // RLC
    case 1: r = (v >> 1) | (v << 7); c = v & 1; break;           // RRC
    case 2: r = (v << 1) | (rF & FC); c = v >> 7; break;         // RL
    case 3: r = (v >> 1) | (rF << 7); c = v & 1; break;          // RR
    case 4: r = v << 1; c = v >> 7; break;                       // SLA
    case 5: r = (v >> 1) | (v & 0x80); c = v & 1; break;         // SRA
    case 6: r = (v << 1) | 1; c = v >> 7; break;                 // SLL (undocumented)
    default: r = v >> 1; c = v & 1; break;                       // SRL
    }
    SetF(R, Flags.SZ53P[r] | c);
    return r;
}

// BIT n: bits 3 and 5 come from xy, which is the register tested, or the high
// byte of MEMPTR for (HL), or of the address for (IX+d).
inline void Bit(Z80 *R, int n, uint8_t v, uint8_t xy) {
    const uint8_t m = v & (1 << n);
    SetF(R, (rF & FC) | FH | (xy & (FX | FY)) | (m ? (m & FS) : (FZ | FP)));
}

// MARK: block instructions

inline bool Ldx(Z80 *R, int step) {  // LDI, LDD
    const uint8_t v = RdZ80(R->HL.W);
    WrZ80(R->DE.W, v);
    R->HL.W += step;
    R->DE.W += step;
    --R->BC.W;
    const uint8_t n = v + rA;
    SetF(R, (rF & (FS | FZ | FC)) | (n & FX) | ((n << 4) & FY) | (R->BC.W ? FP : 0));
    return R->BC.W != 0;
}

inline bool Cpx(Z80 *R, int step) {  // CPI, CPD; true while BC != 0 and no match
    const uint8_t v = RdZ80(R->HL.W);
    R->HL.W += step;
    rWZ += step;
    --R->BC.W;
    const uint8_t r = rA - v;
    const uint8_t h = (rA ^ v ^ r) & FH;
    const uint8_t n = r - (h >> 4);
    SetF(R, (rF & FC) | FN | (Flags.SZ53[r] & (FS | FZ)) | h | (n & FX) | ((n << 4) & FY) |
                (R->BC.W ? FP : 0));
    return R->BC.W != 0 && r != 0;
}

// Flags of the block input and output instructions: k is the byte moved plus
// the low byte of C+1, C-1 or L, as the instruction defines it.
inline void IoBlockFlags(Z80 *R, uint8_t v, unsigned k) {
    SetF(R, Flags.SZ53[rB] | ((v >> 6) & FN) | (k > 0xFF ? (FH | FC) : 0) |
                (Flags.SZ53P[(k & 7) ^ rB] & FP));
}

inline bool Inx(Z80 *R, int step) {  // INI, IND
    R->Port = R->BC.W;
    const uint8_t v = InZ80(rC);
    WrZ80(R->HL.W, v);
    rWZ = R->BC.W + step;
    --rB;
    R->HL.W += step;
    IoBlockFlags(R, v, v + uint8_t(rC + step));
    return rB != 0;
}

inline bool Outx(Z80 *R, int step) {  // OUTI, OUTD
    const uint8_t v = RdZ80(R->HL.W);
    --rB;
    R->Port = R->BC.W;
    OutZ80(rC, v);
    R->HL.W += step;
    rWZ = R->BC.W + step;
    IoBlockFlags(R, v, v + rL);
    return rB != 0;
}

// A repeating pass: PC goes back onto the instruction, which runs again.
inline void Repeat(Z80 *R) {
    rPC -= 2;
    R->ICount -= BlockRepeat;
}

// MARK: CB, DDCB/FDCB and ED opcodes

void ExecCB(Z80 *R) {
    const uint8_t op = FetchOp(R);
    const int r = op & 7, n = (op >> 3) & 7;
    R->ICount -= CyclesCBAt(op);
    uint8_t v = r == 6 ? RdZ80(R->HL.W) : Reg8(R, r);
    switch (op >> 6) {
    case 0: v = Rot(R, n, v); break;
    case 1: Bit(R, n, v, r == 6 ? rWZ >> 8 : v); return;
    case 2: v &= ~(1 << n); break;
    default: v |= 1 << n; break;
    }
    if (r == 6) WrZ80(R->HL.W, v);
    else Reg8(R, r) = v;
}

// DD CB d op / FD CB d op: the displacement comes before the opcode, which is
// read without an M1 cycle. Apart from BIT, the result goes back to (IX+d) and,
// for a register field other than 6, into that register as well.
void ExecXCB(Z80 *R, pair &xr) {
    const uint16_t a = xr.W + int8_t(Imm8(R));
    rWZ = a;
    const uint8_t op = Imm8(R);
    const int r = op & 7, n = (op >> 3) & 7;
    R->ICount -= CyclesXCBAt(op);
    uint8_t v = RdZ80(a);
    switch (op >> 6) {
    case 0: v = Rot(R, n, v); break;
    case 1: Bit(R, n, v, a >> 8); return;
    case 2: v &= ~(1 << n); break;
    default: v |= 1 << n; break;
    }
    WrZ80(a, v);
    if (r != 6) Reg8(R, r) = v;
}

// IN r,(C): the flags follow the byte read.
inline uint8_t InC(Z80 *R) {
    R->Port = R->BC.W;
    rWZ = R->BC.W + 1;
    const uint8_t v = InZ80(rC);
    SetF(R, Flags.SZ53P[v] | (rF & FC));
    return v;
}

inline void OutC(Z80 *R, uint8_t v) {
    R->Port = R->BC.W;
    rWZ = R->BC.W + 1;
    OutZ80(rC, v);
}

inline void LdMem16(Z80 *R, uint16_t v) {  // LD (nn),rr
    const uint16_t a = Imm16(R);
    Wr16(a, v);
    rWZ = a + 1;
}

inline uint16_t LdReg16(Z80 *R) {  // LD rr,(nn)
    const uint16_t a = Imm16(R);
    rWZ = a + 1;
    return Rd16(a);
}

inline void Neg(Z80 *R) {
    const uint8_t v = rA;
    rA = 0;
    Sub8(R, v, 0);
}

// RETN and RETI: both restore IFF1 from IFF2.
inline void Retn(Z80 *R) {
    rPC = Pop(R);
    rWZ = rPC;
    R->IFF = (R->IFF & ~IFF_1) | ((R->IFF & IFF_2) ? IFF_1 : 0);
}

inline void SetIM(Z80 *R, uint8_t bits) { R->IFF = (R->IFF & ~(IFF_IM1 | IFF_IM2)) | bits; }

// LD A,I and LD A,R: P/V shows IFF2.
inline void LdAIR(Z80 *R, uint8_t v) {
    rA = v;
    SetF(R, Flags.SZ53[v] | (rF & FC) | ((R->IFF & IFF_2) ? FP : 0));
}

void ExecED(Z80 *R) {
    const uint8_t op = FetchOp(R);
    R->ICount -= CyclesED[op];
    switch (op) {
    case 0x40: rB = InC(R); break;                  // IN B,(C)
    case 0x48: rC = InC(R); break;                  // IN C,(C)
    case 0x50: rD = InC(R); break;                  // IN D,(C)
    case 0x58: rE = InC(R); break;                  // IN E,(C)
    case 0x60: rH = InC(R); break;                  // IN H,(C)
    case 0x68: rL = InC(R); break;                  // IN L,(C)
    case 0x70: InC(R); break;                       // IN F,(C): flags only
    case 0x78: rA = InC(R); break;                  // IN A,(C)
    case 0x41: OutC(R, rB); break;                  // OUT (C),B
    case 0x49: OutC(R, rC); break;                  // OUT (C),C
    case 0x51: OutC(R, rD); break;                  // OUT (C),D
    case 0x59: OutC(R, rE); break;                  // OUT (C),E
    case 0x61: OutC(R, rH); break;                  // OUT (C),H
    case 0x69: OutC(R, rL); break;                  // OUT (C),L
    case 0x71: OutC(R, 0); break;                   // OUT (C),0
    case 0x79: OutC(R, rA); break;                  // OUT (C),A
    case 0x42: Sbc16(R, R->BC.W); break;            // SBC HL,BC
    case 0x52: Sbc16(R, R->DE.W); break;            // SBC HL,DE
    case 0x62: Sbc16(R, R->HL.W); break;            // SBC HL,HL
    case 0x72: Sbc16(R, rSP); break;                // SBC HL,SP
    case 0x4A: Adc16(R, R->BC.W); break;            // ADC HL,BC
    case 0x5A: Adc16(R, R->DE.W); break;            // ADC HL,DE
    case 0x6A: Adc16(R, R->HL.W); break;            // ADC HL,HL
    case 0x7A: Adc16(R, rSP); break;                // ADC HL,SP
    case 0x43: LdMem16(R, R->BC.W); break;          // LD (nn),BC
    case 0x53: LdMem16(R, R->DE.W); break;          // LD (nn),DE
    case 0x63: LdMem16(R, R->HL.W); break;          // LD (nn),HL
    case 0x73: LdMem16(R, rSP); break;              // LD (nn),SP
    case 0x4B: R->BC.W = LdReg16(R); break;         // LD BC,(nn)
    case 0x5B: R->DE.W = LdReg16(R); break;         // LD DE,(nn)
    case 0x6B: R->HL.W = LdReg16(R); break;         // LD HL,(nn)
    case 0x7B: rSP = LdReg16(R); break;             // LD SP,(nn)
    case 0x44: case 0x4C: case 0x54: case 0x5C:
    case 0x64: case 0x6C: case 0x74: case 0x7C:
        Neg(R); break;                              // NEG
    case 0x45: case 0x4D: case 0x55: case 0x5D:
    case 0x65: case 0x6D: case 0x75: case 0x7D:
        Retn(R); break;                             // RETN, RETI
    case 0x46: case 0x4E: case 0x66: case 0x6E:
        SetIM(R, 0); break;                         // IM 0
    case 0x56: case 0x76:
        SetIM(R, IFF_IM1); break;                   // IM 1
    case 0x5E: case 0x7E:
        SetIM(R, IFF_IM2); break;                   // IM 2
    case 0x47: R->I = rA; break;                    // LD I,A
    case 0x4F: R->R = rA; break;                    // LD R,A
    case 0x57: LdAIR(R, R->I); break;               // LD A,I
    case 0x5F: LdAIR(R, R->R); break;               // LD A,R
    case 0x67: {                                    // RRD
        const uint8_t m = RdZ80(R->HL.W);
        WrZ80(R->HL.W, (rA << 4) | (m >> 4));
        rA = (rA & 0xF0) | (m & 0x0F);
        rWZ = R->HL.W + 1;
        SetF(R, Flags.SZ53P[rA] | (rF & FC));
        break;
    }
    case 0x6F: {                                    // RLD
        const uint8_t m = RdZ80(R->HL.W);
        WrZ80(R->HL.W, (m << 4) | (rA & 0x0F));
        rA = (rA & 0xF0) | (m >> 4);
        rWZ = R->HL.W + 1;
        SetF(R, Flags.SZ53P[rA] | (rF & FC));
        break;
    }
    case 0xA0: Ldx(R, 1); break;                    // LDI
    case 0xA8: Ldx(R, -1); break;                   // LDD
    case 0xB0:                                      // LDIR
        if (Ldx(R, 1)) { Repeat(R); rWZ = rPC + 1; }
        break;
    case 0xB8:                                      // LDDR
        if (Ldx(R, -1)) { Repeat(R); rWZ = rPC + 1; }
        break;
    case 0xA1: Cpx(R, 1); break;                    // CPI
    case 0xA9: Cpx(R, -1); break;                   // CPD
    case 0xB1:                                      // CPIR
        if (Cpx(R, 1)) { Repeat(R); rWZ = rPC + 1; }
        break;
    case 0xB9:                                      // CPDR
        if (Cpx(R, -1)) { Repeat(R); rWZ = rPC + 1; }
        break;
    case 0xA2: Inx(R, 1); break;                    // INI
    case 0xAA: Inx(R, -1); break;                   // IND
    case 0xB2: if (Inx(R, 1)) Repeat(R); break;     // INIR
    case 0xBA: if (Inx(R, -1)) Repeat(R); break;    // INDR
    case 0xA3: Outx(R, 1); break;                   // OUTI
    case 0xAB: Outx(R, -1); break;                  // OUTD
    case 0xB3: if (Outx(R, 1)) Repeat(R); break;    // OTIR
    case 0xBB: if (Outx(R, -1)) Repeat(R); break;   // OTDR
    case 0xFE: PatchZ80(R); break;                  // the emulator's trap
    default: break;                                 // undefined: 8 T-states, no effect
    }
}

// MARK: unprefixed, DD and FD opcodes

template <int X> void ExecIndexed(Z80 *R, uint8_t q);

// Runs opcode op, already fetched and charged. X selects what stands in for
// HL: 0 HL, 1 IX, 2 IY. H and L in the register fields become the halves of
// IX or IY, except in the instructions that also use (IX+d). q holds the flags
// of the previous instruction if it set them, else 0 (for SCF and CCF).
template <int X>
inline void Exec(Z80 *R, uint8_t op, uint8_t q) {
    pair &xr = Idx<X>(R);
#define XH xr.B.h
#define XL xr.B.l
#define MEM RdZ80(AddrHL<X>(R))

// LD r,r' with the destination d, or dm when the source is (HL).
#define LD_ROW(o, d, dm)                                                                    \
    case o + 0: d = rB; break;                                                              \
    case o + 1: d = rC; break;                                                              \
    case o + 2: d = rD; break;                                                              \
    case o + 3: d = rE; break;                                                              \
    case o + 4: d = XH; break;                                                              \
    case o + 5: d = XL; break;                                                              \
    case o + 6: dm = MEM; break;                                                            \
    case o + 7: d = rA; break;

// An ALU operation over the eight operands of its row.
#define ALU_ROW(o, OP)                                                                      \
    case o + 0: OP(rB); break;                                                              \
    case o + 1: OP(rC); break;                                                              \
    case o + 2: OP(rD); break;                                                              \
    case o + 3: OP(rE); break;                                                              \
    case o + 4: OP(XH); break;                                                              \
    case o + 5: OP(XL); break;                                                              \
    case o + 6: OP(MEM); break;                                                             \
    case o + 7: OP(rA); break;

#define ADD_(v) Add8(R, v, 0)
#define ADC_(v) Add8(R, v, rF & FC)
#define SUB_(v) Sub8(R, v, 0)
#define SBC_(v) Sub8(R, v, rF & FC)
#define AND_(v) And8(R, v)
#define XOR_(v) Xor8(R, v)
#define OR_(v) Or8(R, v)
#define CP_(v) Cp8(R, v)

#define JR_IF(cond)                                                                         \
    {                                                                                       \
        const int8_t d = int8_t(Imm8(R));                                                   \
        if (cond) { rPC += d; rWZ = rPC; R->ICount -= JrTaken; }                            \
    }
#define JP_IF(cond)                                                                         \
    {                                                                                       \
        const uint16_t a = Imm16(R);                                                        \
        rWZ = a;                                                                            \
        if (cond) rPC = a;                                                                  \
    }
#define CALL_IF(cond)                                                                       \
    {                                                                                       \
        const uint16_t a = Imm16(R);                                                        \
        rWZ = a;                                                                            \
        if (cond) { Push(R, rPC); rPC = a; R->ICount -= CallTaken; }                        \
    }
#define RET_IF(cond)                                                                        \
    if (cond) { rPC = Pop(R); rWZ = rPC; R->ICount -= RetTaken; }
#define RST(a)                                                                              \
    Push(R, rPC);                                                                           \
    rPC = a;                                                                                \
    rWZ = a;

    switch (op) {
    case 0x00: break;                                                       // NOP
    case 0x01: R->BC.W = Imm16(R); break;                                   // LD BC,nn
    case 0x02:                                                              // LD (BC),A
        WrZ80(R->BC.W, rA);
        rWZ = (rA << 8) | ((R->BC.W + 1) & 0xFF);
        break;
    case 0x03: ++R->BC.W; break;                                            // INC BC
    case 0x04: rB = Inc8(R, rB); break;                                     // INC B
    case 0x05: rB = Dec8(R, rB); break;                                     // DEC B
    case 0x06: rB = Imm8(R); break;                                         // LD B,n
    case 0x07:                                                              // RLCA
        rA = (rA << 1) | (rA >> 7);
        SetF(R, (rF & (FS | FZ | FP)) | (rA & (FX | FY | FC)));
        break;
    case 0x08: {                                                            // EX AF,AF'
        const uint16_t t = R->AF.W;
        R->AF.W = R->AF1.W;
        R->AF1.W = t;
        break;
    }
    case 0x09: xr.W = Add16(R, xr.W, R->BC.W); break;                       // ADD HL,BC
    case 0x0A: rA = RdZ80(R->BC.W); rWZ = R->BC.W + 1; break;               // LD A,(BC)
    case 0x0B: --R->BC.W; break;                                            // DEC BC
    case 0x0C: rC = Inc8(R, rC); break;                                     // INC C
    case 0x0D: rC = Dec8(R, rC); break;                                     // DEC C
    case 0x0E: rC = Imm8(R); break;                                         // LD C,n
    case 0x0F: {                                                            // RRCA
        const uint8_t c = rA & 1;
        rA = (rA >> 1) | (rA << 7);
        SetF(R, (rF & (FS | FZ | FP)) | (rA & (FX | FY)) | c);
        break;
    }
    case 0x10: JR_IF(--rB != 0) break;                                      // DJNZ e
    case 0x11: R->DE.W = Imm16(R); break;                                   // LD DE,nn
    case 0x12:                                                              // LD (DE),A
        WrZ80(R->DE.W, rA);
        rWZ = (rA << 8) | ((R->DE.W + 1) & 0xFF);
        break;
    case 0x13: ++R->DE.W; break;                                            // INC DE
    case 0x14: rD = Inc8(R, rD); break;                                     // INC D
    case 0x15: rD = Dec8(R, rD); break;                                     // DEC D
    case 0x16: rD = Imm8(R); break;                                         // LD D,n
    case 0x17: {                                                            // RLA
        const uint8_t c = rA >> 7;
        rA = (rA << 1) | (rF & FC);
        SetF(R, (rF & (FS | FZ | FP)) | (rA & (FX | FY)) | c);
        break;
    }
    case 0x18: {                                                            // JR e
        const int8_t d = int8_t(Imm8(R));
        rPC += d;
        rWZ = rPC;
        break;
    }
    case 0x19: xr.W = Add16(R, xr.W, R->DE.W); break;                       // ADD HL,DE
    case 0x1A: rA = RdZ80(R->DE.W); rWZ = R->DE.W + 1; break;               // LD A,(DE)
    case 0x1B: --R->DE.W; break;                                            // DEC DE
    case 0x1C: rE = Inc8(R, rE); break;                                     // INC E
    case 0x1D: rE = Dec8(R, rE); break;                                     // DEC E
    case 0x1E: rE = Imm8(R); break;                                         // LD E,n
    case 0x1F: {                                                            // RRA
        const uint8_t c = rA & 1;
        rA = (rA >> 1) | (rF << 7);
        SetF(R, (rF & (FS | FZ | FP)) | (rA & (FX | FY)) | c);
        break;
    }
    case 0x20: JR_IF(!(rF & FZ)) break;                                     // JR NZ,e
    case 0x21: xr.W = Imm16(R); break;                                      // LD HL,nn
    case 0x22: LdMem16(R, xr.W); break;                                     // LD (nn),HL
    case 0x23: ++xr.W; break;                                               // INC HL
    case 0x24: XH = Inc8(R, XH); break;                                     // INC H
    case 0x25: XH = Dec8(R, XH); break;                                     // DEC H
    case 0x26: XH = Imm8(R); break;                                         // LD H,n
    case 0x27: Daa(R); break;                                               // DAA
    case 0x28: JR_IF(rF & FZ) break;                                        // JR Z,e
    case 0x29: xr.W = Add16(R, xr.W, xr.W); break;                          // ADD HL,HL
    case 0x2A: xr.W = LdReg16(R); break;                                    // LD HL,(nn)
    case 0x2B: --xr.W; break;                                               // DEC HL
    case 0x2C: XL = Inc8(R, XL); break;                                     // INC L
    case 0x2D: XL = Dec8(R, XL); break;                                     // DEC L
    case 0x2E: XL = Imm8(R); break;                                         // LD L,n
    case 0x2F:                                                              // CPL
        rA = ~rA;
        SetF(R, (rF & (FS | FZ | FP | FC)) | FH | FN | (rA & (FX | FY)));
        break;
    case 0x30: JR_IF(!(rF & FC)) break;                                     // JR NC,e
    case 0x31: rSP = Imm16(R); break;                                       // LD SP,nn
    case 0x32: {                                                            // LD (nn),A
        const uint16_t a = Imm16(R);
        WrZ80(a, rA);
        rWZ = (rA << 8) | ((a + 1) & 0xFF);
        break;
    }
    case 0x33: ++rSP; break;                                                // INC SP
    case 0x34: {                                                            // INC (HL)
        const uint16_t a = AddrHL<X>(R);
        WrZ80(a, Inc8(R, RdZ80(a)));
        break;
    }
    case 0x35: {                                                            // DEC (HL)
        const uint16_t a = AddrHL<X>(R);
        WrZ80(a, Dec8(R, RdZ80(a)));
        break;
    }
    case 0x36: {                                                            // LD (HL),n
        const uint16_t a = AddrHL<X>(R);
        WrZ80(a, Imm8(R));
        break;
    }
    case 0x37:                                                              // SCF
        SetF(R, (rF & (FS | FZ | FP)) | FC | (((q ^ rF) | rA) & (FX | FY)));
        break;
    case 0x38: JR_IF(rF & FC) break;                                        // JR C,e
    case 0x39: xr.W = Add16(R, xr.W, rSP); break;                           // ADD HL,SP
    case 0x3A: {                                                            // LD A,(nn)
        const uint16_t a = Imm16(R);
        rA = RdZ80(a);
        rWZ = a + 1;
        break;
    }
    case 0x3B: --rSP; break;                                                // DEC SP
    case 0x3C: rA = Inc8(R, rA); break;                                     // INC A
    case 0x3D: rA = Dec8(R, rA); break;                                     // DEC A
    case 0x3E: rA = Imm8(R); break;                                         // LD A,n
    case 0x3F:                                                              // CCF
        SetF(R, ((rF & (FS | FZ | FP | FC)) | ((rF & FC) << 4) | (((q ^ rF) | rA) & (FX | FY))) ^ FC);
        break;

    LD_ROW(0x40, rB, rB)                                                    // LD B,r
    LD_ROW(0x48, rC, rC)                                                    // LD C,r
    LD_ROW(0x50, rD, rD)                                                    // LD D,r
    LD_ROW(0x58, rE, rE)                                                    // LD E,r
    LD_ROW(0x60, XH, rH)                                                    // LD H,r
    LD_ROW(0x68, XL, rL)                                                    // LD L,r
    case 0x70: WrZ80(AddrHL<X>(R), rB); break;                              // LD (HL),B
    case 0x71: WrZ80(AddrHL<X>(R), rC); break;                              // LD (HL),C
    case 0x72: WrZ80(AddrHL<X>(R), rD); break;                              // LD (HL),D
    case 0x73: WrZ80(AddrHL<X>(R), rE); break;                              // LD (HL),E
    case 0x74: WrZ80(AddrHL<X>(R), rH); break;                              // LD (HL),H
    case 0x75: WrZ80(AddrHL<X>(R), rL); break;                              // LD (HL),L
    case 0x76:                                                              // HALT
        --rPC;
        R->IFF |= IFF_HALT;
        break;
    case 0x77: WrZ80(AddrHL<X>(R), rA); break;                              // LD (HL),A
    LD_ROW(0x78, rA, rA)                                                    // LD A,r

    ALU_ROW(0x80, ADD_)                                                     // ADD A,r
    ALU_ROW(0x88, ADC_)                                                     // ADC A,r
    ALU_ROW(0x90, SUB_)                                                     // SUB r
    ALU_ROW(0x98, SBC_)                                                     // SBC A,r
    ALU_ROW(0xA0, AND_)                                                     // AND r
    ALU_ROW(0xA8, XOR_)                                                     // XOR r
    ALU_ROW(0xB0, OR_)                                                      // OR r
    ALU_ROW(0xB8, CP_)                                                      // CP r

    case 0xC0: RET_IF(!(rF & FZ)) break;                                    // RET NZ
    case 0xC1: R->BC.W = Pop(R); break;                                     // POP BC
    case 0xC2: JP_IF(!(rF & FZ)) break;                                     // JP NZ,nn
    case 0xC3: rPC = rWZ = Imm16(R); break;                                 // JP nn
    case 0xC4: CALL_IF(!(rF & FZ)) break;                                   // CALL NZ,nn
    case 0xC5: Push(R, R->BC.W); break;                                     // PUSH BC
    case 0xC6: Add8(R, Imm8(R), 0); break;                                  // ADD A,n
    case 0xC7: RST(0x00) break;                                             // RST 00
    case 0xC8: RET_IF(rF & FZ) break;                                       // RET Z
    case 0xC9: rPC = rWZ = Pop(R); break;                                   // RET
    case 0xCA: JP_IF(rF & FZ) break;                                        // JP Z,nn
    case 0xCB:                                                              // CB prefix
        if constexpr (X == 0) ExecCB(R);
        break;
    case 0xCC: CALL_IF(rF & FZ) break;                                      // CALL Z,nn
    case 0xCD: {                                                            // CALL nn
        const uint16_t a = Imm16(R);
        Push(R, rPC);
        rPC = rWZ = a;
        break;
    }
    case 0xCE: { const uint8_t v = Imm8(R); Add8(R, v, rF & FC); break; }   // ADC A,n
    case 0xCF: RST(0x08) break;                                             // RST 08
    case 0xD0: RET_IF(!(rF & FC)) break;                                    // RET NC
    case 0xD1: R->DE.W = Pop(R); break;                                     // POP DE
    case 0xD2: JP_IF(!(rF & FC)) break;                                     // JP NC,nn
    case 0xD3: {                                                            // OUT (n),A
        const uint8_t n = Imm8(R);
        R->Port = (rA << 8) | n;
        rWZ = (rA << 8) | ((n + 1) & 0xFF);
        OutZ80(n, rA);
        break;
    }
    case 0xD4: CALL_IF(!(rF & FC)) break;                                   // CALL NC,nn
    case 0xD5: Push(R, R->DE.W); break;                                     // PUSH DE
    case 0xD6: Sub8(R, Imm8(R), 0); break;                                  // SUB n
    case 0xD7: RST(0x10) break;                                             // RST 10
    case 0xD8: RET_IF(rF & FC) break;                                       // RET C
    case 0xD9: {                                                            // EXX
        uint16_t t = R->BC.W; R->BC.W = R->BC1.W; R->BC1.W = t;
        t = R->DE.W; R->DE.W = R->DE1.W; R->DE1.W = t;
        t = R->HL.W; R->HL.W = R->HL1.W; R->HL1.W = t;
        break;
    }
    case 0xDA: JP_IF(rF & FC) break;                                        // JP C,nn
    case 0xDB: {                                                            // IN A,(n)
        const uint8_t n = Imm8(R);
        R->Port = (rA << 8) | n;
        rWZ = R->Port + 1;
        rA = InZ80(n);
        break;
    }
    case 0xDC: CALL_IF(rF & FC) break;                                      // CALL C,nn
    case 0xDD:                                                              // DD prefix
        if constexpr (X == 0) ExecIndexed<1>(R, q);
        break;
    case 0xDE: { const uint8_t v = Imm8(R); Sub8(R, v, rF & FC); break; }   // SBC A,n
    case 0xDF: RST(0x18) break;                                             // RST 18
    case 0xE0: RET_IF(!(rF & FP)) break;                                    // RET PO
    case 0xE1: xr.W = Pop(R); break;                                        // POP HL
    case 0xE2: JP_IF(!(rF & FP)) break;                                     // JP PO,nn
    case 0xE3: {                                                            // EX (SP),HL
        const uint16_t v = Rd16(rSP);
        WrZ80(uint16_t(rSP + 1), XH);
        WrZ80(rSP, XL);
        xr.W = v;
        rWZ = v;
        break;
    }
    case 0xE4: CALL_IF(!(rF & FP)) break;                                   // CALL PO,nn
    case 0xE5: Push(R, xr.W); break;                                        // PUSH HL
    case 0xE6: And8(R, Imm8(R)); break;                                     // AND n
    case 0xE7: RST(0x20) break;                                             // RST 20
    case 0xE8: RET_IF(rF & FP) break;                                       // RET PE
    case 0xE9: rPC = xr.W; break;                                           // JP (HL)
    case 0xEA: JP_IF(rF & FP) break;                                        // JP PE,nn
    case 0xEB: {                                                            // EX DE,HL (never IX, IY)
        const uint16_t t = R->DE.W;
        R->DE.W = R->HL.W;
        R->HL.W = t;
        break;
    }
    case 0xEC: CALL_IF(rF & FP) break;                                      // CALL PE,nn
    case 0xED: ExecED(R); break;                                            // ED prefix
    case 0xEE: Xor8(R, Imm8(R)); break;                                     // XOR n
    case 0xEF: RST(0x28) break;                                             // RST 28
    case 0xF0: RET_IF(!(rF & FS)) break;                                    // RET P
    case 0xF1: R->AF.W = Pop(R); break;                                     // POP AF
    case 0xF2: JP_IF(!(rF & FS)) break;                                     // JP P,nn
    case 0xF3: R->IFF &= ~(IFF_1 | IFF_2); break;                           // DI
    case 0xF4: CALL_IF(!(rF & FS)) break;                                   // CALL P,nn
    case 0xF5: Push(R, R->AF.W); break;                                     // PUSH AF
    case 0xF6: Or8(R, Imm8(R)); break;                                      // OR n
    case 0xF7: RST(0x30) break;                                             // RST 30
    case 0xF8: RET_IF(rF & FS) break;                                       // RET M
    case 0xF9: rSP = xr.W; break;                                           // LD SP,HL
    case 0xFA: JP_IF(rF & FS) break;                                        // JP M,nn
    case 0xFB: R->IFF |= IFF_1 | IFF_2; break;                              // EI (at once)
    case 0xFC: CALL_IF(rF & FS) break;                                      // CALL M,nn
    case 0xFD:                                                              // FD prefix
        if constexpr (X == 0) ExecIndexed<2>(R, q);
        break;
    case 0xFE: Cp8(R, Imm8(R)); break;                                      // CP n
    case 0xFF: RST(0x38) break;                                             // RST 38
    }
#undef XH
#undef XL
#undef MEM
}

// After DD (X = 1) or FD (X = 2). A further DD or FD makes the first prefix a
// 4 T-state no-op: PC goes back to the new prefix, which then starts an
// instruction of its own. Before ED the prefix is wasted likewise.
template <int X>
void ExecIndexed(Z80 *R, uint8_t q) {
    const uint8_t op = FetchOp(R);
    switch (op) {
    case 0xCB:
        ExecXCB(R, Idx<X>(R));
        break;
    case 0xDD:
    case 0xFD:
        R->ICount -= 4;
        --rPC;
        R->R = (R->R & 0x80) | ((R->R - 1) & 0x7F);
        break;
    case 0xED:
        R->ICount -= 4;
        ExecED(R);
        break;
    default:
        R->ICount -= CyclesXX[op];
        Exec<X>(R, op, q);
        break;
    }
}

// One instruction, without the LoopZ80 call.
inline void Step(Z80 *R) {
    const uint8_t q = R->Q;
    R->Q = 0;
    const uint8_t op = FetchOp(R);
    R->ICount -= Cycles[op];
    Exec<0>(R, op, q);
}

}  // namespace

// MARK: interface

void ResetZ80(Z80 *R) {
    R->AF.W = R->BC.W = R->DE.W = R->HL.W = 0;
    R->AF1.W = R->BC1.W = R->DE1.W = R->HL1.W = 0;
    R->IX.W = R->IY.W = 0;
    R->PC.W = 0x0000;
    R->SP.W = 0xF000;
    R->I = 0;
    R->R = 0;
    R->IFF = 0;
    R->ICount = R->IPeriod;
    R->IRequest = INT_NONE;
    R->WZ = 0;
    R->Q = 0;
    R->Port = 0;
    R->EIPending = 0;
}

uint16_t ExecZ80(Z80 *R) {
    Step(R);
    LoopZ80(R);
    return R->PC.W;
}

uint16_t RunZ80(Z80 *R) {
    while (R->ICount >= 0) {
        Step(R);
        LoopZ80(R);
    }
    R->ICount += R->IPeriod;
    return R->PC.W;
}

// The entry takes no T-states of its own. A maskable interrupt clears both
// IFF1 and IFF2, as on the real CPU; the non-maskable one keeps IFF1 in IFF2 so
// that RETN can restore it.
void IntZ80(Z80 *R, uint16_t Vector) {
    const bool nmi = Vector == INT_NMI;
    if (!(R->IFF & IFF_1) && !nmi) return;
    if (nmi) R->IFF = (R->IFF & ~IFF_2) | ((R->IFF & IFF_1) ? IFF_2 : 0);
    else R->IFF &= ~IFF_2;
    R->IFF &= ~IFF_1;
    if (R->IFF & IFF_HALT) {
        ++R->PC.W;
        R->IFF &= ~IFF_HALT;
    }
    Push(R, R->PC.W);
    if (nmi) R->PC.W = INT_NMI;
    else if (R->IFF & IFF_IM2) R->PC.W = Rd16((R->I << 8) | (Vector & 0xFF));
    else if (R->IFF & IFF_IM1) R->PC.W = 0x0038;
    else R->PC.W = Vector;
    R->WZ = R->PC.W;
    R->Q = 0;
}
