// cassette.h - the cassette recorder over WAV files.
#pragma once
#include <cstdint>

void MapTape(const char *name);
int PlayTape();                  // 0 started, -1 none mapped, -2 cannot open, -3 bad header
void RecordTape();
void StopTape();
void WriteCassette(uint8_t level);
void StepTape(int32_t elapsed);  // the scheduler's tape stepping, while a tape plays
