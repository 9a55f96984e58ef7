// memory.h - the CPU's memory map and the 4 MiB bank expansion.
#pragma once
#include <cstdint>

// RdZ80 and WrZ80 are declared in Z80.h and defined in memory.cpp.
void BankSwitch(uint8_t page);   // ports 0x70-0x7F, only while top of memory is 0xFFFF
