// statefiles.cpp - saved states from the window: the quick slot (F5, F6) and
// the menu's SAVE STATE and LOAD STATE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "menu.h"

namespace {

const char QUICK_STATE[] = "tulo-quick.sta";
constexpr int MAX_STATE_FILES = 9999;

std::string InCurrentDirectory(const char *name) {
    char dir[PATH_MAX];
    return std::string(getcwd(dir, sizeof dir) ? dir : ".") + "/" + name;
}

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
        if (!msg.empty()) fprintf(stderr, "tulo: %s\n", msg.c_str());
    }
    RENDER = RENDER_CHANGED;
}

void QuickSaveState() { Save(QUICK_STATE); }

void QuickLoadState() {
    if (access(QUICK_STATE, F_OK) != 0) {
        fprintf(stderr, "tulo: no quick state to load yet (F5 saves one as %s)\n",
                InCurrentDirectory(QUICK_STATE).c_str());
        return;
    }
    LoadStateFile(QUICK_STATE);
}

void SAVE_STATE() {
    MENUACTIVE = false;
    char name[32];
    for (int n = 1; n <= MAX_STATE_FILES; n++) {
        snprintf(name, sizeof name, "tulo-%04d.sta", n);
        // Claimed before it is written, so an existing state is never overwritten.
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        close(fd);
        if (!Save(name)) remove(name);
        return;
    }
    fprintf(stderr, "tulo: cannot save a state in the current directory: %s\n",
            errno == EEXIST ? "all numbers are taken" : strerror(errno));
}
