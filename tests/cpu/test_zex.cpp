// test_zex.cpp - the instruction exercisers ZEXDOC and ZEXALL under a minimal
// CP/M: the program at 0x0100, BDOS functions 2 (character out) and 9 (string
// up to '$') answered at 0x0005, and the run over when it jumps to 0x0000.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "harness.h"

namespace {

constexpr uint16_t kBdos = 0x0005;
constexpr uint16_t kTpa = 0x0100;

void Put(std::string &out, char c) {
    out += c;
    std::cout << c << std::flush;
}

// One BDOS call, then the RET that the call at 0x0005 expects.
void Bdos(std::string &out) {
    if (Cpu.BC.B.l == 2) {
        Put(out, char(Cpu.DE.B.l));
    } else if (Cpu.BC.B.l == 9) {
        for (uint16_t a = Cpu.DE.W; Mem[a] != '$'; a++) Put(out, char(Mem[a]));
    }
    const uint8_t lo = Mem[Cpu.SP.W], hi = Mem[uint16_t(Cpu.SP.W + 1)];
    Cpu.SP.W += 2;
    Cpu.PC.W = lo | (hi << 8);
}

void RunExerciser(const char *file) {
    const std::string path = std::string(TULO_SHARED_DIR) + "/z80tests/" + file;
    const std::string image = ReadBinary(path);
    if (image.empty()) GTEST_SKIP() << "exerciser not found: " << path;
    ASSERT_LT(image.size(), size_t(0xF000 - kTpa));

    ResetHarness(1 << 30);
    std::memcpy(Mem + kTpa, image.data(), image.size());
    // 0x0005 holds the jump into the BDOS; the program takes the top of its
    // stack from the jump's address.
    Mem[kBdos] = 0xC3;
    Mem[kBdos + 1] = 0x00;
    Mem[kBdos + 2] = 0xF0;
    Cpu.PC.W = kTpa;

    std::string out;
    // Far more than the exercisers need; a core that loops for good fails.
    const uint64_t limit = 20000000000ull;
    uint64_t steps = 0;
    for (; steps < limit; steps++) {
        const uint16_t pc = Cpu.PC.W;
        if (pc == 0x0000) break;
        if (pc == kBdos) { Bdos(out); continue; }
        if (Cpu.ICount < 0) Cpu.ICount += Cpu.IPeriod;
        ExecZ80(&Cpu);
    }
    std::cout << std::endl;
    EXPECT_LT(steps, limit) << "the exerciser did not finish";
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_NE(out.find("Tests complete"), std::string::npos) << out;
}

}  // namespace

TEST(Z80Suite, zexdoc) { RunExerciser("zexdoc.com"); }
TEST(Z80Suite, zexall) { RunExerciser("zexall.com"); }
