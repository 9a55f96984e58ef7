// printer.h - the printer port over an output file.
#pragma once
#include <cstdint>

void MapPrinter(const char *name);
void PrinterWrite(uint8_t b);    // one byte on a printer data port
void ClosePrinter();             // flush and close the printer file
