// test_contract.cpp - what the system relies on beyond the instruction set:
// reset values, the run loop and its carry, LoopZ80 after every instruction,
// HALT, EI, the interrupt entry in each mode, the ED FE trap, undefined ED
// opcodes, the refresh counter and the port numbers handed to the callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"

namespace {

void Put(uint16_t a, const std::vector<uint8_t> &bytes) {
    for (uint8_t b : bytes) Mem[a++] = b;
}

std::vector<int32_t> Counts;  // ICount seen by each LoopZ80 call

void RecordCounts() {
    Counts.clear();
    LoopHook = [](Z80 *R) { Counts.push_back(R->ICount); };
}

// The registers an instruction could touch, for "nothing else changed" checks.
std::vector<uint16_t> Snapshot(const Z80 &r) {
    return {r.AF.W, r.BC.W, r.DE.W, r.HL.W, r.IX.W, r.IY.W, r.SP.W, r.PC.W, r.AF1.W, r.BC1.W,
            r.DE1.W, r.HL1.W, r.IFF, r.I, r.R, r.WZ};
}

}  // namespace

TEST(Z80Contract, ResetValues) {
    ResetHarness(71590);
    Cpu.AF.W = Cpu.HL1.W = Cpu.IY.W = 0x1234;
    Cpu.IFF = IFF_1 | IFF_IM2 | IFF_HALT;
    Cpu.I = 0x3F;
    Cpu.PC.W = 0x4000;
    ResetZ80(&Cpu);
    EXPECT_EQ(Cpu.PC.W, 0x0000);
    EXPECT_EQ(Cpu.SP.W, 0xF000);
    EXPECT_EQ(Cpu.AF.W | Cpu.BC.W | Cpu.DE.W | Cpu.HL.W | Cpu.IX.W | Cpu.IY.W, 0);
    EXPECT_EQ(Cpu.AF1.W | Cpu.BC1.W | Cpu.DE1.W | Cpu.HL1.W, 0);
    EXPECT_EQ(Cpu.I, 0);
    EXPECT_EQ(Cpu.IFF, 0);
    EXPECT_EQ(Cpu.ICount, 71590);
    EXPECT_EQ(Cpu.IRequest, INT_NONE);
}

// HALT stays on its opcode and runs again at 4 T-states, LoopZ80 after each;
// RunZ80 keeps going until the budget is spent and carries the overshoot.
TEST(Z80Contract, HaltRepeatsWithLoopAfterEach) {
    ResetHarness(10);
    Put(0x0000, {0x76});  // HALT
    RecordCounts();
    EXPECT_EQ(RunZ80(&Cpu), 0x0000);
    EXPECT_EQ(Counts, (std::vector<int32_t>{6, 2, -2}));
    EXPECT_EQ(Cpu.ICount, 8);
    EXPECT_TRUE(Cpu.IFF & IFF_HALT);
    EXPECT_EQ(Cpu.PC.W, 0x0000);
}

// An instruction that ends the frame at ICount -3 leaves IPeriod - 3, and the
// first instruction of the next frame is credited with its own T-states only.
TEST(Z80Contract, RunCarriesOvershoot) {
    ResetHarness(10);
    Put(0x0000, {0x3A, 0x00, 0x40, 0x00, 0x00});  // LD A,(4000h) (13 T); NOP; NOP
    RecordCounts();
    EXPECT_EQ(RunZ80(&Cpu), 0x0003);
    EXPECT_EQ(Cpu.ICount, 10 - 3);
    EXPECT_EQ(RunZ80(&Cpu), 0x0005);
    EXPECT_EQ(Counts, (std::vector<int32_t>{-3, 3, -1}));
    EXPECT_EQ(Cpu.ICount, 10 - 1);
}

// LoopZ80 may ask for fewer calls: with ILoop n it comes after the instruction
// that spends n T-states or more since its last call, and always after the one
// that ends the frame; ExecZ80 calls it every time.
TEST(Z80Contract, LoopComesWhenItsTStatesHavePassed) {
    ResetHarness(100);
    std::memset(Mem, 0x00, sizeof Mem);  // NOPs, 4 T-states each
    Counts.clear();
    LoopHook = [](Z80 *R) {
        Counts.push_back(R->ICount);
        R->ILoop = R->ICount > 80 ? 10 : R->ICount > 40 ? 8 : 50;
    };
    RunZ80(&Cpu);
    // 96 (then 10: 3 NOPs), 84 (10), 72 (8: 2 NOPs), 64, 56, 48, 40 (50: up to the frame's end), -4.
    EXPECT_EQ(Counts, (std::vector<int32_t>{96, 84, 72, 64, 56, 48, 40, -4}));
    EXPECT_EQ(Cpu.PC.W, 26);
    // The frame's last call asked for 50: the next frame's first call comes
    // after 13 NOPs (ICount starts at 100 - 4).
    Counts.clear();
    LoopHook = [](Z80 *R) { Counts.push_back(R->ICount); };
    RunZ80(&Cpu);
    EXPECT_EQ(Counts.front(), 96 - 52);
    Cpu.ILoop = 1000;
    LoopCalls = 0;
    ExecZ80(&Cpu);
    EXPECT_EQ(LoopCalls, 1u);
}

TEST(Z80Contract, InterruptEntryByMode) {
    struct Mode {
        const char *name;
        uint8_t modeBits;
        uint16_t vector;
        uint16_t pc;
    } const modes[] = {
        {"mode 0 jumps to the vector", 0, 0x0000, 0x0000},
        {"mode 0 with another vector", 0, 0x0028, 0x0028},
        {"mode 1", IFF_IM1, 0x0000, 0x0038},
        {"mode 2 reads the word at I*256", IFF_IM2, 0x0000, 0x1234},
        {"mode 2 adds the vector's low byte", IFF_IM2, 0x77FE, 0x5678},
    };
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.name);
        ResetHarness(1000);
        Put(0x8000, {0x34, 0x12});
        Put(0x80FE, {0x78, 0x56});
        Cpu.I = 0x80;
        Cpu.PC.W = 0x4321;
        Cpu.SP.W = 0x9000;
        Cpu.IFF = IFF_1 | m.modeBits;
        IntZ80(&Cpu, m.vector);
        EXPECT_EQ(Cpu.PC.W, m.pc);
        EXPECT_EQ(Cpu.SP.W, 0x8FFE);
        EXPECT_EQ(Mem[0x8FFF], 0x43);
        EXPECT_EQ(Mem[0x8FFE], 0x21);
        // IFF1 is cleared and kept in IFF2; the mode stays.
        EXPECT_EQ(Cpu.IFF, IFF_2 | m.modeBits);
        EXPECT_EQ(Cpu.ICount, 1000);  // the entry takes no T-states
    }
}

TEST(Z80Contract, NmiKeepsIff1InIff2) {
    ResetHarness(1000);
    Cpu.PC.W = 0x1000;
    Cpu.IFF = IFF_1 | IFF_IM1;
    IntZ80(&Cpu, INT_NMI);
    EXPECT_EQ(Cpu.PC.W, 0x0066);
    EXPECT_EQ(Cpu.IFF, IFF_2 | IFF_IM1);
    // Taken with IFF1 clear as well.
    IntZ80(&Cpu, INT_NMI);
    EXPECT_EQ(Cpu.PC.W, 0x0066);
    EXPECT_EQ(Cpu.SP.W, 0xF000 - 4);
    EXPECT_EQ(Cpu.IFF, IFF_IM1);
}

TEST(Z80Contract, InterruptIgnoredWithIff1Clear) {
    ResetHarness(1000);
    Cpu.PC.W = 0x1000;
    Cpu.IFF = IFF_2 | IFF_IM1 | IFF_HALT;
    const std::vector<uint16_t> before = Snapshot(Cpu);
    static uint8_t image[0x10000];
    std::memcpy(image, Mem, sizeof image);
    IntZ80(&Cpu, 0x0000);
    EXPECT_EQ(Snapshot(Cpu), before);
    EXPECT_EQ(std::memcmp(image, Mem, sizeof image), 0);
}

TEST(Z80Contract, HaltedCpuResumesPastHalt) {
    ResetHarness(1000);
    Put(0x0100, {0x76});  // HALT
    Cpu.PC.W = 0x0100;
    Cpu.IFF = IFF_1 | IFF_IM1;
    ExecZ80(&Cpu);
    ExecZ80(&Cpu);
    ASSERT_TRUE(Cpu.IFF & IFF_HALT);
    ASSERT_EQ(Cpu.PC.W, 0x0100);
    IntZ80(&Cpu, 0x0000);
    EXPECT_EQ(Cpu.PC.W, 0x0038);
    EXPECT_FALSE(Cpu.IFF & IFF_HALT);
    EXPECT_EQ(Mem[Cpu.SP.W] | (Mem[Cpu.SP.W + 1] << 8), 0x0101);
}

// EI takes effect at once: the interrupt raised in the LoopZ80 call after EI is
// taken there, and the next instruction comes from the interrupt routine.
TEST(Z80Contract, InterruptAtEndOfEi) {
    ResetHarness(1000);
    Put(0x0000, {0xFB, 0x00});  // EI; NOP
    Put(0x0038, {0x3E, 0x55});  // LD A,55h
    Cpu.IFF = IFF_IM1;
    LoopHook = [](Z80 *R) {
        if (R->IFF & IFF_1) IntZ80(R, 0x0000);
    };
    EXPECT_EQ(ExecZ80(&Cpu), 0x0038);
    EXPECT_EQ(Mem[Cpu.SP.W] | (Mem[Cpu.SP.W + 1] << 8), 0x0001);
    LoopHook = nullptr;
    EXPECT_EQ(ExecZ80(&Cpu), 0x003A);
    EXPECT_EQ(Cpu.AF.B.h, 0x55);
}

// ED FE calls PatchZ80, which may change the registers; the core goes on from them.
TEST(Z80Contract, EdFeCallsPatch) {
    ResetHarness(1000);
    Put(0x0000, {0xED, 0xFE});
    Put(0x1234, {0x3E, 0x66});  // LD A,66h
    PatchHook = [](Z80 *R) { R->PC.W = 0x1234; };
    ExecZ80(&Cpu);
    EXPECT_EQ(PatchCalls, 1);
    EXPECT_EQ(Cpu.ICount, 1000 - 8);
    EXPECT_EQ(Cpu.PC.W, 0x1234);
    ExecZ80(&Cpu);
    EXPECT_EQ(Cpu.AF.B.h, 0x66);
    EXPECT_EQ(PatchCalls, 1);
}

TEST(Z80Contract, UndefinedEdOpcodesAreEightTStateNops) {
    for (int op : {0x00, 0x3F, 0x77, 0x7F, 0x80, 0xA4, 0xBF, 0xC0, 0xFD, 0xFF}) {
        SCOPED_TRACE(op);
        ResetHarness(1000);
        Put(0x0000, {0xED, uint8_t(op)});
        Cpu.AF.W = 0x12D7;
        Cpu.BC.W = 0x3456;
        Cpu.HL.W = 0x789A;
        std::vector<uint16_t> want = Snapshot(Cpu);
        want[7] = 0x0002;  // PC
        want[14] = 2;      // R: two opcode fetches
        ExecZ80(&Cpu);
        EXPECT_EQ(Snapshot(Cpu), want);
        EXPECT_EQ(Cpu.ICount, 1000 - 8);
        EXPECT_EQ(PatchCalls, 0);
    }
}

// R counts opcode fetches (prefixes included, not DDCB's displacement and
// opcode) in bits 0-6 and keeps bit 7.
TEST(Z80Contract, RefreshCounter) {
    struct Step {
        const char *name;
        std::vector<uint8_t> code;
        uint8_t r0, r1;
    } const steps[] = {
        {"NOP", {0x00}, 0x05, 0x06},
        {"CB", {0xCB, 0x00}, 0x05, 0x07},
        {"ED", {0xED, 0x44}, 0x05, 0x07},
        {"DD", {0xDD, 0x21, 0x00, 0x00}, 0x05, 0x07},
        {"DDCB", {0xDD, 0xCB, 0x01, 0x06}, 0x05, 0x07},
        {"bit 7 kept when the count wraps", {0x00}, 0xFF, 0x80},
        {"bit 7 stays clear", {0x00}, 0x7F, 0x00},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ResetHarness(1000);
        Put(0x0000, s.code);
        Cpu.R = s.r0;
        ExecZ80(&Cpu);
        EXPECT_EQ(Cpu.R, s.r1);
    }
    // LD A,R sees both fetches of its own, LD R,A loads all eight bits.
    ResetHarness(1000);
    Put(0x0000, {0xED, 0x5F, 0x3E, 0xFE, 0xED, 0x4F, 0x00});  // LD A,R; LD A,FEh; LD R,A; NOP
    Cpu.R = 0x90;
    ExecZ80(&Cpu);
    EXPECT_EQ(Cpu.AF.B.h, 0x92);
    ExecZ80(&Cpu);
    ExecZ80(&Cpu);
    EXPECT_EQ(Cpu.R, 0xFE);
    ExecZ80(&Cpu);
    EXPECT_EQ(Cpu.R, 0xFF);
}

// The callbacks get an 8-bit port; the full address of the access is in Port.
TEST(Z80Contract, PortNumbers) {
    ResetHarness(1000);
    Put(0x0000, {0xDB, 0xFE, 0xED, 0x79, 0xED, 0x50});  // IN A,(FEh); OUT (C),A; IN D,(C)
    Cpu.AF.B.h = 0x12;
    Cpu.BC.W = 0x34FD;
    ExecZ80(&Cpu);
    EXPECT_EQ(LastInPort, 0xFE);
    EXPECT_EQ(Cpu.Port, 0x12FE);
    EXPECT_EQ(Cpu.AF.B.h, 0x12);  // the harness answers with the high byte
    ExecZ80(&Cpu);
    EXPECT_EQ(LastOutPort, 0xFD);
    EXPECT_EQ(LastOutValue, 0x12);
    EXPECT_EQ(Cpu.Port, 0x34FD);
    ExecZ80(&Cpu);
    EXPECT_EQ(LastInPort, 0xFD);
    EXPECT_EQ(Cpu.DE.B.h, 0x34);
}

// A repeating block instruction makes one pass per execution, with LoopZ80
// after each; PC stays on it until the last pass.
TEST(Z80Contract, BlockInstructionOnePassPerExecution) {
    ResetHarness(1000);
    Put(0x0100, {0xED, 0xB0});  // LDIR
    Put(0x4000, {0x11, 0x22, 0x33});
    Cpu.PC.W = 0x0100;
    Cpu.HL.W = 0x4000;
    Cpu.DE.W = 0x5000;
    Cpu.BC.W = 3;
    RecordCounts();
    EXPECT_EQ(ExecZ80(&Cpu), 0x0100);
    EXPECT_EQ(ExecZ80(&Cpu), 0x0100);
    EXPECT_EQ(ExecZ80(&Cpu), 0x0102);
    EXPECT_EQ(Counts, (std::vector<int32_t>{1000 - 21, 1000 - 42, 1000 - 58}));
    EXPECT_EQ(Mem[0x5000] | (Mem[0x5001] << 8) | (Mem[0x5002] << 16), 0x332211);
}

// A run of prefixes is a run of 4 T-state instructions, each followed by
// LoopZ80, so memory full of DD cannot hold the core inside one execution.
TEST(Z80Contract, RepeatedPrefixesEachReturn) {
    ResetHarness(1000);
    std::memset(Mem, 0xDD, sizeof Mem);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(ExecZ80(&Cpu), i);
        EXPECT_EQ(Cpu.ICount, 1000 - 4 * i);
    }
    EXPECT_EQ(LoopCalls, 3u);
}
