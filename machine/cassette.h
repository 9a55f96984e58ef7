// cassette.h - the cassette recorder over WAV files.
//
// One image name is mapped at a time. Playing feeds the samples of the image
// (a PCM WAV file, or a .cas or .cvz byte image; tapeimage.h) into g_tapeByte, each
// for exactly clock/rate T-states of the emulated CPU: the scheduler takes
// the next one when the T-states TapeStep gave for the last have run out
// (scheduler.tapeCycles). Recording appends a pulse shape, at 22050 8-bit mono
// samples a second, per change of the latch's cassette output bits. Playing and recording
// never run together: starting one stops the other first. A recording gets
// its lengths written into its header when it is stopped.
#pragma once
#include <cstdint>

// The centre line of the unsigned 8-bit samples that g_tapeByte carries:
// silence. Above it the cassette input bit reads 0 and the tape sound is
// high. Deciding at the centre, where the recorded waveform crosses it, reads
// a quiet recording as well as a loud one; a higher level would miss the
// pulses of a tape whose peaks stay below it and shorten the others.
constexpr uint8_t TAPE_CENTRE = 128;

enum PlayTapeResult : int {
    TAPE_STARTED = 0,
    TAPE_NOT_MAPPED = -1,    // no image name is mapped
    TAPE_CANNOT_OPEN = -2,   // the image cannot be opened for reading
    TAPE_BAD_HEADER = -3,    // not an image that can be played (tapeimage.h), or one cut short
};

bool TapeNameFits(const char *name);  // with the ".wav" MapTape adds to a name without a dot
void MapTape(const char *name);  // empties the mapping for a name that does not fit wavTape
PlayTapeResult PlayTape();
void RecordTape();
void StopTape();
void WriteCassette(uint8_t level);
// Why the last PlayTape failed, one line for the user; "" after a start.
const char *PlayTapeProblem();
// Why the file at path cannot be played as a tape, one line for the user
// ("cannot open it: No such file or directory", "a compressed WAV file (MP3):
// only PCM plays"), or nullptr when it can: it is opened as PlayTape opens
// it, and the recorder is left as it is.
const char *TapeProblem(const char *path);
// With prefs.fast_load on, the machine runs unpaced while a tape plays
// (UNPACED_FAST_LOAD): starting and ending playback and the setting's
// setters call this.
void FollowFastLoad();
// Where the running tape stands, in seconds of its signal: played while it
// plays, recorded while it records; 0 when it is stopped.
double TapeSeconds();
// True once each time a counter of the tape would show something new: it
// started or stopped, changed between playing and recording, or passed a
// whole second. The frame driver presents the picture then.
bool TapeCounterMoved();
// Takes the next sample into g_tapeByte and returns the T-states it lasts
// (at least 1), or ends the playback at the end of the image and returns 0.
int32_t TapeStep();

// Where a playback stands, for a saved state: the samples of the image taken
// so far and the T-states handed to the scheduler for them.
struct TapePlace {
    uint64_t sample;
    uint64_t tstates;
};
TapePlace TapePosition();  // zero when no tape plays
// After PlayTape: goes on from place. False when the image ends before it.
bool SeekTape(const TapePlace &place);
