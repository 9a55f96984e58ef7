// cassette.cpp - the cassette recorder over canonical 8-bit mono WAV files.
#include <bit>
#include <cstring>

#include "vz.h"

static_assert(std::endian::native == std::endian::little,
              "the WAV header is written and read as the little-endian image of HEADER");

char wavTape[512];
FILE *tape;
bool g_tapeplaying;
bool g_taperecording;
uint8_t g_tapeByte;
uint64_t g_tapeBytesWritten;

// ICount at the previous change of the cassette output seen while recording.
static int32_t cassetteLastCount;

// Playback position between samples, in T-states times samples per second:
// each tape step is TSTATES_PER_TAPE_STEP T-states of CPU time, and the image
// is read at its own rate of that time, so tapes play at the speed they were
// recorded at. A whole sample is due when it reaches the CPU's clock.
static uint64_t tapePhase;

constexpr uint32_t TAPE_SAMPLE_RATE = 22050;
constexpr uint64_t TAPE_STEP_PHASE = (uint64_t)TSTATES_PER_TAPE_STEP * TAPE_SAMPLE_RATE;
constexpr int FRAMES_PER_SECOND = 1000 / FRAME_MS;
// The header's lengths are 32 bits wide and fileLength carries 36 more.
constexpr uint64_t TAPE_MAX_SAMPLES = UINT32_MAX - 36;

// The pulse shapes the recorder appends, unsigned 8-bit samples in file order.
static const uint8_t SHORT_HIGH[] = {157, 177, 188, 189, 193, 172};
static const uint8_t SHORT_LOW[] = {112, 84, 73, 67, 67, 65, 109};
static const uint8_t LONG_HIGH[] = {139, 170, 183, 188, 190, 190, 189, 188, 187, 187, 184, 186, 141};
static const uint8_t LONG_LOW[] = {89, 72, 62, 60, 59, 59, 60, 61, 62, 63, 65, 66, 118};
static const uint8_t SILENCE[39] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                                    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                                    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};

struct Shape {
    const uint8_t *samples;
    uint32_t count;
};
#define SHAPE(t) Shape{t, sizeof t}

// How long the previous output level lasted picks the shape of the new one.
// The ROM holds each level of a short pulse for about 1010-1070 T-states
// (up to about 1440 between two bytes) and of a long pulse for about
// 2010-2070 (up to about 2450); the bounds lie between those groups, and a
// level held longer than any pulse is a pause. The shapes are those pulses
// as they sound at 22050 samples a second.
struct PulseClass {
    int32_t maxInterval;  // T-states, inclusive
    Shape low, high;      // the shape for a new level of 0 or of 255
};
static const PulseClass PULSE_CLASSES[] = {
    {1500, SHAPE(SHORT_LOW), SHAPE(SHORT_HIGH)},
    {3400, SHAPE(LONG_LOW), SHAPE(LONG_HIGH)},
    {INT32_MAX, SHAPE(SILENCE), SHAPE(SILENCE)},  // a pause, however long
};

static HEADER WavHeader(uint32_t samples) {
    HEADER h;
    memcpy(h.format, "RIFF", 4);
    h.fileLength = samples + 36;
    memcpy(h.wave_fmt, "WAVEfmt ", 8);
    h.chunkSize = 16;
    h.fmt_tag = 1;
    h.channels = 1;
    h.sampleRate = TAPE_SAMPLE_RATE;
    h.ByteRate = TAPE_SAMPLE_RATE;
    h.blk_align = 1;
    h.bits_per_sample = 8;
    memcpy(h.data, "data", 4);
    h.data_len = samples;
    return h;
}

void MapTape(const char *name) {
    // A name that does not fit is refused by forgetting the old one too, so
    // that a later recording cannot overwrite a file the user did not choose.
    wavTape[0] = 0;
    if (!name) return;
    size_t len = strlen(name);
    bool dotted = strchr(name, '.') != nullptr;
    if (len + (dotted ? 0 : 4) >= sizeof wavTape) return;
    memcpy(wavTape, name, len + 1);
    if (!dotted) memcpy(wavTape + len, ".wav", 5);
}

static void EndRecording() {
    if (!g_taperecording) return;
    g_taperecording = false;
    HEADER h = WavHeader((uint32_t)g_tapeBytesWritten);
    fseek(tape, 0, SEEK_SET);
    fwrite(&h, sizeof h, 1, tape);
    fclose(tape);
    tape = nullptr;
}

static void EndPlayback(uint8_t tapeByte) {
    if (!g_tapeplaying) return;
    g_tapeplaying = false;
    g_tapeByte = tapeByte;
    fclose(tape);
    tape = nullptr;
}

// T-states per second of the CPU, the clock the tape is played against.
static inline uint64_t CpuClock() { return REGS.IPeriod > 0 ? (uint64_t)REGS.IPeriod * FRAMES_PER_SECOND : 0; }

PlayTapeResult PlayTape() {
    EndRecording();
    // A restart: the stream goes, the tape byte stays until the first sample.
    if (g_tapeplaying) {
        g_tapeplaying = false;
        fclose(tape);
        tape = nullptr;
    }
    if (!wavTape[0]) return TAPE_NOT_MAPPED;
    tape = fopen(wavTape, "rb");
    if (!tape) return TAPE_CANNOT_OPEN;
    HEADER h;
    if (fread(&h, sizeof h, 1, tape) != 1 || h.channels != 1 || h.sampleRate != TAPE_SAMPLE_RATE ||
        h.bits_per_sample != 8) {
        fclose(tape);
        tape = nullptr;
        return TAPE_BAD_HEADER;
    }
    g_tapeplaying = true;
    // The first step takes the first sample.
    tapePhase = CpuClock() > TAPE_STEP_PHASE ? CpuClock() - TAPE_STEP_PHASE : 0;
    return TAPE_STARTED;
}

void RecordTape() {
    EndPlayback(TAPE_CENTRE);
    // A restart still closes the old recording properly: the name may have
    // been remapped since it began.
    EndRecording();
    if (!wavTape[0]) return;
    tape = fopen(wavTape, "wb+");
    if (!tape) return;
    HEADER h = WavHeader(0);
    h.fileLength = 0;  // marks a recording that has not been stopped
    fwrite(&h, sizeof h, 1, tape);
    g_tapeBytesWritten = 0;
    g_taperecording = true;
}

void StopTape() {
    EndRecording();
    EndPlayback(TAPE_CENTRE);
}

void TapeStep() {
    if (!g_tapeplaying) return;
    // The end shows only after a read that found nothing; that read leaves the
    // tape byte alone and the step after it stops. A read error ends it too.
    // Only this thread touches the stream, so it goes without stdio's lock.
    if (feof_unlocked(tape) || ferror_unlocked(tape)) {
        EndPlayback(0);
        return;
    }
    // A step is shorter than a sample, so it takes at most one.
    const uint64_t clock = CpuClock();
    tapePhase += TAPE_STEP_PHASE;
    if (tapePhase < clock) return;
    tapePhase -= clock;
    if (tapePhase >= clock) tapePhase = 0;  // a clock slower than the steps: a sample a step
    int c = getc_unlocked(tape);
    if (c != EOF) g_tapeByte = (uint8_t)c;
}

void WriteCassette(uint8_t level) {
    if (!g_taperecording) return;
    // ICount counts down within a frame; a rise means a frame boundary passed.
    if (REGS.ICount > cassetteLastCount) cassetteLastCount += REGS.IPeriod;
    const int32_t interval = cassetteLastCount - REGS.ICount;
    cassetteLastCount = REGS.ICount;

    const PulseClass *pc = PULSE_CLASSES;
    while (interval > pc->maxInterval) pc++;
    const Shape &s = level ? pc->high : pc->low;
    if (g_tapeBytesWritten + s.count > TAPE_MAX_SAMPLES) {
        EndRecording();  // the header could no longer say how long it is
        return;
    }
    fwrite(s.samples, 1, s.count, tape);
    g_tapeBytesWritten += s.count;
}
