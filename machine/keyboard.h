// keyboard.h - the keyboard matrix read and the input ports.
#pragma once
#include <cstdint>

uint8_t readVZKbrd(int32_t A);   // AND of the matrix rows whose address bit is low
void ScanKbrd();                 // refresh the matrix from the host, once per frame
// InZ80 is declared in Z80.h and defined in keyboard.cpp.
