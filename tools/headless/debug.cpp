// debug.cpp - tulo-headless's debugger: breakpoints, the instruction trace,
// watched bytes and the registers at the end.
//
// All of it works through the machine's instruction hook (DEBUG_HOOK), set
// only when a breakpoint, a watch or a trace is asked for, so a run without
// them runs at full speed.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "../../machine/vz.h"
#include "headless.h"

static const CommandLine &dbg = options;
static bool isBreak[0x10000];
static std::vector<uint8_t> watchedValues;
static FILE *traceFile;
static bool tracing;           // --trace-from met (or none given)
static uint64_t frame;         // the frame running, from the reset
static uint16_t lastPC;        // the instruction that ran before this one
static bool broke;

static void PrintRegisters(const char *why) {
    char line[320];
    FormatRegisters(line, sizeof line, &REGS);
    const Z80Instruction in = DisasmAtZ80(REGS.PC.W);
    printf("%s (frame %" PRIu64 ", line %d)\n%s\n%04X  %s\n", why, frame, SCANLINE, line, REGS.PC.W, in.text);
}

// Each change of a watched byte since the last look, with the instruction
// that made it.
static void CheckWatches() {
    for (size_t i = 0; i < dbg.watches.size(); i++) {
        const uint8_t now = RdZ80(dbg.watches[i]);
        if (now == watchedValues[i]) continue;
        printf("watch %04X: %02X -> %02X by the instruction at %04X (frame %" PRIu64 ")\n", dbg.watches[i],
               watchedValues[i], now, lastPC, frame);
        watchedValues[i] = now;
    }
}

static void Hook(Z80 *R) {
    const uint16_t pc = R->PC.W;
    if (!dbg.watches.empty()) CheckWatches();
    lastPC = pc;
    if (traceFile && frame >= dbg.traceFirst && frame <= dbg.traceLast) {
        if (!tracing && pc == dbg.traceFrom) tracing = true;
        if (tracing) {
            char line[200];
            FormatTraceLine(line, sizeof line, R, DEBUG_TSTATES);
            fputs(line, traceFile);
            fputc('\n', traceFile);
        }
    }
    if (isBreak[pc]) {
        char why[64];
        snprintf(why, sizeof why, "break at %04X", pc);
        PrintRegisters(why);
        broke = true;
        FinishRun(DEBUG_BREAK_STATUS);
    }
}

bool DebugBegin(std::string *err) {
    for (uint16_t a : dbg.breaks) isBreak[a] = true;
    for (uint16_t a : dbg.watches) watchedValues.push_back(RdZ80(a));
    tracing = dbg.traceFrom < 0;
    if (!dbg.trace.empty()) {
        traceFile = fopen(dbg.trace.c_str(), "wb");
        if (!traceFile) {
            *err = "--trace: cannot create " + dbg.trace + ": " + strerror(errno);
            return false;
        }
        static char buffer[1 << 20];
        setvbuf(traceFile, buffer, _IOFBF, sizeof buffer);
    }
    if (traceFile || !dbg.breaks.empty() || !dbg.watches.empty()) DEBUG_HOOK = Hook;
    return true;
}

void DebugFrame(uint64_t f) { frame = f; }

bool DebugEnd() {
    if (!dbg.watches.empty()) CheckWatches();
    if (dbg.regs && !broke) PrintRegisters("registers at the end");
    DEBUG_HOOK = nullptr;
    if (!traceFile) return true;
    const bool ok = fclose(traceFile) == 0;
    traceFile = nullptr;
    return ok;
}
