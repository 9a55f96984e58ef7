// fuzz_menutext.cpp - the menu's text primitives on any bytes at any cell.
#include <string>

#include "fuzz_support.h"
#include "ui/menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    int x = data[0] % 48 - 4;  // a little left of the screen to past its right edge
    int y = data[1] % 20;
    std::string text((const char *)data + 2, size - 2);
    ClearMenuScreen();
    DrawString(x < 0 ? 0 : x, y, text.c_str(), 0, 9);
    for (size_t i = 2; i < size; i++) DrawChar((int)(i % 40), y, data[i], 9, 0);
    return 0;
}
