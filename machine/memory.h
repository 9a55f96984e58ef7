// memory.h - the CPU's memory map and the 4 MiB bank expansion.
//
//   0x0000-0x3FFF  system ROM        writable only with prefs.rom_writes 1
//   0x4000-0x67FF  cartridge         writable only with prefs.cartridge_writes 1
//   0x6800-0x6FFF  keyboard (read), output latch (write; also stored)
//   0x7000-0x77FF  video RAM         with a module, one 2 KiB page of GXMEM
//   0x7800-top     RAM; 0xC000-0xFFFF hold the current expansion page
//   above top      reads 0x7F, writes dropped
#pragma once
#include <cstdint>

// RdZ80 and WrZ80 are declared in Z80.h and defined in memory.cpp.
void BankSwitch(uint8_t page);   // ports 0x70-0x7F, only while top of memory is 0xFFFF
