// test_host_audio.cpp - the sound ring as the device's callback reads it, and
// the device itself through SDL's file-writing audio driver.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "support.h"

namespace {

// Every ring byte different from its neighbours, so that any misplaced byte shows.
uint8_t RingByte(int i) { return (uint8_t)(i * 7 + i / 251); }

void FillRing() {
    for (int i = 0; i < AUDIO_RING_SIZE; i++) AUDIO_BUFFER[i] = RingByte(i);
}

// The ring bytes first to last inclusive, wrapping from 4409 to 0.
std::vector<uint8_t> RingRun(int first, int count) {
    std::vector<uint8_t> v;
    for (int i = 0; i < count; i++) v.push_back(RingByte((first + i) % AUDIO_RING_SIZE));
    return v;
}

std::vector<uint8_t> Callback(int len) {
    std::vector<uint8_t> out((size_t)len + 1, 0xA5);
    fill_audio(nullptr, out.data(), len);
    EXPECT_EQ(out[(size_t)len], 0xA5) << "wrote past len";
    out.pop_back();
    return out;
}

class HostAudio : public ::testing::Test {
   protected:
    void SetUp() override { FillRing(); }
    void TearDown() override {
        AUDIO_POS = 0;
        memset(AUDIO_BUFFER, 0, sizeof AUDIO_BUFFER);
    }
};

}  // namespace

TEST_F(HostAudio, CallbackDeliversTheNewestSamplesOldestFirst) {
    struct Case {
        int pos, len;
        int first;  // ring index of the first byte delivered
    } cases[] = {
        {100, 1024, 3486},                       // wraps: 3486-4409, then 0-99
        {1024, 1024, 0},                         // exactly 0-1023
        {0, 1024, 3386},                         // the newest sample is 4409
        {4409, 1024, 3385}, {1023, 1024, 4409},  // one byte before the wrap
        {7, 4410, 7},                            // the whole ring, 7-4409 then 0-6
        {500, 1, 499},      {500, 0, 0},
    };
    for (const Case &c : cases) {
        AUDIO_POS = c.pos;
        EXPECT_EQ(Callback(c.len), RingRun(c.first, c.len)) << "AUDIO_POS " << c.pos << ", len " << c.len;
    }
}

TEST_F(HostAudio, AMachineStandingStillIsHeardAsTheSameSamplesAgain) {
    AUDIO_POS = 2000;
    std::vector<uint8_t> first = Callback(1024);
    EXPECT_EQ(Callback(1024), first);
    EXPECT_EQ(Callback(1024), first);
}

TEST_F(HostAudio, AMachineRunningAheadIsHeardFromItsNewestSamples) {
    // The producer writes three frames between two callbacks: the samples in
    // between are skipped, the callback takes the newest 1024.
    AUDIO_POS = 1500;
    Callback(1024);
    for (int i = 0; i < 3 * SAMPLES_PER_FRAME; i++) {
        AUDIO_BUFFER[AUDIO_POS] = (uint8_t)(i & 1 ? 255 : 0);
        AUDIO_POS = AUDIO_POS + 1 == AUDIO_RING_SIZE ? 0 : AUDIO_POS + 1;
    }
    std::vector<uint8_t> got = Callback(1024);
    ASSERT_EQ(AUDIO_POS.load(), 1500 + 3 * SAMPLES_PER_FRAME);
    // The 1024 newest are ring bytes 1799-2822, all among the 1323 new ones,
    // which began at 1500.
    for (int i = 0; i < 1024; i++) ASSERT_EQ(got[(size_t)i], (i + 299) & 1 ? 255 : 0) << i;
}

TEST_F(HostAudio, TheDevicePlaysTheRingThroughTheHostLibrary) {
    // SDL's disk driver writes what the callback delivers to a file, in the
    // format the device was opened with: 22,050 unsigned 8-bit mono samples.
    ScratchDir dir;
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    AUDIO_POS = 100;
    testing::internal::CaptureStdout();
    int result = osd_CreateAudio();
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << said;
    EXPECT_EQ(said, "");
    // Until the device is unpaused the host library writes silence of its
    // own (0x80 in this format), as many blocks as the threads happen to
    // allow; after it every block is the callback's. Four of those, however
    // long a loaded machine takes for them.
    auto firstPlayed = [](const std::string &out) {
        size_t b = 0;
        while (b + 1024 <= out.size() && out.find_first_not_of('\x80', b) >= b + 1024) b += 1024;
        return b;
    };
    WaitUntil(
        [&] {
            const std::string out = ReadFile(dir.file("out.raw"));
            return out.size() >= firstPlayed(out) + 4096;
        },
        60000);
    osd_CleanUp();  // no window: only shuts the host library down
    const std::string out = ReadFile(dir.file("out.raw"));
    const size_t first = firstPlayed(out);
    ASSERT_GE(out.size(), first + 4096) << "the device took too few samples";
    EXPECT_EQ(out.size() % 1024, 0u) << "each callback fills the device's 1024-sample buffer";
    std::vector<uint8_t> want = RingRun(3486, 1024);
    for (size_t block = first; block + 1024 <= out.size(); block += 1024)
        ASSERT_EQ(0, memcmp(out.data() + block, want.data(), 1024)) << "block at " << block;
}

TEST_F(HostAudio, NoSoundSystemIsReportedAndTheUpdateIsHarmless) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    testing::internal::CaptureStdout();
    int result = osd_CreateAudio();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said.rfind("SDL could not create audio - SDL Error: ", 0), 0u) << said;
    EXPECT_EQ(said.back(), '\n');
    osd_UpdateAudioBuffer(AUDIO_BUFFER, SAMPLES_PER_FRAME);
    osd_CleanUp();
}

TEST_F(HostAudio, ADeviceThatCannotOpenIsReported) {
    ScratchDir dir;
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", dir.file("no-such-dir/out.raw"));
    testing::internal::CaptureStdout();
    int result = osd_CreateAudio();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said.rfind("Failed to open audio: ", 0), 0u) << said;
    osd_UpdateAudioBuffer(AUDIO_BUFFER, SAMPLES_PER_FRAME);  // passed on to no device
    osd_CleanUp();
}

// The emulation writes the ring while the device's thread reads it: each
// frame here fills its 441 samples with a level of its own, and every block
// the device plays holds those levels in the order the frames made them.
TEST_F(HostAudio, TheDevicePlaysTheFramesAsTheMachineMakesThem) {
    ScratchDir dir;
    FreshMachine(false);
    VZMEM[0] = 0x76;  // HALT with interrupts off: the speaker stays as the test sets it
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", dir.file("out.raw"));
    ScopedEnv delay("SDL_DISKAUDIODELAY", "46");  // 1024 samples at 22,050 a second, as a real device
    testing::internal::CaptureStdout();
    int result = osd_CreateAudio();
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << said;
    // Levels 1, 2, 3 ... by frame, paced as the window paces them.
    prefs.synchVZ = true;
    const int frames = 150;
    for (int f = 0; f < frames; f++) {
        AUDIOSOUNDSAMPLE = (uint8_t)(1 + f % 250);
        DoFrame();
    }
    osd_CleanUp();
    const std::string out = ReadFile(dir.file("out.raw"));
    int blocks = 0, steps = 0;
    for (size_t b = 0; b + 1024 <= out.size(); b += 1024) {
        // Skipped: the host library's silence before the start, and blocks
        // that still hold the ring as it was before the first frames (zero).
        if (out.find_first_not_of('\x80', b) >= b + 1024) continue;
        if (out.find('\0', b) < b + 1024) continue;
        blocks++;
        for (size_t i = b + 1; i < b + 1024; i++) {
            const uint8_t was = (uint8_t)out[i - 1], is = (uint8_t)out[i];
            if (is == was) continue;
            ASSERT_TRUE(is == was + 1 || (was == 250 && is == 1)) << "block at " << b << ", " << i - b;
            steps++;
        }
    }
    EXPECT_GE(blocks, 10) << frames << " frames";
    // A block of 1024 samples spans at least three frames of at most 441.
    EXPECT_GE(steps, 2 * blocks) << "the played blocks do not follow the frames";
}
