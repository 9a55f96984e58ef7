// cassette.cpp - cassette recorder. (placeholder)
#include "vz.h"

char wavTape[512];
FILE *tape;
bool g_tapeplaying;
bool g_taperecording;
uint8_t g_tapeByte;
uint64_t g_tapeBytesWritten;

void MapTape(const char *) {}
int PlayTape() { return -1; }
void RecordTape() {}
void StopTape() {}
void WriteCassette(uint8_t) {}
void TapeStep() {}
