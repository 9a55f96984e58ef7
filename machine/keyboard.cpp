// keyboard.cpp - keyboard matrix and input ports. (placeholder until the spine lands)
#include "vz.h"

uint8_t VZKBRD[8];
uint8_t JOYSTICKBYTE;

uint8_t readVZKbrd(int32_t) { return 0xFF; }
void ScanKbrd() {}
uint8_t InZ80(uint16_t) { return 0xFF; }
