// cassette.h - the cassette recorder over WAV files.
//
// One image name is mapped at a time. Playing feeds the image's samples into
// g_tapeByte at the image's own rate of CPU time, the scheduler calling
// TapeStep every TSTATES_PER_TAPE_STEP T-states; recording appends a pulse
// shape per change of the latch's cassette output bits. Playing and recording
// never run together: starting one stops the other first. A recording gets
// its lengths written into its header when it is stopped.
#pragma once
#include <cstdint>

void MapTape(const char *name);  // empties the mapping for a name that does not fit wavTape
int PlayTape();                  // 0 started, -1 none mapped, -2 cannot open, -3 bad header
void RecordTape();
void StopTape();
void WriteCassette(uint8_t level);
void TapeStep();                 // one playback step: the next sample, or the end of the tape
