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

// Levels of the unsigned 8-bit samples that g_tapeByte carries.
constexpr uint8_t TAPE_CENTRE = 128;       // the centre line: silence; the tape sound is high above it
// The cassette input bit reads 0 only above this level (0xB5): the input
// stage switches well above the centre line, so that hiss around silence and
// the low half-waves never read as a pulse.
constexpr uint8_t TAPE_INPUT_HIGH = 181;

enum PlayTapeResult : int {
    TAPE_STARTED = 0,
    TAPE_NOT_MAPPED = -1,    // no image name is mapped
    TAPE_CANNOT_OPEN = -2,   // the image cannot be opened for reading
    TAPE_BAD_HEADER = -3,    // not an 8-bit mono image at the recorder's 22050 samples a second
};

void MapTape(const char *name);  // empties the mapping for a name that does not fit wavTape
PlayTapeResult PlayTape();
void RecordTape();
void StopTape();
void WriteCassette(uint8_t level);
void TapeStep();                 // one playback step: the next sample, or the end of the tape
