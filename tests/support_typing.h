// support_typing.h - typing on the VZ keyboard from a test, in this process.
//
// Keys go through the host key table (osd_ApplyKeys) into the matrix between
// frames, the way a held host key does; F1-F3 act on the cassette the same way.
#pragma once
#include <string>

// Holds the host keys (scancodes) for `frames` frames, then lets all go.
void HoldKeys(std::initializer_list<int> scancodes, int frames);
// Types text: letters, digits, space, '\n' for RETURN and the punctuation of
// the VZ keys, plain or with SHIFT (SHIFT 2 is '"', SHIFT ; is '+'). Each key is
// held and then released for a few frames.
void TypeText(const std::string &text);
// Runs frames until some text row contains `needle`; false after maxFrames.
bool RunUntilText(const std::string &needle, int maxFrames);
// The 16 text rows joined by newlines, for messages.
std::string ScreenText();
