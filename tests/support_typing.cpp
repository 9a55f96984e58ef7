// support_typing.cpp - typing on the VZ keyboard from a test, in this process.
#include "support_typing.h"

#include <SDL_scancode.h>

#include <cstring>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "support.h"

namespace {

// The ROM takes a key at a frame interrupt and wants all keys up in between.
constexpr int HOLD_FRAMES = 3, RELEASE_FRAMES = 3, RETURN_RELEASE_FRAMES = 8;

uint8_t keystate[OSD_NUM_KEYS];

// One frame with the keys of keystate down at its keyboard scan.
void FrameWithKeys() {
    DoFrame();  // ends with the host scan, which finds no host key down
    osd_ApplyKeys(keystate, VZKBRD);
}

struct CharKey {
    char c;
    SDL_Scancode key;
    bool shift;
};
const CharKey PUNCTUATION[] = {
    {' ', SDL_SCANCODE_SPACE, false},      {'\n', SDL_SCANCODE_RETURN, false},
    {',', SDL_SCANCODE_COMMA, false},      {'.', SDL_SCANCODE_PERIOD, false},
    {'-', SDL_SCANCODE_MINUS, false},      {';', SDL_SCANCODE_SEMICOLON, false},
    {':', SDL_SCANCODE_APOSTROPHE, false}, {'!', SDL_SCANCODE_1, true},
    {'"', SDL_SCANCODE_2, true},           {'#', SDL_SCANCODE_3, true},
    {'$', SDL_SCANCODE_4, true},           {'%', SDL_SCANCODE_5, true},
    {'&', SDL_SCANCODE_6, true},           {'\'', SDL_SCANCODE_7, true},
    {'(', SDL_SCANCODE_8, true},           {')', SDL_SCANCODE_9, true},
    {'@', SDL_SCANCODE_0, true},           {'=', SDL_SCANCODE_MINUS, true},
    {'+', SDL_SCANCODE_SEMICOLON, true},   {'*', SDL_SCANCODE_APOSTROPHE, true},
    {'<', SDL_SCANCODE_COMMA, true},       {'>', SDL_SCANCODE_PERIOD, true},
};

}  // namespace

void HoldKeys(std::initializer_list<int> scancodes, int frames) {
    for (int sc : scancodes) keystate[sc] = 1;
    for (int i = 0; i < frames; i++) FrameWithKeys();
    memset(keystate, 0, sizeof keystate);
}

void TypeText(const std::string &text) {
    for (char ch : text) {
        int key = -1;
        bool shift = false;
        if (ch >= 'A' && ch <= 'Z') key = SDL_SCANCODE_A + (ch - 'A');
        else if (ch >= '1' && ch <= '9') key = SDL_SCANCODE_1 + (ch - '1');
        else if (ch == '0') key = SDL_SCANCODE_0;
        for (const CharKey &k : PUNCTUATION)
            if (k.c == ch) key = k.key, shift = k.shift;
        ASSERT_GE(key, 0) << "no key types '" << ch << "'";
        if (shift) HoldKeys({SDL_SCANCODE_LSHIFT, key}, HOLD_FRAMES);
        else HoldKeys({key}, HOLD_FRAMES);
        for (int i = 0; i < (ch == '\n' ? RETURN_RELEASE_FRAMES : RELEASE_FRAMES); i++) FrameWithKeys();
    }
}

std::string ScreenText() {
    std::string s;
    for (int r = 0; r < 16; r++) s += TextRow(r) + "\n";
    return s;
}

bool RunUntilText(const std::string &needle, int maxFrames) {
    for (int i = 0; i <= maxFrames; i++) {
        if (ScreenText().find(needle) != std::string::npos) return true;
        if (i < maxFrames) FrameWithKeys();
    }
    return false;
}
