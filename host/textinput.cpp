// textinput.cpp - text typed into the VZ: the natural keyboard's characters,
// the clipboard (F4) and dropped listings, all through the typing of
// typing.cpp, paced so that the ROM takes every key.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../machine/vz.h"
#include "osdepend.h"
#include "typing.h"

namespace {

// Stands for a character outside ASCII, which no VZ key types.
constexpr char NOT_ASCII = '\x80';

// Line ends of any kind (LF, CR LF, CR) as RETURN, and each character
// outside ASCII (a UTF-8 sequence) as one untypable byte.
std::string AsVzText(const char *utf8) {
    std::string out;
    for (char ch : LineEndsAsReturn(utf8)) {
        unsigned char c = (unsigned char)ch;
        if (c >= 0x80) {
            if ((c & 0xC0) == 0x80) continue;  // continues the character before
            c = (unsigned char)NOT_ASCII;
        }
        out += (char)c;
    }
    return out;
}

std::string Describe(int c) { return c == (unsigned char)NOT_ASCII ? "a character outside ASCII" : DescribeChar(c); }

// The key tables are read from the ROM in memory whenever typing starts
// afresh, so a ROM loaded from the menu is followed.
bool KeyboardKnown() {
    if (!TypingDone()) return true;
    std::string err;
    if (LearnKeyboard(&err)) return true;
    static bool told;
    if (!told) fprintf(stderr, "tulo: cannot type: %s\n", err.c_str());
    told = true;
    return false;
}

// Characters of the natural keyboard that no VZ key types.
size_t naturalSkipped;

// The first is told as it happens; how many there were, once at the end.
void TellNaturalSkipped() {
    if (naturalSkipped > 1)
        fprintf(stderr, "tulo: %zu characters typed had no key on the VZ and were skipped\n", naturalSkipped);
}

}  // namespace

void osd_TypeText(const char *utf8, const char *what, uint64_t tick) {
    if (!KeyboardKnown()) return;
    int first = 0;
    size_t skipped = TypingAppend(AsVzText(utf8), tick, &first);
    if (skipped)
        fprintf(stderr, "tulo: %zu character%s of %s had no key on the VZ and %s skipped (the first: %s)\n",
                skipped, skipped == 1 ? "" : "s", what, skipped == 1 ? "was" : "were", Describe(first).c_str());
}

void osd_TypeNatural(const char *utf8, uint64_t tick) {
    if (!KeyboardKnown()) return;
    int first = 0;
    size_t skipped = TypingAppend(AsVzText(utf8), tick, &first);
    if (skipped && naturalSkipped == 0) {
        fprintf(stderr, "tulo: the VZ has no key for %s; such characters are skipped\n", Describe(first).c_str());
        atexit(TellNaturalSkipped);
    }
    naturalSkipped += skipped;
}

void osd_TypeClipboard(uint64_t tick) {
    char *text = SDL_GetClipboardText();
    if (!text || !*text) {
        fprintf(stderr, "tulo: the clipboard holds no text to paste\n");
    } else {
        osd_TypeText(text, "the clipboard", tick);
    }
    SDL_free(text);
}
