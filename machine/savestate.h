// savestate.h - the whole machine saved to a file and brought back.
//
// A state file is our own format: the magic "TULOSTATE\x1A\r\n" (12 bytes),
// a 32-bit version, then named sections, each an 8-byte name (NUL-padded
// ASCII), a 32-bit length and that many bytes; every number little-endian.
// The sections: SETTINGS (what the machine is: model, standard, memory,
// module, drives, joystick interface, ROM writes, the ROM and cartridge image
// names and the checksum of what they put in memory), CPU (every register,
// MEMPTR, the interrupt state and the T-states left in the frame), TIMING
// (the scanline and the scheduler's counters), MEMORY
// (0x6800-0xFFFF, the module's video memory, the bank page), BANKS (the 4 MiB
// expansion, only with 34K), LATCHES (output latch, module latch, speaker
// level, the latch writes the beam has still to draw), INPUT (keyboard matrix, joysticks), PICTURE (the frame
// buffer), TAPE (mode, image name, position, level), DISK (the controller,
// both drives' heads, protection and image names, the track under the head)
// and PRINTER (the output file's name). A state holds no ROM and no medium:
// it names them.
//
// States are saved between frames. A state saved and loaded runs on exactly
// as the machine would have: the same frames, byte for byte.
//
// Loading reads and checks the whole file first (magic, version, each
// section's presence and length, every value's range, the ROM images it
// names) into a copy of its own, and changes the machine only when all of it
// is good; a bad file is refused with a message and the machine is left as it
// was. Media that are missing do not stop the load: the drive stays empty,
// the tape stopped, and the notes name each of them.
//
// Usage:
//   std::string msg;
//   if (!SaveState("game.sta", &msg)) report(msg);
//   if (!LoadState("game.sta", &msg)) report(msg);   // else msg holds the notes, if any
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t STATE_VERSION = 1;

// The state as the bytes of a file.
std::vector<uint8_t> StateImage();
// Checks and applies a state image: false with the reason, the machine
// untouched; true with notes on missing media in *msg (empty when none).
bool LoadStateImage(const uint8_t *data, size_t size, std::string *msg);

// Writes the state to path through a temporary file renamed over it, so an
// old state is never lost to a write that fails; false with a message.
bool SaveState(const char *path, std::string *msg);
// Reads path and applies it as LoadStateImage does.
bool LoadState(const char *path, std::string *msg);
