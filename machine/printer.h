// printer.h - the printer port over an output file.
//
// While a file is mapped the printer reads as ready (bit 0 clear on ports
// 0-15) and every byte written to ports 0 and 14 is appended to the file as it
// is, through the host's buffered stream; without one, the printer is not
// ready and printed bytes are dropped. The file is created anew by each
// mapping and stays open until the next mapping or ClosePrinter.
#pragma once
#include <cstdint>

// Maps the printer to name, with ".txt" appended when the name has no dot at
// all. A name that does not fit prtFile (79 characters with the extension),
// or a file that cannot be created, leaves the printer unmapped.
void MapPrinter(const char *name);
// Maps the printer to the file name (as prtFile holds it) and appends to
// what it holds: a saved state's printer goes on where it was. Only an
// existing regular file is taken; otherwise the printer is left unmapped.
void ResumePrinter(const char *name);
void PrinterWrite(uint8_t b);    // one byte on a printer data port
void ClosePrinter();             // flush and close the printer file
