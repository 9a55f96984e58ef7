// frame.cpp - frame driver and scheduler. (placeholder until the spine lands)
#include "vz.h"

uint8_t AUDIO_BUFFER[AUDIO_RING_SIZE];
std::atomic<int32_t> AUDIO_POS;
int32_t AUDIO_SAMPLES_THIS_FRAME;
uint8_t AUDIOSOUNDSAMPLE;

void RunVZ() {}
int DoFrame() { return 0; }
void GenInterrupt(Z80 *R) { IntZ80(R, 0x0000); }
void PatchZ80(Z80 *) {}
uint16_t LoopZ80(Z80 *R) { return R->PC.W; }
