// fuzz_prefs.cpp - settings files of any content and length: read, saved
// back, used for a reset (the image names), applied by the menu's setters
// and shown on the CONFIG screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "machine/vz.h"
#include "ui/menu.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static char dir[] = "/tmp/tulo-fuzz-prefs-XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) return 0;
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    FILE *f = fopen("tulo.cfg", "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    LoadPrefs();
    InitVZ();
    SavePrefs();
    SetPrefs(size ? (const char *)prefs.romFile : "");
    FuzzSetKeyScript(nullptr, 0);
    DISPLAY_CONFIG();
    return 0;
}
