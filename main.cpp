// main.cpp - the program entry: start-up, the command line, the frame loop
// and a clean exit.
//
//   tulo [-f PROGRAM.vz] [-d DISK.dsk] [-c TAPE.wav]
//
// The switches are applied in their order after the reset, those from the
// first -f on once the ROM's cold start has come to READY, so that the
// program goes into a booted machine.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "ui/frameloop.h"

static void ReportRomFailure() {
    if (!romLoadError) return;
    char name[PREFS_NAME_BYTES + 1];
    PrefsName(name, prefs.romFile);
    fprintf(stderr, "tulo: cannot open ROM image \"%s\": %s\n", name, strerror(romLoadError));
}

// Whatever the devices hold reaches their files: a recording gets its final
// header, disk tracks and printer output are flushed.
static void CloseDevices() {
    StopTape();
    vtech1_floppy_close();
    ClosePrinter();
}

enum { ARG_OK, ARG_FATAL };

// The switches, each taking the next argument as a file name.
struct Switch {
    const char *name;
    int (*apply)(const char *file);
};

static const Switch SWITCHES[] = {
    {"-f", [](const char *file) { return LoadVZFile(file) ? (int)ARG_OK : (int)ARG_FATAL; }},
    {"-d", [](const char *file) { vtech1_floppy_init(0, file); return (int)ARG_OK; }},
    {"-c", [](const char *file) { MapTape(file); return (int)ARG_OK; }},
};

// Every argument is looked at in turn, file names included, so a file name
// that equals a switch acts as one; a switch without a following argument and
// anything unknown are ignored. Applies the switches at from <= i < to.
static int ApplyCommandLine(int from, int to, int argc, char **argv) {
    for (int i = from; i < to; i++)
        for (const Switch &s : SWITCHES)
            if (strcmp(argv[i], s.name) == 0 && i + 1 < argc && s.apply(argv[i + 1]) == ARG_FATAL) return ARG_FATAL;
    return ARG_OK;
}

// As LoadVZFile opens a program: for reading, and not a directory.
static bool ProgramOpens(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    bool dir = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    fclose(f);
    return !dir;
}

// The switches from the first "-f" on wait until the ROM's cold start is
// over: it would wipe a BASIC program and leave a machine-code one without
// the system variables it calls the ROM with. When a program cannot be opened
// nothing waits: the switches are applied at once and tulo ends at that file,
// before any frame and before the window shows anything.
static int FirstDeferred(int argc, char **argv) {
    int first = argc;
    for (int i = 1; i + 1 < argc; i++) {
        if (strcmp(argv[i], "-f") != 0) continue;
        if (!ProgramOpens(argv[i + 1])) return argc;
        if (first == argc) first = i;
    }
    return first;
}

static int Fatal() {
    CloseDevices();
    osd_CleanUp();
    return 1;
}

int main(int argc, char **argv) {
    CatchTerminationSignals();
    osd_CreateAudio();
    osd_CreateScreen();
    LoadPrefs();
    InitVZ();
    ReportRomFailure();
    const int deferFrom = FirstDeferred(argc, argv);
    if (ApplyCommandLine(1, deferFrom, argc, argv) == ARG_FATAL) return Fatal();
    if (deferFrom < argc) {
        BootVZ();
        if (RUNNING && ApplyCommandLine(deferFrom, argc, argc, argv) == ARG_FATAL) return Fatal();
    }
    RunVZ();
    CloseDevices();
    osd_CleanUp();
    return 0;
}
