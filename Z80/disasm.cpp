// disasm.cpp - the Z80 disassembler.
//
// An opcode splits into fields x (bits 7-6), y (5-3), z (2-0), and p, q (the
// two halves of y); the instruction set is laid out along them, so each group
// is a few table look-ups rather than 256 cases. After DD or FD the register
// that stands in for HL is IX or IY: HL becomes IX, H and L become IXH and
// IXL, and (HL) becomes (IX+d), in which case H and L stay H and L.
#include "disasm.h"

#include <cstdarg>
#include <cstdio>

namespace {

const char *const REG8[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char *const REG16_SP[4] = {"BC", "DE", "HL", "SP"};
const char *const REG16_AF[4] = {"BC", "DE", "HL", "AF"};
const char *const CONDITION[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char *const ALU[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const char *const ROTATE[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
const char *const ACCUMULATOR_OPS[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
// IM n by the y field of ED x=1 z=6; the copies at y = 1 and 5 set mode 0.
const char *const INTERRUPT_MODE[8] = {"0", "0", "1", "2", "0", "0", "1", "2"};
// Block instructions by y - 4 (increment, decrement, repeating ones) and z.
const char *const BLOCK[4][4] = {
    {"LDI", "CPI", "INI", "OUTI"},
    {"LDD", "CPD", "IND", "OUTD"},
    {"LDIR", "CPIR", "INIR", "OTIR"},
    {"LDDR", "CPDR", "INDR", "OTDR"},
};
// What stands in for HL, H and L: without a prefix, after DD, after FD.
const char *const INDEX[3][3] = {{"HL", "H", "L"}, {"IX", "IXH", "IXL"}, {"IY", "IYH", "IYL"}};

constexpr uint8_t PREFIX_CB = 0xCB, PREFIX_DD = 0xDD, PREFIX_ED = 0xED, PREFIX_FD = 0xFD;
constexpr int REG_MEM = 6;  // the (HL) position of a register field
constexpr uint8_t OP_HALT = 0x76;

// The instruction's bytes, read in order.
struct Reader {
    uint16_t pc;
    const uint8_t *bytes;
    int pos;
    uint8_t Byte() { return bytes[pos++]; }
    uint16_t Word() {
        const uint8_t lo = Byte();
        return uint16_t(lo | (Byte() << 8));
    }
    // A relative jump's target: from the address after the displacement.
    uint16_t Relative() {
        const int8_t d = int8_t(Byte());
        return uint16_t(pc + pos + d);
    }
};

struct Text {
    char *buf;
    int size, len = 0;
    void Add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        const int n = vsnprintf(buf + len, size_t(size - len), fmt, ap);
        va_end(ap);
        if (n > 0) len = len + n < size ? len + n : size - 1;
    }
};

// "(IX+$05)" or "(IY-$03)".
void Displaced(char *out, size_t size, int x, uint8_t d) {
    const int v = int8_t(d);
    snprintf(out, size, "(%s%c$%02X)", INDEX[x][0], v < 0 ? '-' : '+', v < 0 ? -v : v);
}

// The opcodes after ED. Undefined ones do nothing.
void DecodeED(Text &t, Reader &rd) {
    const uint8_t op = rd.Byte();
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    if (x == 2 && z <= 3 && y >= 4) return t.Add("%s", BLOCK[y - 4][z]);
    if (x != 1) return t.Add("NOP*");
    switch (z) {
    case 0: return y == REG_MEM ? t.Add("IN (C)") : t.Add("IN %s,(C)", REG8[y]);
    case 1: return y == REG_MEM ? t.Add("OUT (C),0") : t.Add("OUT (C),%s", REG8[y]);
    case 2: return t.Add("%s HL,%s", q ? "ADC" : "SBC", REG16_SP[p]);
    case 3: {
        const uint16_t nn = rd.Word();
        return q ? t.Add("LD %s,($%04X)", REG16_SP[p], nn) : t.Add("LD ($%04X),%s", nn, REG16_SP[p]);
    }
    case 4: return t.Add("NEG");
    case 5: return t.Add(y == 1 ? "RETI" : "RETN");
    case 6: return t.Add("IM %s", INTERRUPT_MODE[y]);
    default: {
        static const char *const SPECIAL[8] = {"LD I,A", "LD R,A", "LD A,I", "LD A,R", "RRD", "RLD", "NOP*", "NOP*"};
        return t.Add("%s", SPECIAL[y]);
    }
    }
}

// CB op, or DD CB d op / FD CB d op (x = 1, 2), whose result also goes to the
// register of the z field unless it is the (HL) position.
void DecodeCB(Text &t, Reader &rd, int ix) {
    char mem[16] = "(HL)";
    if (ix) Displaced(mem, sizeof mem, ix, rd.Byte());
    const uint8_t op = rd.Byte();
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const char *operand = z == REG_MEM || ix ? mem : REG8[z];
    if (x == 0) t.Add("%s %s", ROTATE[y], operand);
    else if (x == 1) return t.Add("BIT %d,%s", y, operand);  // BIT only tests: no copy
    else t.Add("%s %d,%s", x == 2 ? "RES" : "SET", y, operand);
    if (ix && z != REG_MEM) t.Add(",%s", REG8[z]);
}

// The unprefixed opcodes, and those after DD (ix = 1) or FD (ix = 2).
void DecodeMain(Text &t, Reader &rd, int ix) {
    const uint8_t op = rd.Byte();
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    const char *const hl = INDEX[ix][0];
    // Whether the instruction has an (HL) operand: its displacement follows
    // the opcode, before any immediate.
    const bool mem = op != OP_HALT && ((x == 0 && z >= 4 && z <= 6 && y == REG_MEM) ||
                                       (x == 1 && (y == REG_MEM || z == REG_MEM)) || (x == 2 && z == REG_MEM));
    char memText[16] = "(HL)";
    if (mem && ix) Displaced(memText, sizeof memText, ix, rd.Byte());
    auto reg = [&](int i) -> const char * {
        if (i == REG_MEM) return memText;
        if (!mem && (i == 4 || i == 5)) return INDEX[ix][i - 3];
        return REG8[i];
    };
    auto pairSP = [&](int i) { return i == 2 ? hl : REG16_SP[i]; };
    auto pairAF = [&](int i) { return i == 2 ? hl : REG16_AF[i]; };

    switch (x) {
    case 0:
        switch (z) {
        case 0:
            if (y == 0) return t.Add("NOP");
            if (y == 1) return t.Add("EX AF,AF'");
            if (y == 2) return t.Add("DJNZ $%04X", rd.Relative());
            if (y == 3) return t.Add("JR $%04X", rd.Relative());
            return t.Add("JR %s,$%04X", CONDITION[y - 4], rd.Relative());
        case 1:
            if (q) return t.Add("ADD %s,%s", hl, pairSP(p));
            return t.Add("LD %s,$%04X", pairSP(p), rd.Word());
        case 2: {
            static const char *const VIA[2] = {"(BC)", "(DE)"};
            if (p < 2) return q ? t.Add("LD A,%s", VIA[p]) : t.Add("LD %s,A", VIA[p]);
            const uint16_t nn = rd.Word();
            const char *r = p == 2 ? hl : "A";
            return q ? t.Add("LD %s,($%04X)", r, nn) : t.Add("LD ($%04X),%s", nn, r);
        }
        case 3: return t.Add("%s %s", q ? "DEC" : "INC", pairSP(p));
        case 4: return t.Add("INC %s", reg(y));
        case 5: return t.Add("DEC %s", reg(y));
        case 6: {
            const char *r = reg(y);
            return t.Add("LD %s,$%02X", r, rd.Byte());
        }
        default: return t.Add("%s", ACCUMULATOR_OPS[y]);
        }
    case 1:
        if (op == OP_HALT) return t.Add("HALT");
        return t.Add("LD %s,%s", reg(y), reg(z));
    case 2: return t.Add("%s%s", ALU[y], reg(z));
    default:
        switch (z) {
        case 0: return t.Add("RET %s", CONDITION[y]);
        case 1:
            if (!q) return t.Add("POP %s", pairAF(p));
            if (p == 0) return t.Add("RET");
            if (p == 1) return t.Add("EXX");
            if (p == 2) return t.Add("JP (%s)", hl);
            return t.Add("LD SP,%s", hl);
        case 2: return t.Add("JP %s,$%04X", CONDITION[y], rd.Word());
        case 3:
            switch (y) {
            case 0: return t.Add("JP $%04X", rd.Word());
            case 2: return t.Add("OUT ($%02X),A", rd.Byte());
            case 3: return t.Add("IN A,($%02X)", rd.Byte());
            case 4: return t.Add("EX (SP),%s", hl);
            case 5: return t.Add("EX DE,HL");  // never IX or IY
            case 6: return t.Add("DI");
            case 7: return t.Add("EI");
            default: return t.Add("NOP*");     // CB: decoded before this
            }
        case 4: return t.Add("CALL %s,$%04X", CONDITION[y], rd.Word());
        case 5:
            if (!q) return t.Add("PUSH %s", pairAF(p));
            return p == 0 ? t.Add("CALL $%04X", rd.Word()) : t.Add("NOP*");  // prefixes: decoded before this
        case 6: {
            const uint8_t n = rd.Byte();
            return t.Add("%s$%02X", ALU[y], n);
        }
        default: return t.Add("RST $%02X", y * 8);
        }
    }
}

}  // namespace

Z80Instruction DisasmZ80(uint16_t pc, const uint8_t *bytes) {
    Z80Instruction in{};
    Text t{in.text, int(sizeof in.text)};
    Reader rd{pc, bytes, 0};
    const uint8_t first = bytes[0];
    if (first == PREFIX_DD || first == PREFIX_FD) {
        const int ix = first == PREFIX_DD ? 1 : 2;
        const uint8_t next = bytes[1];
        rd.pos = 1;
        if (next == PREFIX_DD || next == PREFIX_FD) {
            t.Add("NOP*");  // the next prefix starts an instruction of its own
        } else if (next == PREFIX_ED) {
            rd.pos = 2;
            DecodeED(t, rd);
        } else if (next == PREFIX_CB) {
            rd.pos = 2;
            DecodeCB(t, rd, ix);
        } else {
            DecodeMain(t, rd, ix);
        }
    } else if (first == PREFIX_ED) {
        rd.pos = 1;
        DecodeED(t, rd);
    } else if (first == PREFIX_CB) {
        rd.pos = 1;
        DecodeCB(t, rd, 0);
    } else {
        DecodeMain(t, rd, 0);
    }
    in.length = rd.pos;
    return in;
}
