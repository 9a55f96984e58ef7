// latch.h - the output latch at 0x6800-0x6FFF and the output ports.
//
// Latch bits: 0 speaker, 1 cassette output, 2 cassette output level,
// 3 video mode (graphics), 4 colour set, 5 speaker level; 6-7 unused.
#pragma once
#include <cstdint>

void WriteLatch(uint8_t v);      // the latch branch of WrZ80
// OutZ80 is declared in Z80.h and defined in latch.cpp.
