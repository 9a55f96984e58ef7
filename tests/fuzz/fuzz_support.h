// fuzz_support.h - what every fuzz target shares: a scratch file for the
// input, a machine put back to its start state, and a host layer that has no
// window, sound or keyboard (a key script for the targets that drive the menu).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to a scratch file of this process and returns its path.
std::string FuzzFile(const uint8_t *data, size_t size, const char *suffix);

// Machine globals back to program start, settings at their defaults, no ROM.
void FuzzResetMachine();

// Key states the scripted host hands out, one per poll; once used up it
// alternates Escape down and up, so every menu loop ends.
void FuzzSetKeyScript(const uint8_t *scancodes, size_t n);
