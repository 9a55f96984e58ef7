// printer.cpp - printer port. (placeholder)
#include "vz.h"

char prtFile[80];
FILE *prt;

void MapPrinter(const char *) {}
void PrinterWrite(uint8_t) {}
void ClosePrinter() {}
