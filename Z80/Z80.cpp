// Z80.cpp - placeholder core until the real one lands: every opcode is a NOP.
#include "Z80.h"

void ResetZ80(Z80 *R) {
    R->PC.W = 0; R->SP.W = 0xF000; R->IFF = 0; R->ICount = R->IPeriod; R->IRequest = INT_NONE;
}
uint16_t ExecZ80(Z80 *R) {
    RdZ80(R->PC.W++);
    R->ICount -= 4;
    LoopZ80(R);
    return R->PC.W;
}
uint16_t RunZ80(Z80 *R) {
    while (R->ICount >= 0) ExecZ80(R);
    R->ICount += R->IPeriod;
    return R->PC.W;
}
void IntZ80(Z80 *, uint16_t) {}
