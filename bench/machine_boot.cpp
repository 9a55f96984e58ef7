// machine_boot.cpp - how fast the whole machine runs: the shared system ROM
// boots to READY and idles in BASIC for a number of frames, back to back
// (frame pacing off), first over the machine alone (no window: presenting is
// a no-op) and then with a window on the host's dummy video driver, so that
// each changed frame is converted and uploaded too.
//
//   bench_machine_boot [frames]     (default 5000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/osdepend.h"
#include "machine/vz.h"

static void BootMachine() {
    memset(&prefs, 0, sizeof prefs);
    prefs.gfx = GFX_AUSTRALIAN;
    prefs.joystick = 1;
    prefs.top_of_memory = 0xFFFF;
    prefs.synchVZ = false;
    prefs.cassetteAudio = true;
    snprintf(prefs.romFile, sizeof prefs.romFile, "%s/roms/vzrom.v20", TULO_SHARED_DIR);
    InitVZ();
}

static double RunFrames(int frames, int *presented) {
    int shown = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) {
        shown += RENDER > 0 || MENUACTIVE;
        DoFrame();
    }
    auto t1 = std::chrono::steady_clock::now();
    *presented = shown;
    return std::chrono::duration<double>(t1 - t0).count();
}

static void Report(const char *what, int frames, double seconds, int presented) {
    double fps = frames / seconds;
    printf("%-34s %6d frames in %7.3f s: %9.0f frames/s, %7.1f x real time, %6.2f us/frame (%d presented)\n", what,
           frames, seconds, fps, fps / 50.0, 1e6 * seconds / frames, presented);
}

// The bus and the scheduler alone, as the core calls them: a read of ROM and
// RAM, and the scheduler after a 4 T-state instruction.
static void Callbacks() {
    constexpr int N = 50000000;
    uint32_t sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < N; i++) sum += RdZ80((uint16_t)(i * 0x9E37));
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < N; i++) {
        REGS.ICount -= 4;
        if (REGS.ICount < 0) REGS.ICount += REGS.IPeriod;
        sum += LoopZ80(&REGS);
    }
    auto t2 = std::chrono::steady_clock::now();
    printf("RdZ80 over the whole map          %6.2f ns/call\n", std::chrono::duration<double, std::nano>(t1 - t0).count() / N);
    printf("LoopZ80 after 4 T-states           %6.2f ns/call   (%u)\n",
           std::chrono::duration<double, std::nano>(t2 - t1).count() / N, sum & 1);
}

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 5000;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    BootMachine();
    if (romLoadError) {
        fprintf(stderr, "bench_machine_boot: cannot open ROM image \"%s\": %s\n", prefs.romFile,
                strerror(romLoadError));
        return 1;
    }
    int presented = 0;
    double s = RunFrames(250, &presented);
    Report("boot to READY (250 frames)", 250, s, presented);
    s = RunFrames(frames, &presented);
    Report("BASIC idle, machine alone", frames, s, presented);

    osd_CreateScreen();
    BootMachine();
    RunFrames(250, &presented);
    s = RunFrames(frames, &presented);
    Report("BASIC idle, dummy window", frames, s, presented);
    osd_CleanUp();
    Callbacks();
    return 0;
}
