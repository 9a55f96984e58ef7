// font.cpp - the built-in 8 x 12 font. (placeholder until the video lands)
#include "vz.h"

uint8_t pal_square_fontdata8x12[FONT_BYTES];
