// test_zex.cpp - the instruction exercisers ZEXDOC and ZEXALL under a minimal
// CP/M: the program at 0x0100, BDOS functions 2 (character out) and 9 (string
// up to '$') answered through the jump at 0x0005, and the run over when it
// jumps to 0x0000. Both entries are ED FE traps, so the core runs in whole
// frames of RunZ80, calling LoopZ80 only at their ends, and the traps are
// answered by PatchZ80.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "harness.h"
#include "tests/support_shared.h"

namespace {

constexpr uint16_t kTpa = 0x0100;
constexpr uint16_t kBdos = 0xF000;  // where the jump at 0x0005 leads; also the stack top

std::string Output;
bool Finished;

void Put(char c) {
    Output += c;
    std::cout << c << std::flush;
}

// ED FE at 0x0000 (warm boot: the end) or at the BDOS entry, which a RET follows.
void Trap(Z80 *R) {
    if (R->PC.W == 0x0002) {
        Finished = true;
        R->ICount = -1;
    } else if (R->BC.B.l == 2) {
        Put(char(R->DE.B.l));
    } else if (R->BC.B.l == 9) {
        for (uint16_t a = R->DE.W; Mem[a] != '$'; a++) Put(char(Mem[a]));
    }
}

void RunExerciser(const char *file) {
    REQUIRE_SHARED("z80tests/" + std::string(file));
    const std::string path = SharedFile("z80tests/" + std::string(file));
    const std::string image = ReadBinary(path);
    ASSERT_FALSE(image.empty()) << "exerciser is empty or unreadable: " << path;
    ASSERT_LT(image.size(), size_t(0xF000 - kTpa));

    ResetHarness(1 << 24);
    PatchHook = Trap;
    std::memcpy(Mem + kTpa, image.data(), image.size());
    // The program takes the top of its stack from the jump's address at 0x0006.
    const uint8_t page0[] = {0xED, 0xFE, 0, 0, 0, 0xC3, kBdos & 0xFF, kBdos >> 8};
    std::memcpy(Mem, page0, sizeof page0);
    const uint8_t bdos[] = {0xED, 0xFE, 0xC9};
    std::memcpy(Mem + kBdos, bdos, sizeof bdos);
    Cpu.PC.W = kTpa;
    Cpu.ILoop = Cpu.IPeriod;  // nothing to do between instructions: LoopZ80 at the frames' ends only
    MapHarnessMemory();       // as the machine maps its RAM
    Output.clear();
    Finished = false;

    // ZEXDOC needs about 2700 frames of 2^24 T-states; a core that loops for
    // good fails at twice that.
    int frames = 0;
    while (!Finished && frames < 5500) {
        RunZ80(&Cpu);
        frames++;
    }
    std::cout << "\n" << frames << " frames of " << Cpu.IPeriod << " T-states" << std::endl;
    EXPECT_TRUE(Finished) << "the exerciser did not finish";
    EXPECT_EQ(Output.find("ERROR"), std::string::npos) << Output;
    EXPECT_NE(Output.find("Tests complete"), std::string::npos) << Output;
}

}  // namespace

TEST(Z80Suite, zexdoc) { RunExerciser("zexdoc.com"); }
TEST(Z80Suite, zexall) { RunExerciser("zexall.com"); }
