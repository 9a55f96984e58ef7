// latch.h - the output latch at 0x6800-0x6FFF and the output ports.
#pragma once
#include <cstdint>

void WriteLatch(uint8_t v);      // the latch branch of WrZ80
// OutZ80 is declared in Z80.h and defined in latch.cpp.
