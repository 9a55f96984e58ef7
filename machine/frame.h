// frame.h - the frame driver and the cycle scheduler.
#pragma once
#include "../Z80/Z80.h"

void RunVZ();
int DoFrame();
void GenInterrupt(Z80 *R);
// LoopZ80 and PatchZ80 are declared in Z80.h; they are defined in frame.cpp.
