// main.cpp - the program entry. (placeholder until the spine lands)
#include "host/osdepend.h"
#include "machine/vz.h"

int main(int, char **) { return 0; }
