// vzfile.h - .VZ program files.
#pragma once

// Loads a program into memory and sets the BASIC pointers or the PC.
// Returns false (after one line on standard error) when the file cannot be opened.
bool LoadVZFile(const char *path);
