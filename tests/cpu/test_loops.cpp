// test_loops.cpp - the count-down, wait and DJNZ $ loops the core runs in whole
// passes at once: with the memory mapped (where it may) and without maps
// (where it runs every instruction), a program must leave the same state at
// every LoopZ80 call and at every frame's end, for LoopZ80 due at any
// interval and with the waited-for byte changed from outside; and, where the
// system lets loops run on to its next event (IQuiet), at every event.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"

namespace {

struct Program {
    const char *name;
    uint16_t origin;
    std::vector<uint8_t> code;
    uint16_t bc, de, hl;
    uint8_t memory;    // the byte at hl
    bool ends = true;  // reaches its HALT within the frames run
};

// Each loop ends in SCF (whose flags 3 and 5 show whether the instruction
// before it set the flags) and a HALT.
const Program PROGRAMS[] = {
    {"BC counted down, LD A,C; OR B", 0x8000, {0x0B, 0x79, 0xB0, 0x20, 0xFB, 0x37, 0x76}, 700, 0, 0, 0},
    {"BC counted down, LD A,B; OR C", 0x8000, {0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x37, 0x76}, 513, 0, 0, 0},
    {"DE counted down", 0x8000, {0x1B, 0x7A, 0xB3, 0x20, 0xFB, 0x37, 0x76}, 0, 300, 0, 0},
    {"HL counted down", 0x8000, {0x2B, 0x7D, 0xB4, 0x20, 0xFB, 0x37, 0x76}, 0, 0, 257, 0},
    {"BC from 0: 65536 passes", 0x8000, {0x0B, 0x79, 0xB0, 0x20, 0xFB, 0x37, 0x76}, 0, 0, 0, 0, false},
    {"BC from 1: one pass", 0x8000, {0x0B, 0x79, 0xB0, 0x20, 0xFB, 0x37, 0x76}, 1, 0, 0, 0},
    {"count-down across a page end", 0x80FD, {0x0B, 0x79, 0xB0, 0x20, 0xFB, 0x37, 0x76}, 400, 0, 0, 0},
    {"DJNZ $ from B = 200", 0x8000, {0x06, 0xC8, 0x10, 0xFE, 0x37, 0x76}, 0, 0, 0, 0},
    {"DJNZ $ from B = 0: 256 passes", 0x8000, {0x06, 0x00, 0x10, 0xFE, 0x37, 0x76}, 0, 0, 0, 0},
    {"DJNZ $ from B = 1", 0x8000, {0x06, 0x01, 0x10, 0xFE, 0x37, 0x76}, 0, 0, 0, 0},
    {"DJNZ $ repeated", 0x8000, {0x06, 0x37, 0x10, 0xFE, 0x0D, 0x20, 0xF9, 0x37, 0x76}, 0x0009, 0, 0, 0},
    {"wait while bit 0 is clear", 0x8000, {0xCB, 0x46, 0x28, 0xFC, 0x37, 0x76}, 0, 0, 0x9000, 0x00},
    {"wait while bit 5 is set", 0x8000, {0xCB, 0x6E, 0x20, 0xFC, 0x37, 0x76}, 0, 0, 0x9000, 0xFF},
    // The JR is entered with flags of its own (carry set, Z from the OR),
    // not from the BIT: the first jump back is taken, then the BIT decides.
    {"wait entered at its jump",
     0x8000,
     {0xB7, 0x37, 0x18, 0x02, 0xCB, 0x46, 0x28, 0xFC, 0x37, 0x76},
     0,
     0,
     0x9000,
     0x01},
};

// The waited-for byte changes (an interrupt's work) at this LoopZ80 call.
constexpr int CHANGE_AT_CALL = 40;
constexpr int FRAMES = 60;
constexpr int32_t PERIOD = 4000;

int32_t interval;  // what LoopZ80 sets ILoop to
int calls;
uint16_t waitedFor;
std::vector<std::vector<int32_t>> seen;

std::vector<int32_t> State(const Z80 &r, bool withR) {
    return {r.AF.W, r.BC.W, r.DE.W, r.HL.W, r.SP.W, r.PC.W, r.WZ, r.ICount, withR ? r.R : -1, Mem[waitedFor]};
}

void Load(const Program &p, bool mapped) {
    ResetHarness(PERIOD);
    std::memcpy(Mem + p.origin, p.code.data(), p.code.size());
    Cpu.PC.W = p.origin;
    Cpu.BC.W = p.bc;
    Cpu.DE.W = p.de;
    Cpu.HL.W = p.hl;
    Cpu.SP.W = 0xF000;
    waitedFor = p.hl;
    Mem[p.hl] = p.memory;
    if (mapped) MapHarnessMemory();
    seen.clear();
    calls = 0;
}

std::vector<std::vector<int32_t>> RunFrames(const Program &p, bool mapped) {
    Load(p, mapped);
    LoopHook = [](Z80 *R) {
        seen.push_back(State(*R, false));
        if (++calls == CHANGE_AT_CALL) Mem[waitedFor] ^= 0xFF;
        R->ILoop = interval;
    };
    for (int f = 0; f < FRAMES; f++) {
        RunZ80(&Cpu);
        seen.push_back(State(Cpu, true));
    }
    return seen;
}

// As the machine's scheduler asks: LoopZ80 due every `interval` T-states and
// at every event (its frame interrupt), and, with IQuiet, loops allowed to
// run on to the next event. An event changes the waited-for byte; the state
// is compared at the events and the frames' ends, where something outside
// the CPU looks.
constexpr int32_t EVENT_EVERY = 1500;
int frame;
int64_t nextEvent;

std::vector<std::vector<int32_t>> RunToEvents(const Program &p, bool mapped) {
    Load(p, mapped);
    frame = 0;
    nextEvent = EVENT_EVERY;
    LoopHook = [](Z80 *R) {
        const int64_t now = int64_t(frame) * PERIOD + (PERIOD - R->ICount);
        if (now >= nextEvent) {
            seen.push_back(State(*R, false));
            Mem[waitedFor] ^= 0xFF;
            nextEvent += EVENT_EVERY;
        }
        const int32_t untilEvent = int32_t(nextEvent - now);
        R->ILoop = interval < untilEvent ? interval : untilEvent;
        R->IQuiet = untilEvent;
    };
    for (; frame < FRAMES; frame++) {
        RunZ80(&Cpu);
        seen.push_back(State(Cpu, true));
    }
    return seen;
}

// Whether the run in passes left every record the run of single instructions left.
testing::AssertionResult SameRecords(const std::vector<std::vector<int32_t>> &passes,
                                     const std::vector<std::vector<int32_t>> &stepped) {
    if (passes.size() != stepped.size())
        return testing::AssertionFailure() << passes.size() << " records, not " << stepped.size();
    for (size_t i = 0; i < stepped.size(); i++)
        if (passes[i] != stepped[i]) return testing::AssertionFailure() << "record " << i << " differs";
    return testing::AssertionSuccess();
}

}  // namespace

TEST(Z80Loops, PassesRunOnToTheNextEventLeaveWhatOneInstructionAtATimeLeaves) {
    for (const int32_t every : {0, 1, 26, 228, 1000}) {
        interval = every;
        for (const Program &p : PROGRAMS) {
            const auto stepped = RunToEvents(p, false);
            const auto passes = RunToEvents(p, true);
            ASSERT_TRUE(SameRecords(passes, stepped)) << p.name << ", LoopZ80 every " << every;
        }
    }
}

TEST(Z80Loops, PassesRunAtOnceLeaveTheStateOfOneInstructionAtATime) {
    for (const int32_t every : {0, 1, 7, 26, 163, 228, 1000, PERIOD}) {
        interval = every;
        for (const Program &p : PROGRAMS) {
            const auto stepped = RunFrames(p, false);
            const auto passes = RunFrames(p, true);
            ASSERT_TRUE(SameRecords(passes, stepped)) << p.name << ", LoopZ80 every " << every;
            if (p.ends) {
                EXPECT_EQ(Cpu.PC.W, p.origin + p.code.size() - 1) << p.name << ": the loop ended on its HALT";
            }
        }
    }
}
