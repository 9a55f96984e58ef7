// test_fuse.cpp - the instruction vectors in the fuse format: every case runs
// from its initial state for its T-states (the last instruction completes) and
// the registers, MEMPTR, interrupt state, T-states and changed memory must
// equal the expected ones. The bus events of the expected file are not
// compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Z80/disasm.h"
#include "harness.h"
#include "tests/support_shared.h"

namespace {

struct MemBlock {
    uint16_t addr;
    std::vector<uint8_t> bytes;
};

struct CpuState {
    uint16_t af, bc, de, hl, af1, bc1, de1, hl1, ix, iy, sp, pc, wz;
    unsigned i, r, iff1, iff2, im, halted, tstates;
};

struct Case {
    std::string name;
    CpuState state;
    std::vector<MemBlock> mem;
};

const std::string kRel = "z80tests/fuse/";

bool ParseState(const std::string &regs, const std::string &rest, CpuState &s) {
    unsigned v[13];
    if (std::sscanf(regs.c_str(), "%x %x %x %x %x %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]) != 13)
        return false;
    s = {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]),  uint16_t(v[3]),  uint16_t(v[4]),
         uint16_t(v[5]), uint16_t(v[6]), uint16_t(v[7]),  uint16_t(v[8]),  uint16_t(v[9]),
         uint16_t(v[10]), uint16_t(v[11]), uint16_t(v[12]), 0, 0, 0, 0, 0, 0, 0};
    return std::sscanf(rest.c_str(), "%x %x %u %u %u %u %u", &s.i, &s.r, &s.iff1, &s.iff2, &s.im,
                       &s.halted, &s.tstates) == 7;
}

// "addr byte byte ... -1"; false for the lone "-1" that ends a list.
bool ParseMem(const std::string &line, MemBlock &b) {
    std::istringstream in(line);
    std::string tok;
    in >> tok;
    if (tok == "-1" || tok.empty()) return false;
    b.addr = uint16_t(std::stoul(tok, nullptr, 16));
    b.bytes.clear();
    while (in >> tok && tok != "-1") b.bytes.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
    return true;
}

std::vector<Case> ReadInputs(const std::string &path) {
    std::vector<Case> cases;
    std::ifstream f(path);
    std::string line, regs, rest;
    while (std::getline(f, line)) {
        if (line.empty()) continue;
        Case c;
        c.name = line;
        if (!std::getline(f, regs) || !std::getline(f, rest) || !ParseState(regs, rest, c.state)) break;
        MemBlock b;
        while (std::getline(f, line) && ParseMem(line, b)) c.mem.push_back(b);
        cases.push_back(std::move(c));
    }
    return cases;
}

// The expected file: name, event lines (indented), two state lines, then the
// changed memory up to a blank line.
std::map<std::string, Case> ReadExpected(const std::string &path) {
    std::map<std::string, Case> out;
    std::ifstream f(path);
    std::string line, rest;
    while (std::getline(f, line)) {
        if (line.empty()) continue;
        Case c;
        c.name = line;
        while (std::getline(f, line) && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        }
        if (!std::getline(f, rest) || !ParseState(line, rest, c.state)) break;
        MemBlock b;
        while (std::getline(f, line) && !line.empty())
            if (ParseMem(line, b)) c.mem.push_back(b);
        out[c.name] = std::move(c);
    }
    return out;
}

// Memory starts out as a repeated DE AD BE EF so that a write of zero shows.
void FillMemory() {
    static const uint8_t pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (int a = 0; a < 0x10000; a++) Mem[a] = pattern[a & 3];
}

CpuState Capture(unsigned tstates) {
    const Z80 &r = Cpu;
    return {r.AF.W, r.BC.W, r.DE.W, r.HL.W, r.AF1.W, r.BC1.W, r.DE1.W, r.HL1.W, r.IX.W, r.IY.W,
            r.SP.W, r.PC.W, r.WZ, r.I, r.R, (r.IFF & IFF_1) ? 1u : 0u, (r.IFF & IFF_2) ? 1u : 0u,
            (r.IFF & IFF_IM2) ? 2u : (r.IFF & IFF_IM1) ? 1u : 0u, (r.IFF & IFF_HALT) ? 1u : 0u,
            tstates};
}

std::string Describe(const CpuState &s) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "%04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x / "
                  "%02x %02x %u %u %u %u %u",
                  s.af, s.bc, s.de, s.hl, s.af1, s.bc1, s.de1, s.hl1, s.ix, s.iy, s.sp, s.pc, s.wz, s.i,
                  s.r, s.iff1, s.iff2, s.im, s.halted, s.tstates);
    return buf;
}

// Memory and registers as a case starts.
void LoadCase(const Case &in) {
    ResetHarness();
    FillMemory();
    for (const MemBlock &b : in.mem)
        for (size_t k = 0; k < b.bytes.size(); k++) Mem[uint16_t(b.addr + k)] = b.bytes[k];

    const CpuState &s = in.state;
    Cpu.AF.W = s.af; Cpu.BC.W = s.bc; Cpu.DE.W = s.de; Cpu.HL.W = s.hl;
    Cpu.AF1.W = s.af1; Cpu.BC1.W = s.bc1; Cpu.DE1.W = s.de1; Cpu.HL1.W = s.hl1;
    Cpu.IX.W = s.ix; Cpu.IY.W = s.iy; Cpu.SP.W = s.sp; Cpu.PC.W = s.pc; Cpu.WZ = s.wz;
    Cpu.I = s.i; Cpu.R = s.r;
    Cpu.IFF = (s.iff1 ? IFF_1 : 0) | (s.iff2 ? IFF_2 : 0) | (s.im == 1 ? IFF_IM1 : 0) |
              (s.im == 2 ? IFF_IM2 : 0) | (s.halted ? IFF_HALT : 0);
}

// Runs one case; returns an empty string on success, else what differed.
std::string RunCase(const Case &in, const Case &want) {
    LoadCase(in);
    static uint8_t initial[0x10000];
    std::memcpy(initial, Mem, sizeof Mem);
    const CpuState &s = in.state;
    const int32_t start = Cpu.ICount;
    while (start - Cpu.ICount < int32_t(s.tstates)) ExecZ80(&Cpu);

    std::string err;
    const CpuState got = Capture(unsigned(start - Cpu.ICount));
    if (Describe(got) != Describe(want.state))
        err += "\n  got  " + Describe(got) + "\n  want " + Describe(want.state);

    // Every byte listed must be there, and nothing else may have changed.
    static uint8_t listed[0x10000];
    std::memset(listed, 0, sizeof listed);
    for (const MemBlock &b : want.mem)
        for (size_t k = 0; k < b.bytes.size(); k++) {
            const uint16_t a = uint16_t(b.addr + k);
            listed[a] = 1;
            if (Mem[a] != b.bytes[k]) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "\n  memory %04x: got %02x want %02x", a, Mem[a], b.bytes[k]);
                err += buf;
            }
        }
    for (int a = 0; a < 0x10000; a++)
        if (!listed[a] && Mem[a] != initial[a]) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "\n  memory %04x: changed to %02x unexpectedly", a, Mem[a]);
            err += buf;
        }
    return err;
}

}  // namespace

TEST(Z80Suite, fuse) {
    REQUIRE_SHARED(kRel + "tests.in", kRel + "tests.expected");
    const std::vector<Case> inputs = ReadInputs(SharedFile(kRel + "tests.in"));
    const std::map<std::string, Case> expected = ReadExpected(SharedFile(kRel + "tests.expected"));
    ASSERT_FALSE(inputs.empty() || expected.empty()) << "fuse vectors unreadable in " << SharedFile(kRel);
    ASSERT_EQ(inputs.size(), expected.size());

    int passed = 0;
    for (const Case &c : inputs) {
        auto it = expected.find(c.name);
        ASSERT_NE(it, expected.end()) << "no expected result for " << c.name;
        const std::string err = RunCase(c, it->second);
        if (err.empty()) ++passed;
        else ADD_FAILURE() << c.name << err;
    }
    std::printf("fuse: %d of %zu cases pass\n", passed, inputs.size());
    EXPECT_EQ(passed, int(inputs.size()));
}

// The disassembler over every instruction the vectors run: each has a text,
// and each that does not jump, call, return, halt or repeat moves PC in the
// core by exactly the length the disassembler gives it.
TEST(Z80Disasm, FuseVectorsEveryInstructionHasItsLength) {
    REQUIRE_SHARED(kRel + "tests.in");
    const std::vector<Case> inputs = ReadInputs(SharedFile(kRel + "tests.in"));
    ASSERT_FALSE(inputs.empty()) << "fuse vectors unreadable in " << SharedFile(kRel);
    static const char *const TRANSFERS[] = {"JP", "JR", "DJNZ", "CALL", "RET", "RST", "HALT", "LDIR", "LDDR",
                                            "CPIR", "CPDR", "INIR", "INDR", "OTIR", "OTDR"};
    int checked = 0;
    for (const Case &c : inputs) {
        LoadCase(c);
        const int32_t start = Cpu.ICount;
        while (start - Cpu.ICount < int32_t(c.state.tstates)) {
            const uint16_t pc = Cpu.PC.W;
            uint8_t bytes[Z80_MAX_INSTRUCTION_BYTES];
            for (int i = 0; i < Z80_MAX_INSTRUCTION_BYTES; i++) bytes[i] = Mem[uint16_t(pc + i)];
            const Z80Instruction in = DisasmZ80(pc, bytes);
            ASSERT_NE(in.text[0], 0) << c.name;
            ExecZ80(&Cpu);
            bool transfers = false;
            for (const char *t : TRANSFERS) transfers |= std::strncmp(in.text, t, std::strlen(t)) == 0;
            if (transfers) continue;
            EXPECT_EQ(Cpu.PC.W, uint16_t(pc + in.length)) << c.name << ": " << in.text;
            checked++;
        }
    }
    std::printf("disassembler: %d instructions of %zu vectors checked against the core\n", checked, inputs.size());
    EXPECT_GT(checked, 1000);
}
