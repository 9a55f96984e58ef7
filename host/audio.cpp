// audio.cpp - the sound device. (placeholder until the host layer lands)
#include "osdepend.h"

int osd_CreateAudio() { return 1; }
void osd_UpdateAudioBuffer(const uint8_t *, int) {}
void fill_audio(void *, uint8_t *stream, int len) {
    for (int i = 0; i < len; i++) stream[i] = 128;
}
