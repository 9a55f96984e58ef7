// main.cpp - tulo-headless: the VZ200 / VZ300 run from a script, for tests,
// continuous integration and program developers, and as the whole machine's
// speed benchmark.
//
// The start-up is tulo's: settings, the overrides of this run, InitVZ, then
// -f, -d and -c in the order given, those from the first -f on once the ROM's
// cold start is over; then frames, never paced, until the script is done and
// the frames asked for have run. At the end the outputs asked for are written
// and every device file is flushed and closed.
//
// Exit status: 0 done; 1 a program file (-f) that cannot be opened, or an
// output that cannot be written; 2 a bad command line, a missing input file
// or a value out of range, before any frame runs; 3 the run was cut short by
// a menu that never closed or by a stop signal (the outputs are written).
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../host/osdepend.h"
#include "../../machine/vz.h"
#include "../../ui/frameloop.h"
#include "headless.h"

// ---------------------------------------------------------------- the command line

struct FileSwitch {
    char which;          // 'f', 'd' or 'c'
    std::string path;
};

struct MemoryDump {
    uint32_t addr, len;
    std::string file;
};

struct Options {
    uint64_t frames = 300;
    uint64_t typeAt = 150;
    bool typeAtPending = false;     // a --type-at waiting for its text
    std::vector<TypedText> texts;
    std::vector<KeyHold> presses;
    std::vector<FileSwitch> files;
    bool screenText = false;
    std::string screenshot, wav, printer, config;
    std::vector<MemoryDump> dumps;
    bool bench = false;
    // Settings for this run only.
    std::string rom, dos;
    bool noDos = false;
    int model = -1, tv = -1, memory = -1, gfx = -1;
    bool snow = false;
};

static Options opt;

[[noreturn]] static void Fail(const std::string &msg) {
    fprintf(stderr, "tulo-headless: %s\n", msg.c_str());
    exit(2);
}

[[noreturn]] static void BadUse(const std::string &msg) {
    Fail(msg + " (tulo-headless --help lists the options)");
}

static uint64_t ParseNumber(const std::string &s, uint64_t max, const char *what) {
    if (s.empty()) BadUse(std::string("missing number for ") + what);
    const char *p = s.c_str();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) p += 2, base = 16;
    for (const char *q = p; *q; q++)
        if (!(base == 16 ? isxdigit((unsigned char)*q) : isdigit((unsigned char)*q)))
            BadUse("'" + s + "' is not a number (" + what + ")");
    errno = 0;
    unsigned long long v = strtoull(p, nullptr, base);
    if (errno || v > max)
        Fail(std::string(what) + " " + s + " is out of range (at most " + std::to_string(max) + ")");
    return v;
}

// Opens an input file for reading; a directory opens on Linux but cannot be
// read, so it is refused here with errno EISDIR.
static FILE *OpenInput(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

static bool Readable(const std::string &path) {
    FILE *f = OpenInput(path);
    if (!f) return false;
    fclose(f);
    return true;
}

static std::string ReadAll(const std::string &path) {
    FILE *f = OpenInput(path);
    if (!f) Fail("cannot open " + path + ": " + strerror(errno));
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    bool failed = ferror(f);
    fclose(f);
    if (failed) Fail("cannot read " + path);
    return s;
}

// Output files are created before the first frame, so that a path that cannot
// be written is found before the run and not after it.
static void CheckWritable(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) Fail("cannot create " + path + ": " + strerror(errno));
    fclose(f);
}

static void AddText(std::string chars) {
    opt.texts.push_back({std::move(chars), opt.typeAt});
    opt.typeAtPending = false;
}

// --type text: \n is RETURN, \\ a backslash; a real line end is RETURN too.
static void TypeOption(const std::string &arg) {
    std::string t;
    for (size_t i = 0; i < arg.size(); i++) {
        char c = arg[i];
        if (c == '\n' || c == '\r') t += '\r';
        else if (c != '\\') t += c;
        else if (i + 1 < arg.size() && arg[i + 1] == 'n') t += '\r', i++;
        else if (i + 1 < arg.size() && arg[i + 1] == '\\') t += '\\', i++;
        else BadUse("--type: '\\" + arg.substr(i + 1, 1) + "' is no escape (\\n is RETURN, \\\\ a backslash)");
    }
    AddText(t);
}

// --type-file: the file as it stands; each line end (LF, CR LF or CR) is RETURN.
static void TypeFileOption(const std::string &path) {
    std::string s = ReadAll(path), t;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        t += s[i] == '\n' ? '\r' : s[i];
    }
    AddText(t);
}

// KEY@F[:N], several separated by commas; N frames held, two by default.
static void PressOption(const std::string &arg) {
    size_t start = 0;
    while (start <= arg.size()) {
        size_t comma = arg.find(',', start);
        std::string item = arg.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t at = item.find('@');
        if (at == std::string::npos) BadUse("--press: '" + item + "' is not KEY@FRAME");
        std::string name = item.substr(0, at), when = item.substr(at + 1), hold = "2";
        size_t colon = when.find(':');
        if (colon != std::string::npos) hold = when.substr(colon + 1), when = when.substr(0, colon);
        int sc = ScancodeFromName(name);
        if (sc < 0) BadUse("--press: no host key is called '" + name + "'");
        uint64_t f = ParseNumber(when, 100000000, "--press frame");
        uint64_t n = ParseNumber(hold, 100000, "--press hold");
        if (n == 0) Fail("--press: a key must be held at least one frame");
        opt.presses.push_back({sc, f, f + n});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

static void DumpOption(const std::string &arg) {
    size_t c1 = arg.find(':'), c2 = c1 == std::string::npos ? c1 : arg.find(':', c1 + 1);
    if (c2 == std::string::npos || c2 + 1 >= arg.size()) BadUse("--dump wants ADDR:LEN:FILE, not '" + arg + "'");
    uint64_t addr = ParseNumber(arg.substr(0, c1), 0xFFFF, "--dump address");
    uint64_t len = ParseNumber(arg.substr(c1 + 1, c2 - c1 - 1), 0x10000, "--dump length");
    if (len == 0 || addr + len > 0x10000)
        Fail("--dump: " + std::to_string(len) + " bytes from " + std::to_string(addr) +
             " do not fit in the 64 KiB address space");
    opt.dumps.push_back({(uint32_t)addr, (uint32_t)len, arg.substr(c2 + 1)});
}

struct Choice {
    const char *name;
    int value;
};

static int Choose(const char *option, const std::string &arg, const Choice *choices, int n) {
    std::string list;
    for (int i = 0; i < n; i++) {
        if (strcasecmp(arg.c_str(), choices[i].name) == 0) return choices[i].value;
        if (i) list += '|';
        list += choices[i].name;
    }
    BadUse(std::string(option) + " wants " + list + ", not '" + arg + "'");
}

static const Choice MODELS[] = {{"vz200", 0}, {"vz300", 1}};
static const Choice TVS[] = {{"pal", 0}, {"ntsc", 1}};
static const Choice MEMORIES[] = {{"8k", 0x8FFF}, {"18k", 0xB7FF}, {"24k", 0xCFFF}, {"34k", 0xFFFF}};
static const Choice MODULES[] = {{"none", GFX_NONE}, {"australian", GFX_AUSTRALIAN}, {"german", GFX_GERMAN}};

static void Usage();

// The options: name, argument (null for none), help, what it does.
struct OptionRow {
    const char *name;
    const char *arg;
    const char *help;
    void (*apply)(const std::string &arg);
};

static const OptionRow OPTIONS[] = {
    {"-f", "PROGRAM.vz", "load a .VZ program once BASIC is READY",
     [](const std::string &a) { opt.files.push_back({'f', a}); }},
    {"-d", "DISK.dsk", "mount a disk image in drive 0 (created when it does not exist)",
     [](const std::string &a) { opt.files.push_back({'d', a}); }},
    {"-c", "TAPE.wav", "the cassette image (F1 plays, F2 records, F3 stops)",
     [](const std::string &a) { opt.files.push_back({'c', a}); }},
    {"--frames", "N", "run N frames after the typing, -f or reset (default 300)",
     [](const std::string &a) { opt.frames = ParseNumber(a, 100000000, "--frames"); }},
    {"--type", "TEXT", "type TEXT on the VZ keyboard (\\n is RETURN, \\\\ a backslash)", TypeOption},
    {"--type-file", "FILE", "type the contents of FILE (each line end is RETURN)", TypeFileOption},
    {"--type-at", "F", "the earliest frame for the next text typed (default 150)",
     [](const std::string &a) {
         opt.typeAt = ParseNumber(a, 100000000, "--type-at");
         opt.typeAtPending = true;
     }},
    {"--press", "KEY@F[:N][,...]", "hold a host key (F1, TAB, ESCAPE, A, LEFT...) 2 (N) frames from F",
     PressOption},
    {"--screen-text", nullptr, "at the end, print the 32 x 16 text screen on standard output",
     [](const std::string &) { opt.screenText = true; }},
    {"--screenshot", "FILE.png", "at the end, write the 320 x 240 picture as a PNG",
     [](const std::string &a) { opt.screenshot = a; }},
    {"--wav", "FILE.wav", "write all the sound of the run (22,050 Hz, 8-bit, mono)",
     [](const std::string &a) { opt.wav = a; }},
    {"--dump", "ADDR:LEN:FILE", "at the end, write LEN bytes of memory from ADDR",
     DumpOption},
    {"--printer", "FILE", "send the printer's output to FILE", [](const std::string &a) { opt.printer = a; }},
    {"--config", "FILE", "read the settings from FILE instead of tulo.cfg (never written)",
     [](const std::string &a) { opt.config = a; }},
    {"--rom", "FILE", "the system ROM image", [](const std::string &a) { opt.rom = a; }},
    {"--dos", "FILE", "the disk cartridge ROM image, with the disk drives on",
     [](const std::string &a) { opt.dos = a, opt.noDos = false; }},
    {"--no-dos", nullptr, "no disk drives and no cartridge", [](const std::string &) { opt.noDos = true, opt.dos.clear(); }},
    {"--model", "vz200|vz300", "the model", [](const std::string &a) { opt.model = Choose("--model", a, MODELS, 2); }},
    {"--tv", "pal|ntsc", "the television standard", [](const std::string &a) { opt.tv = Choose("--tv", a, TVS, 2); }},
    {"--memory", "8k|18k|24k|34k", "the memory size",
     [](const std::string &a) { opt.memory = Choose("--memory", a, MEMORIES, 4); }},
    {"--gfx", "none|australian|german", "the extended-graphics module",
     [](const std::string &a) { opt.gfx = Choose("--gfx", a, MODULES, 3); }},
    {"--snow", nullptr, "the display effects of video memory writes", [](const std::string &) { opt.snow = true; }},
    {"--bench", nullptr, "at the end, print the speed on standard error",
     [](const std::string &) { opt.bench = true; }},
    {"-h", nullptr, "this help", [](const std::string &) { Usage(); }},
    {"--help", nullptr, "this help", [](const std::string &) { Usage(); }},
};

static void Usage() {
    printf("usage: tulo-headless [options] [-f PROGRAM.vz] [-d DISK.dsk] [-c TAPE.wav]\n\n"
           "Runs the VZ200 / VZ300 without a window, sound or clock, as fast as it can,\n"
           "typing and pressing keys as told, and writes what it was asked for at the end.\n\n");
    for (const OptionRow &o : OPTIONS) {
        std::string left = std::string(o.name) + (o.arg ? std::string(" ") + o.arg : "");
        printf("  %-30s %s\n", left.c_str(), o.help);
    }
    printf("\nTimes are frames of 20 ms from the reset; while the menu (TAB) is open each of\n"
           "its keyboard polls counts as a frame of the script. -f and the files after it\n"
           "wait until BASIC is READY (at most 500 frames); nothing is typed before.\n"
           "Exit status: 0 done, 1 a program that cannot be opened or an output that cannot\n"
           "be written, 2 a bad command line, 3 the menu never closed.\n");
    exit(0);
}

static void ParseCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i], value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inlineValue = true;
        }
        const OptionRow *row = nullptr;
        for (const OptionRow &o : OPTIONS)
            if (a == o.name) row = &o;
        if (!row) BadUse(a[0] == '-' ? "unknown option " + a : "unexpected argument '" + a + "'");
        if (!row->arg) {
            if (inlineValue) BadUse(a + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= argc) BadUse(a + " wants " + row->arg);
            value = argv[++i];
        }
        row->apply(value);
    }
    if (opt.typeAtPending) BadUse("--type-at " + std::to_string(opt.typeAt) + " has no --type or --type-file after it");
}

// ---------------------------------------------------------------- settings

// The settings file's rules, for a file of the user's choosing that is only
// ever read: the record's image over the record (zero at start-up), as many
// bytes as the file has.
static void LoadConfig(const std::string &path) {
    FILE *f = OpenInput(path);
    if (!f) Fail("cannot open the settings file " + path + ": " + strerror(errno));
    Fprefs image = prefs;
    size_t n = fread(&image, 1, sizeof image, f);
    bool failed = ferror(f);
    fclose(f);
    if (failed) Fail("cannot read the settings file " + path);
    memcpy(&prefs, &image, n);
}

static void SetImageName(char *field, size_t size, const std::string &path, const char *option) {
    if (path.size() >= size) Fail(std::string(option) + ": the file name is longer than " + std::to_string(size - 1) + " characters");
    if (!Readable(path)) Fail(std::string(option) + ": cannot open " + path + ": " + strerror(errno));
    snprintf(field, size, "%s", path.c_str());
}

static void ApplyOverrides() {
    if (!opt.rom.empty()) SetImageName(prefs.romFile, sizeof prefs.romFile, opt.rom, "--rom");
    if (!opt.dos.empty()) {
        SetImageName(prefs.cartridgeFile, sizeof prefs.cartridgeFile, opt.dos, "--dos");
        prefs.disk_drives = 1;
    }
    if (opt.noDos) prefs.disk_drives = 0;
    if (opt.model >= 0) prefs.vzmodel = opt.model;
    if (opt.tv >= 0) prefs.display_type = opt.tv;
    if (opt.memory >= 0) prefs.top_of_memory = opt.memory;
    if (opt.gfx >= 0) prefs.gfx = opt.gfx;
    if (opt.snow) prefs.snow = 1;
    prefs.synchVZ = false;  // frames run back to back
}

// ---------------------------------------------------------------- the outputs

static uint64_t framesRun;
static std::chrono::steady_clock::time_point benchStart;

// The text screen as the renderer reads it: VZMEM from 0x7000 without a
// module, the module's page 0 with one. Semigraphics print as '#', inverse
// characters (what BASIC shows inverted) with their letters in lower case.
static void PrintScreenText() {
    const uint8_t *video = ShownVideoMemory();
    for (int row = 0; row < 16; row++) {
        char line[33];
        for (int x = 0; x < 32; x++) {
            uint8_t b = video[row * 32 + x];
            int c = b & 0x3F;
            char ch = (char)(c < 32 ? c + 64 : c);
            if (b >= 0x80) ch = '#';
            else if (b < 0x40 && ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
            line[x] = ch;
        }
        line[32] = 0;
        printf("%s\n", line);
    }
}

static bool WriteDump(const MemoryDump &d) {
    std::vector<uint8_t> bytes(d.len);
    for (uint32_t i = 0; i < d.len; i++) bytes[i] = RdZ80((uint16_t)(d.addr + i));
    FILE *f = fopen(d.file.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Whatever the devices hold reaches their files: a recording gets its final
// header, disk tracks and printer output are flushed.
static void CloseDevices() {
    StopTape();
    vtech1_floppy_close();
    ClosePrinter();
}

void FinishRun(int status) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count();
    CloseDevices();

    auto failed = [&status](const std::string &path) {
        fprintf(stderr, "tulo-headless: cannot write %s: %s\n", path.c_str(), strerror(errno));
        if (status == 0) status = 1;
    };
    if (opt.screenText) PrintScreenText();
    if (!opt.screenshot.empty() && !WritePng(opt.screenshot.c_str(), HostPicture())) failed(opt.screenshot);
    if (!opt.wav.empty() && !WriteWav(opt.wav.c_str(), HostAudio())) failed(opt.wav);
    for (const MemoryDump &d : opt.dumps)
        if (!WriteDump(d)) failed(d.file);
    if (opt.bench) {
        double emulated = framesRun * (FRAME_MS / 1000.0);
        fprintf(stderr, "speed: %.1fx real time (%" PRIu64 " frames in %.3f s)\n",
                seconds > 0 ? emulated / seconds : 0.0, framesRun, seconds);
    }
    fflush(stdout);
    exit(status);
}

// ---------------------------------------------------------------- the files

// As LoadVZFile opens a program: for reading, and not a directory.
static bool ProgramOpens(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    bool dir = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    fclose(f);
    return !dir;
}

// A disk image that can be mounted later: it exists and can be read, or it
// can be created in its directory.
static bool DiskImageMountable(const std::string &path) {
    if (access(path.c_str(), R_OK) == 0) return true;
    if (errno != ENOENT) return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

// The switches from the first -f on wait until the ROM's cold start is over:
// it would wipe a BASIC program and leave a machine-code one without the
// system variables it calls the ROM with. When a program cannot be opened
// nothing waits: the switches are applied at once and the run ends at that
// file, before any frame.
static size_t FirstDeferred() {
    size_t first = opt.files.size();
    for (size_t i = 0; i < opt.files.size(); i++) {
        if (opt.files[i].which != 'f') continue;
        if (!ProgramOpens(opt.files[i].path)) return opt.files.size();
        if (first == opt.files.size()) first = i;
    }
    return first;
}

static void ApplyFiles(size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        const FileSwitch &s = opt.files[i];
        if (s.which == 'f' && !LoadVZFile(s.path.c_str())) {
            CloseDevices();
            exit(1);
        }
        if (s.which == 'd' && vtech1_floppy_init(0, s.path.c_str()) != 0)
            Fail("-d: cannot open or create the disk image " + s.path);
        if (s.which == 'c') MapTape(s.path.c_str());
    }
}

// Typing starts over with its texts, none of them before the tick notBefore.
static void StartTyping(uint64_t notBefore) {
    std::vector<TypedText> texts = opt.texts;
    for (TypedText &t : texts) t.at = std::max(t.at, notBefore);
    std::string err;
    if (!TypingBegin(texts, &err)) Fail(err);
}

// ---------------------------------------------------------------- the run

int main(int argc, char **argv) {
    ParseCommandLine(argc, argv);
    CatchTerminationSignals();
    if (!opt.screenshot.empty()) CheckWritable(opt.screenshot);
    if (!opt.wav.empty()) CheckWritable(opt.wav);
    for (const MemoryDump &d : opt.dumps) CheckWritable(d.file);

    osd_CreateAudio();
    osd_CreateScreen();
    if (!opt.config.empty()) LoadConfig(opt.config);
    else LoadPrefs();
    ApplyOverrides();
    InitVZ();
    if (romLoadError) {
        char name[PREFS_NAME_BYTES + 1];
        PrefsName(name, prefs.romFile);
        Fail(std::string("cannot open the ROM image ") + name + ": " + strerror(romLoadError) +
             " (--rom names one)");
    }

    // The ROM is in memory now: learn its keyboard.
    if (!opt.texts.empty()) {
        std::string err;
        if (!LearnKeyboard(&err)) Fail("cannot type: " + err);
        if (!TypingBegin(opt.texts, &err)) Fail(err);
    }
    HostSetScript(opt.presses);

    // From the first program on, the files wait for the ROM's cold start.
    const size_t deferFrom = FirstDeferred();
    ApplyFiles(0, deferFrom);
    bool booting = deferFrom < opt.files.size();
    if (booting) {
        for (size_t i = deferFrom; i < opt.files.size(); i++)
            if (opt.files[i].which == 'd' && !DiskImageMountable(opt.files[i].path))
                Fail("-d: cannot open or create the disk image " + opt.files[i].path);
        // Nothing is typed into the machine before its files are in.
        std::string none;
        if (!opt.texts.empty()) TypingBegin({}, &none);
    }
    if (!opt.printer.empty()) {
        MapPrinter(opt.printer.c_str());
        if (!prt) Fail("--printer: cannot create " + opt.printer);
    }
    if (!opt.wav.empty()) HostCaptureAudio();

    benchStart = std::chrono::steady_clock::now();
    uint64_t bootFrames = 0;  // frames run waiting for the cold start
    uint64_t after = 0;       // frames run since the typing was done
    while (RUNNING) {
        if (booting && (BootDone() || bootFrames >= (uint64_t)BOOT_FRAMES_LIMIT)) {
            ApplyFiles(deferFrom, opt.files.size());
            booting = false;
            // The host clock counts the script's ticks, FRAME_MS each.
            if (!opt.texts.empty()) StartTyping(osd_GetTicks() / FRAME_MS);
        }
        if (!booting && TypingDone() && after >= opt.frames) break;
        bool counting = !booting && TypingDone();
        RunFrame();
        framesRun++;
        if (booting) bootFrames++;
        if (counting) after++;
        if (STOP_REQUESTED) {
            fprintf(stderr, "tulo-headless: stopped by a signal after %" PRIu64 " frames\n", framesRun);
            FinishRun(3);
        }
    }
    FinishRun(0);
}
