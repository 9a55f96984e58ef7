// statefiles.cpp - saved states from the window: the quick slot (F5, F6) and
// the menu's SAVE STATE and LOAD STATE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "../host/paths.h"
#include "menu.h"

namespace {

const char QUICK_STATE[] = "tulo-quick.sta";

// Reports both outcomes itself, so a caller needs the result only for cleanup: SAVE_STATE uses it,
// QuickSaveState ignores it.
bool Save(const char *name) {
    std::string msg;
    if (!SaveState(name, &msg)) {
        fprintf(stderr, "tulo: %s\n", msg.c_str());
        return false;
    }
    fprintf(stderr, "tulo: state saved to %s\n", InCurrentDirectory(name).c_str());
    return true;
}

}  // namespace

void LoadStateFile(const char *path) {
    std::string msg;
    if (!LoadState(path, &msg)) {
        ShowFileProblem(path, msg);
    } else {
        fprintf(stderr, "tulo: state loaded from %s\n", path);
        // A load that succeeds may still leave a remark in msg, so it is printed here too.
        if (!msg.empty()) fprintf(stderr, "tulo: %s\n", msg.c_str());
    }
    // Needed after a failure as well, since the problem screen has been drawn over the picture.
    RENDER = RENDER_CHANGED;
}

void QuickSaveState() { Save(QUICK_STATE); }

void QuickLoadState() {
    // Checked first so that an empty quick slot gives one line on standard error, not a problem
    // screen that waits for a key.
    if (access(QUICK_STATE, F_OK) != 0) {
        fprintf(stderr, "tulo: no quick state to load yet (F5 saves one as %s)\n",
                InCurrentDirectory(QUICK_STATE).c_str());
        return;
    }
    LoadStateFile(QUICK_STATE);
}

void SAVE_STATE() {
    // Cleared before anything can fail, so the early return below leaves the menu too.
    MENUACTIVE = false;
    char name[32];
    if (!ClaimNumberedFile(".sta", name, sizeof name)) {
        fprintf(stderr, "tulo: cannot save a state in the current directory: %s\n",
                errno == EEXIST ? "all numbers are taken" : strerror(errno));
        return;
    }
    // A failed save must not leave a file under the claimed name.
    if (!Save(name)) remove(name);
}
