// cassette.cpp - the cassette recorder: any PCM WAV file played, canonical
// 8-bit mono WAV files recorded.
#include <sndfile.h>
#include <sys/stat.h>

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

// Recordings are 8-bit mono at this rate; the pulse shapes below are made for it.
constexpr uint32_t TAPE_SAMPLE_RATE = 22050;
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

// ---------------------------------------------------------------- playback

// The playing image: libsndfile decodes it through `tape`, a block at a
// time, into unsigned 8-bit mono samples at the image's own rate.
static SNDFILE *tapeSound;
static int tapeChannels;
static uint32_t tapeRate;
// Where the decoder's view of `tape` begins: 0, or the first sample of a
// recording whose header was never finished (it is then read as raw samples).
static int64_t tapeBase;
// The exact length of a sample is clock/rate T-states; what each whole
// sample leaves over, in T-states times the rate, goes to the next.
static uint64_t tapeRemainder;

constexpr int TAPE_BLOCK_FRAMES = 2048;
constexpr int TAPE_MAX_CHANNELS = 8;
static uint8_t tapeBlock[TAPE_BLOCK_FRAMES];
static int tapeBlockLen, tapePos;

// Rates a digitised cassette is found at; beyond them a header is taken as broken.
constexpr int TAPE_MIN_RATE = 8000, TAPE_MAX_RATE = 192000;

// libsndfile reads the stream through these, so that `tape` stays the one
// stream of the recorder, whichever way it is used.
static sf_count_t VioLength(void *) {
    struct stat st;
    return fstat(fileno(tape), &st) == 0 ? (sf_count_t)st.st_size - tapeBase : 0;
}
static sf_count_t VioSeek(sf_count_t offset, int whence, void *) {
    if (whence == SEEK_SET) offset += tapeBase;
    if (fseeko(tape, offset, whence) != 0) return -1;
    return ftello(tape) - tapeBase;
}
static sf_count_t VioRead(void *ptr, sf_count_t count, void *) { return (sf_count_t)fread(ptr, 1, (size_t)count, tape); }
static sf_count_t VioWrite(const void *, sf_count_t, void *) { return 0; }
static sf_count_t VioTell(void *) { return ftello(tape) - tapeBase; }
static SF_VIRTUAL_IO TAPE_IO = {VioLength, VioSeek, VioRead, VioWrite, VioTell};

static uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Where the samples of a RIFF file begin and how many bytes its data chunk
// declares, found by walking the chunks before it.
enum class Riff { OTHER, NO_DATA, FOUND };
static Riff FindDataChunk(int64_t *offset, uint32_t *declared) {
    uint8_t head[12];
    if (fseeko(tape, 0, SEEK_SET) != 0 || fread(head, 1, sizeof head, tape) != sizeof head) return Riff::OTHER;
    if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return Riff::OTHER;
    for (;;) {
        uint8_t chunk[8];
        if (fread(chunk, 1, sizeof chunk, tape) != sizeof chunk) return Riff::NO_DATA;
        const uint32_t len = Le32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0) {
            *offset = ftello(tape);
            *declared = len;
            return Riff::FOUND;
        }
        // Chunks are padded to even lengths.
        if (fseeko(tape, (off_t)len + (len & 1), SEEK_CUR) != 0) return Riff::NO_DATA;
    }
}

static void ClosePlayback() {
    if (tapeSound) sf_close(tapeSound);
    tapeSound = nullptr;
    if (tape) fclose(tape);
    tape = nullptr;
    g_tapeplaying = false;
}

static void EndPlayback(uint8_t tapeByte) {
    if (!g_tapeplaying) return;
    ClosePlayback();
    g_tapeByte = tapeByte;
}

// Opens `tape` (already open on the image) for decoding; the result of PlayTape.
static PlayTapeResult OpenSound() {
    // The chunks are walked first: the decoder must find the stream where it left it.
    int64_t offset = 0;
    uint32_t declared = 0;
    const Riff riff = FindDataChunk(&offset, &declared);
    tapeBase = 0;
    // A header cut off before its samples, or samples cut short. A length of
    // 0 or all ones is a writer's "not known", so the samples run to the end.
    if (riff == Riff::NO_DATA) return TAPE_BAD_HEADER;
    if (riff == Riff::FOUND && declared != 0 && declared != UINT32_MAX && offset + (int64_t)declared > VioLength(nullptr))
        return TAPE_BAD_HEADER;
    const bool unfinished = riff == Riff::FOUND && declared == 0;
    if (fseeko(tape, 0, SEEK_SET) != 0) return TAPE_BAD_HEADER;
    SF_INFO info{};
    tapeSound = sf_open_virtual(&TAPE_IO, SFM_READ, &info, nullptr);
    if (!tapeSound) return TAPE_BAD_HEADER;
    const int type = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
    const bool wav = type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
    const bool pcm = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ||
                     sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                     sub == SF_FORMAT_DOUBLE;
    if (!wav || !pcm || info.channels < 1 || info.channels > TAPE_MAX_CHANNELS || info.samplerate < TAPE_MIN_RATE ||
        info.samplerate > TAPE_MAX_RATE)
        return TAPE_BAD_HEADER;
    if (unfinished) {
        // A recording whose header was never finished: its samples run to the
        // end of the file.
        sf_close(tapeSound);
        tapeSound = nullptr;
        tapeBase = offset;
        if (fseeko(tape, offset, SEEK_SET) != 0) return TAPE_BAD_HEADER;
        info.format = SF_FORMAT_RAW | sub;
        info.frames = 0;
        tapeSound = sf_open_virtual(&TAPE_IO, SFM_READ, &info, nullptr);
        if (!tapeSound) return TAPE_BAD_HEADER;
    }
    tapeChannels = info.channels;
    tapeRate = (uint32_t)info.samplerate;
    return TAPE_STARTED;
}

PlayTapeResult PlayTape() {
    EndRecording();
    // A restart: the stream goes, the tape byte stays until the first sample.
    ClosePlayback();
    if (!wavTape[0]) return TAPE_NOT_MAPPED;
    tape = fopen(wavTape, "rb");
    if (!tape) return TAPE_CANNOT_OPEN;
    const PlayTapeResult result = OpenSound();
    if (result != TAPE_STARTED) {
        ClosePlayback();
        return result;
    }
    g_tapeplaying = true;
    tapeBlockLen = tapePos = 0;
    tapeRemainder = 0;
    // The first sample is taken after the next instruction.
    scheduler.tapeCycles = 0;
    REGS.ILoop = 0;
    return TAPE_STARTED;
}

// The next block of samples, all channels mixed into one; false at the end
// of the image or at a read error.
[[gnu::noinline]] static bool NextBlock() {
    static short frames[TAPE_BLOCK_FRAMES * TAPE_MAX_CHANNELS];
    const sf_count_t got = sf_readf_short(tapeSound, frames, TAPE_BLOCK_FRAMES);
    if (tapeChannels == 1) {
        for (sf_count_t i = 0; i < got; i++) tapeBlock[i] = (uint8_t)((frames[i] >> 8) + 128);
    } else {
        for (sf_count_t i = 0; i < got; i++) {
            int sum = 0;
            for (int c = 0; c < tapeChannels; c++) sum += frames[i * tapeChannels + c];
            tapeBlock[i] = (uint8_t)((sum / tapeChannels >> 8) + 128);
        }
    }
    tapeBlockLen = (int)got;
    tapePos = 0;
    return got > 0;
}

int32_t TapeStep() {
    if (!g_tapeplaying) return 0;
    if (tapePos == tapeBlockLen && !NextBlock()) {
        EndPlayback(0);
        return 0;
    }
    g_tapeByte = tapeBlock[tapePos++];
    tapeRemainder += CpuClock();
    const uint64_t length = tapeRemainder / tapeRate;
    tapeRemainder -= length * tapeRate;
    return length > 0 ? (int32_t)length : 1;  // a clock slower than the image: a sample an instruction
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
