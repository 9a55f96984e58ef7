// cassette.cpp - the cassette recorder: images played (tapeimage.h), canonical
// 8-bit mono WAV files recorded.
#include <bit>
#include <cstring>

#include "tapeimage.h"
#include "tapepulses.h"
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

constexpr int FRAMES_PER_SECOND = 1000 / FRAME_MS;
// The header's lengths are 32 bits wide and fileLength carries 36 more.
constexpr uint64_t TAPE_MAX_SAMPLES = UINT32_MAX - 36;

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

// T-states per second of the CPU, the clock the tape is played against.
static inline uint64_t CpuClock() { return REGS.IPeriod > 0 ? (uint64_t)REGS.IPeriod * FRAMES_PER_SECOND : 0; }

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

// A name without a dot gets ".wav" added.
static bool TakesWavEnding(const char *name) { return strchr(name, '.') == nullptr; }

bool TapeNameFits(const char *name) { return strlen(name) + (TakesWavEnding(name) ? 4 : 0) < sizeof wavTape; }

void MapTape(const char *name) {
    // A name that does not fit is refused by forgetting the old one too, so
    // that a later recording cannot overwrite a file the user did not choose.
    wavTape[0] = 0;
    if (!name || !TapeNameFits(name)) return;
    size_t len = strlen(name);
    bool dotted = !TakesWavEnding(name);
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

// ---------------------------------------------------------------- playback

// The playing image; its file is `tape`.
static TapeImage playing;
static int blockLen, blockPos;
// The sample to come, if there is one.
static int16_t nextSample;
static bool haveNext;
static uint64_t samplesPlayed;
// Whole T-states handed to the scheduler since the first sample.
static uint64_t tapeTStates;
// Why the last PlayTape failed, for the user.
static char playProblem[TAPE_PROBLEM_BYTES];

// The next sample of the image; false at its end.
static bool FetchSample(int16_t *v) {
    if (blockPos == blockLen) {
        blockLen = ReadTapeImage(&playing);
        blockPos = 0;
        if (blockLen == 0) return false;
    }
    *v = playing.block[blockPos++];
    return true;
}

static void ClosePlayback() {
    CloseTapeImage(&playing);
    tape = nullptr;
    g_tapeplaying = false;
    FollowFastLoad();
}

void FollowFastLoad() { SetUnpaced(UNPACED_FAST_LOAD, g_tapeplaying && prefs.fast_load); }

static void EndPlayback(uint8_t tapeByte) {
    if (!g_tapeplaying) return;
    ClosePlayback();
    g_tapeByte = tapeByte;
}

PlayTapeResult PlayTape() {
    EndRecording();
    // A restart: the stream goes, the tape byte stays until the first sample.
    ClosePlayback();
    playProblem[0] = 0;
    if (!wavTape[0]) {
        snprintf(playProblem, sizeof playProblem, "no cassette image is chosen");
        return TAPE_NOT_MAPPED;
    }
    switch (OpenTapeImage(wavTape, &playing, playProblem, sizeof playProblem)) {
    case TapeOpen::OPENED: break;
    case TapeOpen::CANNOT_OPEN: return TAPE_CANNOT_OPEN;
    case TapeOpen::NOT_A_TAPE: return TAPE_BAD_HEADER;
    }
    tape = playing.file;
    g_tapeplaying = true;
    blockLen = blockPos = 0;
    samplesPlayed = tapeTStates = 0;
    haveNext = FetchSample(&nextSample);
    // The first sample is taken after the next instruction.
    scheduler.tapeCycles = 0;
    REGS.ILoop = 0;
    REGS.IQuiet = 0;
    FollowFastLoad();
    return TAPE_STARTED;
}

const char *PlayTapeProblem() { return playProblem; }

const char *TapeProblem(const char *path) {
    static char why[TAPE_PROBLEM_BYTES];
    TapeImage img;
    if (OpenTapeImage(path, &img, why, sizeof why) == TapeOpen::OPENED) {
        CloseTapeImage(&img);
        return nullptr;
    }
    return why;
}

// The level a sample gives the input: high above the centre line.
static inline uint8_t TapeByte(int16_t v) { return (uint8_t)((v >> 8) + TAPE_CENTRE); }
static inline bool High(int16_t v) { return TapeByte(v) > TAPE_CENTRE; }

int32_t TapeStep() {
    if (!g_tapeplaying) return 0;
    if (!haveNext) {
        EndPlayback(0);
        return 0;
    }
    const int16_t now = nextSample;
    g_tapeByte = TapeByte(now);
    const uint64_t n = samplesPlayed++;
    haveNext = FetchSample(&nextSample);
    // The next sample is due at its own time, n + 1 samples from the start;
    // a fall below the centre line is due where the signal crosses it, found
    // between the two samples as a straight line. So a rise counts from the
    // first sample above the line and a fall from the crossing: a high level
    // never lasts longer than the recording's samples show it, however the
    // recording was resampled or filtered. That is the safe side for the
    // ROM, which reads a short high of more than about 1,060 T-states as a
    // long one (its own writer holds them 1,010-1,070), while a long high has
    // some 900 T-states to spare.
    const uint64_t clock = CpuClock(), rate = playing.rate;
    uint64_t due = (n + 1) * clock;  // in T-states times the rate
    if (haveNext && High(now) && !High(nextSample)) {
        // The line is 255.5 in 16-bit steps: TapeByte turns high from 256 on.
        const int64_t above = 2 * (int64_t)now - 511, step = 2 * ((int64_t)now - nextSample);
        due = n * clock + (uint64_t)(above * (int64_t)clock / step);
    }
    const uint64_t dueTStates = due / rate;
    const int32_t length = dueTStates > tapeTStates ? (int32_t)(dueTStates - tapeTStates) : 1;
    tapeTStates += (uint64_t)length;
    return length;
}

bool TapeCounterMoved() {
    static int shown = -1;  // whole seconds, with the mode: -1 stopped
    const int now = g_tapeplaying || g_taperecording ? (int)TapeSeconds() * 2 + g_taperecording : -1;
    if (now == shown) return false;
    shown = now;
    return true;
}

double TapeSeconds() {
    if (g_tapeplaying) return (double)samplesPlayed / playing.rate;
    if (g_taperecording) return (double)g_tapeBytesWritten / TAPE_SAMPLE_RATE;
    return 0;
}

TapePlace TapePosition() {
    if (!g_tapeplaying) return {0, 0};
    return {samplesPlayed, tapeTStates};
}

bool SeekTape(const TapePlace &place) {
    if (!g_tapeplaying) return false;
    // The images are read forward only (a byte image is made into pulses as
    // it plays), so the samples before the place are read and passed over.
    for (uint64_t i = 0; i < place.sample; i++) {
        if (!haveNext) return false;
        haveNext = FetchSample(&nextSample);
    }
    samplesPlayed = place.sample;
    tapeTStates = place.tstates;
    return true;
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
