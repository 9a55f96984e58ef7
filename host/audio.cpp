// audio.cpp - the sound device: 22,050 unsigned 8-bit mono samples a second,
// pulled by the device's callback from the newest samples of the ring that
// the scheduler fills as CPU time passes.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "../machine/vz.h"
#include "osdepend.h"

static SDL_AudioSpec device;
static SDL_AudioDeviceID audioDeviceID;  // 0 while there is no device

int osd_CreateAudio() {
    if (SDL_Init(SDL_INIT_AUDIO) < 0) {
        printf("SDL could not create audio - SDL Error: %s\n", SDL_GetError());
        return 1;
    }
    SDL_zero(device);
    device.freq = 22050;
    device.format = AUDIO_U8;
    device.channels = 1;
    device.samples = 1024;
    device.callback = fill_audio;
    // No changes allowed: the host library converts to what the hardware
    // wants, so the callback always sees this format.
    SDL_AudioSpec obtained;
    audioDeviceID = SDL_OpenAudioDevice(nullptr, 0, &device, &obtained, 0);
    if (audioDeviceID == 0) {
        printf("Failed to open audio: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(audioDeviceID, 0);  // plays the silent ring at once
    return 0;
}

// The device has a callback, so the host library refuses queued data: the
// sound heard is what fill_audio takes from the ring.
void osd_UpdateAudioBuffer(const uint8_t *bufr, int len) { SDL_QueueAudio(audioDeviceID, bufr, (Uint32)len); }

// Runs on the audio thread. Delivers the len newest samples, oldest first,
// ending with the one just before AUDIO_POS; it neither waits for the
// producer nor remembers what it gave last time, so a machine running ahead
// skips samples and a machine standing still repeats them.
void fill_audio(void *, uint8_t *stream, int len) {
    int pos = (AUDIO_POS.load() - len) % AUDIO_RING_SIZE;
    if (pos < 0) pos += AUDIO_RING_SIZE;
    while (len > 0) {
        int n = AUDIO_RING_SIZE - pos;
        if (n > len) n = len;
        memcpy(stream, AUDIO_BUFFER + pos, (size_t)n);
        stream += n;
        len -= n;
        pos = 0;
    }
}
