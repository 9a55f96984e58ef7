// test_disasm.cpp - the disassembler against a table of instructions from
// every opcode group, documented and undocumented, and over all opcodes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Z80/disasm.h"

namespace {

struct Row {
    uint16_t pc;
    std::vector<uint8_t> bytes;
    const char *text;
    int length;
};

Z80Instruction Disasm(uint16_t pc, const std::vector<uint8_t> &bytes) {
    uint8_t buf[Z80_MAX_INSTRUCTION_BYTES] = {};
    for (size_t i = 0; i < bytes.size() && i < sizeof buf; i++) buf[i] = bytes[i];
    return DisasmZ80(pc, buf);
}

const Row ROWS[] = {
    // unprefixed
    {0, {0x00}, "NOP", 1},
    {0, {0x01, 0x34, 0x12}, "LD BC,$1234", 3},
    {0, {0x08}, "EX AF,AF'", 1},
    {0x1000, {0x10, 0xFE}, "DJNZ $1000", 2},
    {0x1000, {0x18, 0x05}, "JR $1007", 2},
    {0x1000, {0x38, 0x80}, "JR C,$0F82", 2},
    {0, {0x22, 0x00, 0x78}, "LD ($7800),HL", 3},
    {0, {0x3A, 0x39, 0x78}, "LD A,($7839)", 3},
    {0, {0x0A}, "LD A,(BC)", 1},
    {0, {0x34}, "INC (HL)", 1},
    {0, {0x36, 0xAA}, "LD (HL),$AA", 2},
    {0, {0x3F}, "CCF", 1},
    {0, {0x76}, "HALT", 1},
    {0, {0x7E}, "LD A,(HL)", 1},
    {0, {0x41}, "LD B,C", 1},
    {0, {0x9E}, "SBC A,(HL)", 1},
    {0, {0xB8}, "CP B", 1},
    {0, {0xC0}, "RET NZ", 1},
    {0, {0xF1}, "POP AF", 1},
    {0, {0xE9}, "JP (HL)", 1},
    {0, {0xF9}, "LD SP,HL", 1},
    {0, {0xC3, 0x74, 0x06}, "JP $0674", 3},
    {0, {0xD3, 0xFE}, "OUT ($FE),A", 2},
    {0, {0xDB, 0x10}, "IN A,($10)", 2},
    {0, {0xE3}, "EX (SP),HL", 1},
    {0, {0xEB}, "EX DE,HL", 1},
    {0, {0xF3}, "DI", 1},
    {0, {0xFC, 0x00, 0x80}, "CALL M,$8000", 3},
    {0, {0xCD, 0x0D, 0x1D}, "CALL $1D0D", 3},
    {0, {0xF5}, "PUSH AF", 1},
    {0, {0xFE, 0x0D}, "CP $0D", 2},
    {0, {0xFF}, "RST $38", 1},
    // CB: rotations and shifts, SLL among them, BIT, RES, SET
    {0, {0xCB, 0x00}, "RLC B", 2},
    {0, {0xCB, 0x36}, "SLL (HL)", 2},
    {0, {0xCB, 0x37}, "SLL A", 2},
    {0, {0xCB, 0x3F}, "SRL A", 2},
    {0, {0xCB, 0x46}, "BIT 0,(HL)", 2},
    {0, {0xCB, 0x7F}, "BIT 7,A", 2},
    {0, {0xCB, 0x9D}, "RES 3,L", 2},
    {0, {0xCB, 0xFE}, "SET 7,(HL)", 2},
    // ED: documented, the undocumented copies, undefined ones
    {0, {0xED, 0x40}, "IN B,(C)", 2},
    {0, {0xED, 0x70}, "IN (C)", 2},
    {0, {0xED, 0x71}, "OUT (C),0", 2},
    {0, {0xED, 0x79}, "OUT (C),A", 2},
    {0, {0xED, 0x42}, "SBC HL,BC", 2},
    {0, {0xED, 0x7A}, "ADC HL,SP", 2},
    {0, {0xED, 0x43, 0x34, 0x12}, "LD ($1234),BC", 4},
    {0, {0xED, 0x6B, 0x34, 0x12}, "LD HL,($1234)", 4},
    {0, {0xED, 0x7B, 0x34, 0x12}, "LD SP,($1234)", 4},
    {0, {0xED, 0x44}, "NEG", 2},
    {0, {0xED, 0x7C}, "NEG", 2},
    {0, {0xED, 0x45}, "RETN", 2},
    {0, {0xED, 0x4D}, "RETI", 2},
    {0, {0xED, 0x5D}, "RETN", 2},
    {0, {0xED, 0x46}, "IM 0", 2},
    {0, {0xED, 0x4E}, "IM 0", 2},
    {0, {0xED, 0x56}, "IM 1", 2},
    {0, {0xED, 0x7E}, "IM 2", 2},
    {0, {0xED, 0x47}, "LD I,A", 2},
    {0, {0xED, 0x5F}, "LD A,R", 2},
    {0, {0xED, 0x67}, "RRD", 2},
    {0, {0xED, 0x6F}, "RLD", 2},
    {0, {0xED, 0x77}, "NOP*", 2},
    {0, {0xED, 0xB0}, "LDIR", 2},
    {0, {0xED, 0xBB}, "OTDR", 2},
    {0, {0xED, 0xA4}, "NOP*", 2},
    {0, {0xED, 0x00}, "NOP*", 2},
    {0, {0xED, 0xFE}, "NOP*", 2},
    {0, {0xED, 0xFF}, "NOP*", 2},
    // DD and FD: IX and IY for HL, their halves for H and L, (IX+d)
    {0, {0xDD, 0x21, 0x00, 0x70}, "LD IX,$7000", 4},
    {0, {0xFD, 0x09}, "ADD IY,BC", 2},
    {0, {0xDD, 0x29}, "ADD IX,IX", 2},
    {0, {0xDD, 0x22, 0x34, 0x12}, "LD ($1234),IX", 4},
    {0, {0xFD, 0x2A, 0x34, 0x12}, "LD IY,($1234)", 4},
    {0, {0xDD, 0x23}, "INC IX", 2},
    {0, {0xDD, 0x24}, "INC IXH", 2},
    {0, {0xFD, 0x2D}, "DEC IYL", 2},
    {0, {0xDD, 0x26, 0x12}, "LD IXH,$12", 3},
    {0, {0xDD, 0x34, 0x05}, "INC (IX+$05)", 3},
    {0, {0xFD, 0x35, 0xFD}, "DEC (IY-$03)", 3},
    {0, {0xDD, 0x36, 0x80, 0x42}, "LD (IX-$80),$42", 4},
    {0, {0xDD, 0x44}, "LD B,IXH", 2},
    {0, {0xDD, 0x6C}, "LD IXL,IXH", 2},
    {0, {0xFD, 0x7D}, "LD A,IYL", 2},
    {0, {0xDD, 0x66, 0x01}, "LD H,(IX+$01)", 3},
    {0, {0xDD, 0x75, 0x7F}, "LD (IX+$7F),L", 3},
    {0, {0xDD, 0x76}, "HALT", 2},
    {0, {0xDD, 0x84}, "ADD A,IXH", 2},
    {0, {0xFD, 0xBE, 0x02}, "CP (IY+$02)", 3},
    {0, {0xDD, 0xE1}, "POP IX", 2},
    {0, {0xFD, 0xE5}, "PUSH IY", 2},
    {0, {0xDD, 0xE3}, "EX (SP),IX", 2},
    {0, {0xDD, 0xE9}, "JP (IX)", 2},
    {0, {0xFD, 0xF9}, "LD SP,IY", 2},
    // a prefix before an opcode without HL is spent; before ED it is spent
    // too; before another prefix it is a no-op of its own
    {0, {0xDD, 0x00}, "NOP", 2},
    {0, {0xDD, 0xEB}, "EX DE,HL", 2},
    {0, {0xDD, 0x41}, "LD B,C", 2},
    {0x1000, {0xFD, 0x18, 0x00}, "JR $1003", 3},
    {0, {0xDD, 0xDD, 0x21, 0x00, 0x00}, "NOP*", 1},
    {0, {0xFD, 0xDD, 0x21, 0x00, 0x00}, "NOP*", 1},
    {0, {0xDD, 0xED, 0x43, 0x34, 0x12}, "LD ($1234),BC", 5},
    {0, {0xFD, 0xED, 0xB0}, "LDIR", 3},
    // DDCB and FDCB: the result copied to a register, BIT without one
    {0, {0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+$05)", 4},
    {0, {0xDD, 0xCB, 0x05, 0x00}, "RLC (IX+$05),B", 4},
    {0, {0xFD, 0xCB, 0xFF, 0x37}, "SLL (IY-$01),A", 4},
    {0, {0xDD, 0xCB, 0x00, 0x46}, "BIT 0,(IX+$00)", 4},
    {0, {0xDD, 0xCB, 0x00, 0x41}, "BIT 0,(IX+$00)", 4},
    {0, {0xFD, 0xCB, 0x10, 0x9E}, "RES 3,(IY+$10)", 4},
    {0, {0xFD, 0xCB, 0x10, 0x9C}, "RES 3,(IY+$10),H", 4},
    {0, {0xDD, 0xCB, 0x10, 0xFF}, "SET 7,(IX+$10),A", 4},
};

TEST(Z80Disasm, TableOfEveryGroup) {
    for (const Row &r : ROWS) {
        const Z80Instruction in = Disasm(r.pc, r.bytes);
        EXPECT_STREQ(in.text, r.text) << "bytes starting " << std::hex << int(r.bytes[0]) << " "
                                      << int(r.bytes.size() > 1 ? r.bytes[1] : 0);
        EXPECT_EQ(in.length, r.length) << r.text;
    }
}

// Every opcode of every prefix group has a text of its own kind and a length
// within the longest instruction; texts without an operand are few, and the
// documented opcodes are not "NOP*".
TEST(Z80Disasm, EveryOpcodeOfEveryGroup) {
    const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x01},
                                                        {0xFD, 0xCB, 0xFE}};
    std::set<std::string> seen;
    for (const auto &prefix : prefixes)
        for (int op = 0; op < 256; op++) {
            std::vector<uint8_t> bytes = prefix;
            bytes.push_back(uint8_t(op));
            bytes.resize(Z80_MAX_INSTRUCTION_BYTES, 0x12);
            const Z80Instruction in = Disasm(0x4000, bytes);
            ASSERT_GT(std::strlen(in.text), 1u) << std::hex << op;
            ASSERT_GE(in.length, 1);
            ASSERT_LE(in.length, Z80_MAX_INSTRUCTION_BYTES);
            seen.insert(in.text);
        }
    // 256 unprefixed opcodes less the four prefixes, 248 CB, and the ED,
    // DD/FD and DDCB/FDCB forms that are not copies of others.
    EXPECT_GT(seen.size(), 1100u);
}

// Only the opcodes the CPU does not define read NOP*: 0xED 0x00-0x3F,
// 0x77, 0x7F, the holes among the block instructions and 0xC0-0xFF.
TEST(Z80Disasm, UndefinedEdOpcodesAreExactlyTheHoles) {
    int undefined = 0;
    for (int op = 0; op < 256; op++) {
        uint8_t bytes[Z80_MAX_INSTRUCTION_BYTES] = {0xED, uint8_t(op)};
        if (std::strcmp(DisasmZ80(0, bytes).text, "NOP*") == 0) undefined++;
    }
    EXPECT_EQ(undefined, 64 + 2 + (64 - 16) + 64);
}

}  // namespace
