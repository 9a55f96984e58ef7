// harness.cpp - the callbacks of the CPU tests over a flat memory.
#include "harness.h"

#include <cstring>
#include <fstream>
#include <iterator>

// Backs the Z80 core's callbacks with a flat array and records port, patch and loop calls for
// tests to check; ResetHarness comes first in a test, and hooks are set after it because it clears
// them.
uint8_t Mem[0x10000];
Z80 Cpu;
uint16_t LastInPort, LastOutPort;
uint8_t LastOutValue;
int PatchCalls;
uint64_t LoopCalls;
void (*LoopHook)(Z80 *R);
void (*PatchHook)(Z80 *R);

uint8_t RdZ80(uint16_t A) { return Mem[A]; }
void WrZ80(uint16_t A, uint8_t V) { Mem[A] = V; }

uint8_t InZ80(uint16_t Port) {
    LastInPort = Port;
    // With A = 12h, IN A,(FEh) leaves Port at 0x12FE, so the read gives 0x12.
    return Cpu.Port >> 8;
}

void OutZ80(uint16_t Port, uint8_t V) {
    LastOutPort = Port;
    LastOutValue = V;
}

void PatchZ80(Z80 *R) {
    ++PatchCalls;
    if (PatchHook) PatchHook(R);
}

uint16_t LoopZ80(Z80 *R) {
    ++LoopCalls;
    if (LoopHook) LoopHook(R);
    // Read after the hook, so an interrupt taken there shows in the result.
    return R->PC.W;
}

void ResetHarness(int32_t period) {
    std::memset(Mem, 0, sizeof Mem);
    Cpu = Z80{};
    // Set before ResetZ80, which starts ICount from it.
    Cpu.IPeriod = period;
    ResetZ80(&Cpu);
    LastInPort = LastOutPort = 0xFFFF;
    LastOutValue = 0;
    PatchCalls = 0;
    LoopCalls = 0;
    LoopHook = nullptr;
    PatchHook = nullptr;
    // Sends accesses back through the callbacks after a test that mapped memory.
    std::memset(Z80ReadPlain, 0, sizeof Z80ReadPlain);
    std::memset(Z80WritePlain, 0, sizeof Z80WritePlain);
}

void MapHarnessMemory() {
    Z80Memory = Mem;
    for (int p = 0; p < 256; p++) Z80ReadPlain[p] = Z80WritePlain[p] = true;
}

std::string ReadBinary(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
