// cassette.h - the cassette recorder over WAV files.
#pragma once
#include <cstdint>

void MapTape(const char *name);
int PlayTape();                  // 0 started, -1 none mapped, -2 cannot open, -3 bad header
void RecordTape();
void StopTape();
void WriteCassette(uint8_t level);
void TapeStep();                 // one playback step: the next sample, or the end of the tape
