// soundqueue.h - the samples on their way from the emulation to the sound
// device.
//
// What it does: a first-in first-out queue of 8-bit sound samples with one
// producer (the emulation thread, a frame's samples at a time) and one
// consumer (the sound device's callback, on the host library's audio thread).
// Every sample pushed comes out once, in order; what the consumer asks for
// beyond what the queue holds is silence: the last level played, held, so a
// queue that runs dry neither repeats old sound nor clicks. A push that finds
// the queue at SOUND_QUEUE_LIMIT keeps what fits and drops the rest, so while
// the emulation runs unpaced (fast forward) the sound lags by at most that.
//
// Pacing: the window's frame driver waits before each frame until
// SoundQueueHasRoom, so the emulation runs at the pace the device takes the
// samples, and the queue holds between SOUND_QUEUE_TARGET and one frame more:
// enough for the device's next request with two frames to spare.
//
// Usage:
//   SoundQueue q;                       // empty, silence at the idle level
//   SoundQueuePush(q, frame, 441);      // emulation thread
//   SoundQueuePop(q, stream, 1024);     // audio thread
#pragma once
#include <atomic>
#include <cstdint>

constexpr int SOUND_DEVICE_BLOCK = 1024;  // samples the device asks for at a time
constexpr int SOUND_FRAME_SAMPLES = 441;  // samples a frame of 20 ms brings
// The device's next block and two frames to spare, for a frame that comes
// late (a busy host): 86 ms.
constexpr int SOUND_QUEUE_TARGET = SOUND_DEVICE_BLOCK + 2 * SOUND_FRAME_SAMPLES;
// The most sound ever waiting (a paced queue reaches it after a push at the
// target): 106 ms, which is also the most the sound lags in fast forward.
constexpr int SOUND_QUEUE_LIMIT = SOUND_QUEUE_TARGET + SOUND_FRAME_SAMPLES;
constexpr int SOUND_QUEUE_CAPACITY = 4096;  // the ring's size, a power of two
constexpr uint8_t SOUND_IDLE_LEVEL = 0x80;  // silence before anything was played
static_assert((SOUND_QUEUE_CAPACITY & (SOUND_QUEUE_CAPACITY - 1)) == 0, "indices wrap by masking");
static_assert(SOUND_QUEUE_LIMIT <= SOUND_QUEUE_CAPACITY, "the ring holds the limit");

struct SoundQueue {
    uint8_t samples[SOUND_QUEUE_CAPACITY];
    std::atomic<uint32_t> pushed{0};  // samples pushed so far; written by the producer only
    std::atomic<uint32_t> taken{0};   // samples taken so far; written by the consumer only
    uint8_t held = SOUND_IDLE_LEVEL;  // the last level played; the consumer's own
};

int SoundQueuePush(SoundQueue &q, const uint8_t *samples, int n);  // samples kept (n, or fewer at the limit)
void SoundQueuePop(SoundQueue &q, uint8_t *out, int n);            // always fills n
int SoundQueueFill(const SoundQueue &q);                            // samples waiting
bool SoundQueueHasRoom(const SoundQueue &q);                        // at or below SOUND_QUEUE_TARGET
void SoundQueueDiscard(SoundQueue &q);  // empty and idle again; only while no consumer runs (before a device starts)
