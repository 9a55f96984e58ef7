// vzfile.cpp - .VZ program files. (placeholder)
#include "vz.h"

bool LoadVZFile(const char *) { return false; }
