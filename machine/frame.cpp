// frame.cpp - the frame driver and the cycle scheduler.
#include "../host/osdepend.h"
#include "vz.h"

uint8_t AUDIO_BUFFER[AUDIO_RING_SIZE];
std::atomic<int32_t> AUDIO_POS;
int32_t AUDIO_SAMPLES_THIS_FRAME;
uint8_t AUDIOSOUNDSAMPLE;

SchedulerCounters scheduler;
uint32_t UNPACED;

void SetUnpaced(uint32_t cause, bool on) {
    if (on) UNPACED |= cause;
    else UNPACED &= ~cause;
}
volatile sig_atomic_t STOP_REQUESTED;

// Only this thread writes the position; the host's audio thread reads it.
static inline void PutSample(uint8_t level) {
    int32_t pos = AUDIO_POS.load(std::memory_order_relaxed);
    AUDIO_BUFFER[pos] = level;
    if (++pos == AUDIO_RING_SIZE) pos = 0;
    AUDIO_POS.store(pos, std::memory_order_release);
}

// Every line that more than 228 pending T-states complete; the frame
// interrupt comes when the counter reaches the line where frame sync falls,
// the same step at which bit 7 of the keyboard read goes low. Out of line, with
// the renderer it pulls in, so that a call that only stores a sample saves
// and restores no registers for it.
[[gnu::noinline]] static void Scanlines(Z80 *R) {
    do {
        DrawScanLine();
        if (++SCANLINE == display.total_lines) SCANLINE = 0;
        if (SCANLINE == display.FS) GenInterrupt(R);
        scheduler.cycles -= TSTATES_PER_LINE;
    } while (scheduler.cycles > TSTATES_PER_LINE);
}

static inline void Samples() {
    while (scheduler.audioCycles > TSTATES_PER_SAMPLE) {
        scheduler.audioCycles -= TSTATES_PER_SAMPLE;
        PutSample(AUDIOSOUNDSAMPLE);
        AUDIO_SAMPLES_THIS_FRAME++;
    }
}

// The T-states after which the next line or sample falls due: more than 228
// pending make a line, more than 163 a sample.
static inline int32_t UntilDue() {
    const int32_t line = TSTATES_PER_LINE + 1 - scheduler.cycles;
    const int32_t sample = TSTATES_PER_SAMPLE + 1 - scheduler.audioCycles;
    return line < sample ? line : sample;
}

// While a cassette runs: its signal replaces the speaker in the sound, and
// during playback the next sample of the image becomes the tape byte once
// the T-states of the one before have run. Returns when the next work falls due.
[[gnu::noinline]] static int32_t TapeRunning() {
    if (prefs.cassetteAudio) AUDIOSOUNDSAMPLE = g_tapeByte > TAPE_CENTRE ? 255 : 0;
    Samples();
    while (g_tapeplaying && scheduler.tapeCycles <= 0) {
        const int32_t length = TapeStep();
        scheduler.tapeCycles = g_tapeplaying ? scheduler.tapeCycles + length : 0;  // 0: the image ended
    }
    const int32_t due = UntilDue();
    return g_tapeplaying && scheduler.tapeCycles < due ? scheduler.tapeCycles : due;
}

// The work that falls due only now and then: a line, a sample or a tape
// sample. Kept out of line so the common path stays short.
[[gnu::noinline]] static void Due(Z80 *R) {
    if (scheduler.cycles > TSTATES_PER_LINE) Scanlines(R);
    if (g_tapeplaying | g_taperecording) [[unlikely]] {
        R->ILoop = TapeRunning();
        return;
    }
    Samples();
    R->ILoop = UntilDue();
}

uint16_t LoopZ80(Z80 *R) {
    const int32_t now = R->ICount;
    int32_t elapsed = scheduler.lastCount - now;
    if (elapsed < 0) [[unlikely]]  // RunZ80 has added a frame's budget since
        elapsed += REGS.IPeriod;
    scheduler.lastCount = now;
    scheduler.cycles += elapsed;
    scheduler.audioCycles += elapsed;
    if (g_tapeplaying) [[unlikely]]
        scheduler.tapeCycles -= elapsed;
    // PlayTape sets ILoop to 0, and every frame begins with it at 0: the
    // first instruction after them sees the tape.
    if ((R->ILoop -= elapsed) <= 0) [[unlikely]]
        Due(R);
    return R->PC.W;
}

void GenInterrupt(Z80 *R) { IntZ80(R, 0x0000); }

int32_t BeamTState() {
    int32_t pending = scheduler.lastCount - REGS.ICount;
    if (pending < 0) pending += REGS.IPeriod;  // RunZ80 has added a frame's budget since
    return scheduler.cycles + pending;
}

void PatchZ80(Z80 *) {}

void PresentPicture() {
    // The window's tape counter, drawn over the picture, moves on by itself.
    if (RENDER > 0 || TapeCounterMoved()) {
        osd_BlitBuffer(VZ_Display_Buffer);
        if (RENDER > 0) RENDER--;
    }
}

FrameRequest DoFrame() {
    const UInt32 nextFrame = osd_GetTicks() + FRAME_MS;
    AUDIO_SAMPLES_THIS_FRAME = 0;
    REGS.ILoop = 0;  // the counters may have been set between frames
    if (DEBUG_HOOK) [[unlikely]]  // a debugger sees every instruction
        RunZ80Stepped(&REGS);
    else
        RunZ80(&REGS);
    // The host takes 441 samples a frame; a frame that made fewer gets copies
    // of the level it ended on.
    for (int n = AUDIO_SAMPLES_THIS_FRAME; n < SAMPLES_PER_FRAME; n++) PutSample(AUDIOSOUNDSAMPLE);
    osd_UpdateAudioBuffer(AUDIO_BUFFER, SAMPLES_PER_FRAME);
    ScanKbrd();
    PresentPicture();
    // Paced by the sound device where one plays (the machine keeps its pace,
    // the sound never runs dry), else by the clock.
    if (prefs.synchVZ && !UNPACED && !osd_PaceBySound()) {
        // Compared as a difference, so the clock's wrap after 49 days is harmless.
        int32_t left = (int32_t)(nextFrame - osd_GetTicks());
        if (left > 0) osd_Delay((UInt32)left);
    }
    if (STOP_REQUESTED) RUNNING = false;
    if (!RUNNING) return FRAME_STOP;
    return MENUACTIVE ? FRAME_OPEN_MENU : FRAME_GO_ON;
}
