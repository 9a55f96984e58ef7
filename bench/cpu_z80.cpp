// cpu_z80.cpp - speed of the Z80 core alone: a loop of everyday instructions,
// then ZEXDOC and ZEXALL under a minimal CP/M, each over a flat 64 KiB memory
// that the core reads and writes through its page maps, as the machine's RAM,
// with trivial callbacks. Prints wall time and millions of instructions per
// second (one instruction per LoopZ80 call; each pass of a repeating block
// instruction counts as one).
//
//   bench_cpu_z80 [zexdoc|zexall|mix]...   (all three when none is named)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Z80/Z80.h"

namespace {

uint8_t Mem[0x10000];
Z80 Cpu;
uint64_t Instructions;
bool Finished;
uint16_t EndAt;  // PC after the ED FE that ends a run
std::string Output;

}  // namespace

uint8_t RdZ80(uint16_t A) { return Mem[A]; }
void WrZ80(uint16_t A, uint8_t V) { Mem[A] = V; }
uint8_t InZ80(uint16_t) { return 0xFF; }
void OutZ80(uint16_t, uint8_t) {}
uint16_t LoopZ80(Z80 *R) {
    ++Instructions;
    return R->PC.W;
}

// The end of a run and the BDOS are ED FE traps. Under CP/M the warm boot at
// 0x0000 ends the run, and the jump at 0x0005 leads to the BDOS trap at 0xF000,
// followed by RET.
void PatchZ80(Z80 *R) {
    if (R->PC.W == EndAt) {
        Finished = true;
        R->ICount = -1;
    } else if (R->BC.B.l == 2) {
        Output += char(R->DE.B.l);
    } else if (R->BC.B.l == 9) {
        for (uint16_t a = R->DE.W; Mem[a] != '$'; a++) Output += char(Mem[a]);
    }
}

namespace {

struct Result {
    double seconds;
    uint64_t instructions;
};

Result Run(int32_t period) {
    Instructions = 0;
    Finished = false;
    Cpu.IPeriod = period;
    Cpu.ICount = period;
    const auto t0 = std::chrono::steady_clock::now();
    while (!Finished) RunZ80(&Cpu);
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), Instructions};
}

void Report(const char *name, const Result &r) {
    std::printf("%-8s %9.3f s  %12llu instructions  %7.1f MIPS\n", name, r.seconds,
                static_cast<unsigned long long>(r.instructions), r.instructions / r.seconds / 1e6);
}

bool Exerciser(const char *name) {
    const std::string path = std::string(TULO_SHARED_DIR) + "/z80tests/" + name + ".com";
    std::ifstream f(path, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (image.empty()) {
        std::printf("%-8s not found: %s\n", name, path.c_str());
        return false;
    }
    std::memset(Mem, 0, sizeof Mem);
    std::memcpy(Mem + 0x0100, image.data(), image.size());
    const uint8_t boot[] = {0xED, 0xFE, 0x00, 0x00, 0x00, 0xC3, 0x00, 0xF0};
    std::memcpy(Mem, boot, sizeof boot);
    const uint8_t bdos[] = {0xED, 0xFE, 0xC9};
    std::memcpy(Mem + 0xF000, bdos, sizeof bdos);
    Cpu = Z80{};
    Cpu.IPeriod = 71590;
    ResetZ80(&Cpu);
    Cpu.PC.W = 0x0100;
    EndAt = 0x0002;
    Output.clear();
    const Result r = Run(71590);
    const bool ok = Output.find("Tests complete") != std::string::npos && Output.find("ERROR") == std::string::npos;
    Report(name, r);
    if (!ok) std::printf("%s did not pass:\n%s\n", name, Output.c_str());
    return ok;
}

// A loop of the instructions that BASIC interpreters and games spend their
// time in: loads, 8-bit arithmetic, 16-bit increments, (HL) and (IX+d)
// accesses, conditional jumps, calls and returns, a short block copy.
bool Mix() {
    static const uint8_t program[] = {
        0x31, 0x00, 0xF0,        // 0000 LD SP,F000
        0x01, 0x00, 0x00,        // 0003 LD BC,0       outer count (65536 passes)
        0x21, 0x00, 0x80,        // 0006 LD HL,8000
        0xDD, 0x21, 0x00, 0x90,  // 0009 LD IX,9000
        0x16, 0x40,              // 000D LD D,64       inner count
        0x7E,                    // 000F LD A,(HL)
        0x86,                    // 0010 ADD A,(HL)
        0xAE,                    // 0011 XOR (HL)
        0x77,                    // 0012 LD (HL),A
        0x23,                    // 0013 INC HL
        0xDD, 0x77, 0x05,        // 0014 LD (IX+5),A
        0xDD, 0x23,              // 0017 INC IX
        0xE6, 0x0F,              // 0019 AND 0F
        0xFE, 0x08,              // 001B CP 8
        0x38, 0x01,              // 001D JR C,+1
        0x3C,                    // 001F INC A
        0xCD, 0x40, 0x00,        // 0020 CALL 0040
        0xCB, 0x27,              // 0023 SLA A
        0x15,                    // 0025 DEC D
        0x20, 0xE7,              // 0026 JR NZ,000F
        0x0B,                    // 0028 DEC BC
        0x78,                    // 0029 LD A,B
        0xB1,                    // 002A OR C
        0xC2, 0x06, 0x00,        // 002B JP NZ,0006
        0xED, 0xFE,              // 002E end
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00,
        0xC5,                    // 0040 PUSH BC
        0x4F,                    // 0041 LD C,A
        0x06, 0x00,              // 0042 LD B,0
        0x09,                    // 0044 ADD HL,BC
        0xED, 0x42,              // 0045 SBC HL,BC
        0xC1,                    // 0047 POP BC
        0xC9,                    // 0048 RET
    };
    std::memset(Mem, 0, sizeof Mem);
    std::memcpy(Mem, program, sizeof program);
    Cpu = Z80{};
    Cpu.IPeriod = 71590;
    ResetZ80(&Cpu);
    EndAt = 0x0030;
    Report("mix", Run(71590));
    return Cpu.HL.W == 0x8040 && Cpu.BC.W == 0;  // the loop ran to its end
}

}  // namespace

int main(int argc, char **argv) {
    Z80Memory = Mem;
    for (int p = 0; p < 256; p++) Z80ReadPlain[p] = Z80WritePlain[p] = true;
    bool ok = true;
    auto want = [&](const char *name) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; i++)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    if (want("mix")) ok &= Mix();
    if (want("zexdoc")) ok &= Exerciser("zexdoc");
    if (want("zexall")) ok &= Exerciser("zexall");
    return ok ? 0 : 1;
}
