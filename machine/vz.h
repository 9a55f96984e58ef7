// vz.h - the emulated VZ200 / VZ300 machine: its records and global state.
//
// What it holds: every global of the machine core, preferences, memory and
// I/O bus, video and the storage devices, each declared here once and defined
// in the source of the concern that owns it (named beside each group). The
// functions of each concern are declared in that concern's own header, all
// included at the end of this one, so "vz.h" is the one include a user needs.
//
// What it needs from outside: the Z80 core (Z80/Z80.h) and the host layer's
// osd_ functions (host/osdepend.h). Nothing here knows SDL, so a second
// program can link the machine with a host layer of its own.
//
// Usage:
//   LoadPrefs(); InitVZ(); LoadVZFile("game.vz"); RunVZ();
#pragma once
#include <cstdint>
#include <atomic>
#include <cstdio>

#include "../Z80/Z80.h"

// ---------------------------------------------------------------- records

// The configuration record; its memory image is the settings file.
#pragma pack(push, 1)
struct Fprefs {
    int32_t vzmodel;          // 0 VZ200, else VZ300
    float cpu_speed;          // MHz, set by InitVZ from vzmodel
    int32_t display_type;     // 0 PAL, else NTSC
    int32_t gfx;              // 0 none, 1 Australian, 2 German module
    int32_t snow;             // 1 switches the display effects on
    int32_t disk_drives;      // 1 loads the cartridge image at reset
    int32_t joystick;         // 0 off, 1 on, 2 on with the cursor keys as joystick 1
    int32_t rom_writes;       // 1 lets the CPU write 0x0000-0x3FFF
    int32_t cartridge_writes; // 1 lets the CPU write 0x4000-0x67FF
    int32_t top_of_memory;    // highest RAM address
    bool synchVZ;             // pace frames to 20 ms
    bool cassetteAudio;       // hear the tape signal
    bool diskAudio;           // shown only
    char romFile[512];
    char cartridgeFile[512];
    bool fast_load;           // stored only
};
#pragma pack(pop)
static_assert(sizeof(Fprefs) == 1068, "the settings file is the 1068-byte image of Fprefs");
static_assert(sizeof(bool) == 1, "settings flags are one byte");

// Line counts of one video frame, in scanlines of 228 T-states.
struct Display {
    int32_t lines_blanking;
    int32_t lines_dummy_top;
    int32_t lines_top_border;
    int32_t lines_display;
    int32_t lines_bottom_border;
    int32_t lines_dummy_bottom;
    int32_t lines_retrace;
    int32_t total_lines;
    int32_t FS;   // line at which the frame interrupt is raised
    int32_t OFF;  // first line after the picture
};

// Header of a .VZ program file.
#pragma pack(push, 1)
typedef struct vzFile {
    uint8_t vzmagic[4];
    uint8_t filename[17];
    uint8_t ftype;        // 0xF0 BASIC, 0xF1 machine code
    uint8_t start_addrl;
    uint8_t start_addrh;
} VZFILE;
static_assert(sizeof(VZFILE) == 24, ".VZ header is 24 bytes");

// Canonical 44-byte RIFF WAVE header of a cassette image.
typedef struct WAVEHEADR {
    char format[4];          // "RIFF"
    uint32_t fileLength;     // sample bytes + 36
    char wave_fmt[8];        // "WAVEfmt "
    uint32_t chunkSize;      // 16
    uint16_t fmt_tag;        // 1 = PCM
    uint16_t channels;       // 1
    uint32_t sampleRate;     // 22050
    uint32_t ByteRate;       // 22050
    uint16_t blk_align;      // 1
    uint16_t bits_per_sample;// 8
    char data[4];            // "data"
    uint32_t data_len;       // sample bytes
} HEADER;
static_assert(sizeof(HEADER) == 44, "WAV header is 44 bytes");
#pragma pack(pop)

// ---------------------------------------------------------------- constants

constexpr int TSTATES_PER_LINE = 228;
constexpr int TSTATES_PER_SAMPLE = 163;
constexpr int TSTATES_PER_TAPE_STEP = 145;
constexpr int AUDIO_RING_SIZE = 4410;
constexpr int SAMPLES_PER_FRAME = 441;
constexpr int FRAME_MS = 20;
constexpr int RENDER_CHANGED = 2;

constexpr int SCREEN_W = 320;
constexpr int SCREEN_ROWS = 243;     // border + picture + border
constexpr int SCREEN_SHOWN_ROWS = 240;
constexpr int FONT_BYTES = 960;      // 80 glyphs of 12 rows

// ---------------------------------------------------------------- machine core (machine.cpp, frame.cpp)

extern Display display;
extern Z80 REGS;
extern int32_t SCANLINE;
extern int32_t RENDER;
extern bool RUNNING;
extern bool MENUACTIVE;
extern uint8_t AUDIO_BUFFER[AUDIO_RING_SIZE];
extern int32_t AUDIO_SAMPLES_THIS_FRAME;
extern uint8_t AUDIOSOUNDSAMPLE;
// Next write position in the ring; the host's audio thread reads it, so it is
// stored and loaded as one indivisible value.
extern std::atomic<int32_t> AUDIO_POS;

// ---------------------------------------------------------------- preferences (prefs.cpp)

extern Fprefs prefs;

// ---------------------------------------------------------------- memory and I/O bus (memory.cpp, keyboard.cpp, joystick.cpp, latch.cpp)

extern uint8_t VZMEM[65536];
extern uint8_t *RAM;
extern uint8_t BKMEM[4194304];
extern uint8_t GXMEM[8192];
extern int32_t ACTIVE_PAGE;
extern int32_t current_page;
extern uint8_t VZKBRD[8];
// The two joysticks, active low (JOY_* bits); set idle by ScanKbrd, held bits cleared by the host.
extern uint8_t JOYSTICKS[2];
extern uint8_t VZ_LATCH;
extern uint8_t GFX_MOD_LATCH;
extern int32_t UPDATEBORDER;
extern const uint8_t SOUND_LEVELS[4];

// ---------------------------------------------------------------- video (video.cpp, font.cpp)

extern uint8_t VZ_Display_Buffer[SCREEN_W * SCREEN_ROWS];
extern uint8_t pal_square_fontdata8x12[FONT_BYTES];
extern const int gm_mode_scaling3x8[24];

// ---------------------------------------------------------------- cassette (cassette.cpp)

extern char wavTape[512];
extern FILE *tape;
extern bool g_tapeplaying;
extern bool g_taperecording;
extern uint8_t g_tapeByte;
extern uint64_t g_tapeBytesWritten;

// ---------------------------------------------------------------- printer (printer.cpp)

extern char prtFile[80];
extern FILE *prt;

// ---------------------------------------------------------------- floppy disk controller (fdc.cpp)

constexpr int VTECH1_TRACK_BYTES = 2480;
constexpr int VTECH1_RING_BYTES = 3172;
extern FILE *vtech1_fdc_file[2];
extern uint8_t vtech1_track_x2[2];
extern uint8_t vtech1_fdc_wrprot[2];
extern int vtech1_drive;
extern uint8_t vtech1_fdc_data[VTECH1_RING_BYTES];
extern int vtech1_fdc_offs;
extern uint8_t vtech1_fdc_status;
extern int vtech1_data;
extern int vtech1_fdc_bits;
extern int vtech1_fdc_edge;
extern int vtech1_fdc_start;
extern int vtech1_fdc_write;
extern int vtech1_fdc_latch;

// ---------------------------------------------------------------- the functions of each concern

#include "machine.h"
#include "frame.h"
#include "prefs.h"
#include "memory.h"
#include "keyboard.h"
#include "joystick.h"
#include "latch.h"
#include "video.h"
#include "vzfile.h"
#include "cassette.h"
#include "fdc.h"
#include "printer.h"
#include "basicrom.h"
#include "signals.h"
