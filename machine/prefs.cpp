// prefs.cpp - the configuration record, its settings file and its setters.
//
// The settings file is the record's memory image, 1068 bytes, read once at
// start-up and written only on request; no field is checked on the way in.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vz.h"

Fprefs prefs;

// The settings file's name; the programs choose it at start-up.
static std::string settingsFile = "tulo.cfg";

// The record of a fresh settings file. cpu_speed is left alone: the first
// reset computes it.
static void StoreDefaults() {
    prefs.vzmodel = 0;
    prefs.display_type = 0;
    prefs.gfx = GFX_AUSTRALIAN;
    prefs.snow = 0;
    prefs.disk_drives = 1;
    prefs.joystick = 1;
    prefs.rom_writes = 0;
    prefs.cartridge_writes = 0;
    prefs.top_of_memory = 0xFFFF;
    prefs.synchVZ = true;
    prefs.cassetteAudio = true;
    prefs.diskAudio = true;
    memset(prefs.romFile, 0, sizeof prefs.romFile);
    strcpy(prefs.romFile, "vzrom.v20");
    memset(prefs.cartridgeFile, 0, sizeof prefs.cartridgeFile);
    strcpy(prefs.cartridgeFile, "vzdos.rom");
    prefs.fast_load = false;
}

static void WriteRecord(FILE *f) {
    size_t n = fwrite(&prefs, 1, sizeof prefs, f);
    (void)n;  // nothing is reported for the settings file
}

// The directories above the settings file, made when missing (a first start
// with the file under the user's configuration directory).
static void MakeParentDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

// Creates the settings file anew holding the record, then opens it for update.
static FILE *CreateSettings() {
    MakeParentDirectories(settingsFile);
    if (FILE *c = fopen(settingsFile.c_str(), "wb+")) {
        WriteRecord(c);
        fclose(c);
    }
    return fopen(settingsFile.c_str(), "rb+");
}

void UsePrefsFile(const char *path) { settingsFile = path; }

const char *PrefsFile() { return settingsFile.c_str(); }

void LoadPrefs() {
    FILE *f = fopen(settingsFile.c_str(), "rb+");
    // A settings file the user made read-only is still his settings: read it
    // rather than falling back to the defaults.
    if (!f && (errno == EACCES || errno == EROFS)) f = fopen(settingsFile.c_str(), "rb");
    if (!f) {
        StoreDefaults();
        f = CreateSettings();
    }
    if (!f) return;
    // A short file fills only the leading bytes; the rest keeps what it held.
    size_t n = fread(&prefs, 1, sizeof prefs, f);
    (void)n;
    fclose(f);
}

void SavePrefs() {
    FILE *f = fopen(settingsFile.c_str(), "rb+");
    if (!f) f = CreateSettings();
    if (!f) return;
    // Written in place: the tail of a longer file stays as it was.
    WriteRecord(f);
    fclose(f);
}

void PrefsName(char *out, const char *field) {
    size_t n = strnlen(field, PREFS_NAME_BYTES);
    memcpy(out, field, n);
    out[n] = '\0';
}

// The keys the menu's setters pass, and the one field each sets.
struct PrefsKey {
    const char *key;
    void (*apply)();
};

static const PrefsKey PREFS_KEYS[] = {
    {"VZ200", [] { prefs.vzmodel = 0; }},
    {"VZ300", [] { prefs.vzmodel = 1; }},
    {"PAL", [] { prefs.display_type = 0; }},
    {"NTSC", [] { prefs.display_type = 1; }},
    {"8K", [] { prefs.top_of_memory = 0x8FFF; }},
    {"18K", [] { prefs.top_of_memory = 0xB7FF; }},
    {"24K", [] { prefs.top_of_memory = 0xCFFF; }},
    {"34K", [] { prefs.top_of_memory = 0xFFFF; }},
    // The banked expansion answers whenever the top of memory is 0xFFFF.
    {"4MB", [] { prefs.top_of_memory = 0xFFFF; }},
    {"EFFECTS_ON", [] { prefs.snow = 1; }},
    {"EFFECTS_OFF", [] { prefs.snow = 0; }},
    {"NORMAL", [] { prefs.synchVZ = true; }},
    {"MAXIMUM", [] { prefs.synchVZ = false; }},
    {"CASSETTE_AUDIO_ON", [] { prefs.cassetteAudio = true; }},
    {"CASSETTE_AUDIO_OFF", [] { prefs.cassetteAudio = false; }},
    {"FAST_LOAD_ON", [] { prefs.fast_load = true, FollowFastLoad(); }},
    {"FAST_LOAD_OFF", [] { prefs.fast_load = false, FollowFastLoad(); }},
    {"DISK_AUDIO_ON", [] { prefs.diskAudio = true; }},
    {"DISK_AUDIO_OFF", [] { prefs.diskAudio = false; }},
    {"NONE", [] { prefs.gfx = GFX_NONE; }},
    {"AUSTRALIAN", [] { prefs.gfx = GFX_AUSTRALIAN; }},
    {"GERMAN", [] { prefs.gfx = GFX_GERMAN; }},
    {"WRITE_TO_ROM_ENABLED", [] { prefs.rom_writes = 1; }},
    {"WRITE_TO_ROM_DISABLED", [] { prefs.rom_writes = 0; }},
    {"WRITE_TO_CARTRIDGE_ENABLED", [] { prefs.cartridge_writes = 1; }},
    {"WRITE_TO_CARTRIDGE_DISABLED", [] { prefs.cartridge_writes = 0; }},
    {"JOYSTICKS_ENABLED", [] { prefs.joystick = JOYSTICK_ON; }},
    {"JOYSTICKS_DISABLED", [] { prefs.joystick = JOYSTICK_OFF; }},
    {"CURSOR_KEYS", [] { prefs.joystick = JOYSTICK_CURSOR_KEYS; }},
};

void SetPrefs(const char *vzprefs) {
    for (const PrefsKey &k : PREFS_KEYS)
        if (strcmp(vzprefs, k.key) == 0) {
            k.apply();
            return;
        }
}

// The menu's setters. "4MB" is the 34K top of memory, with which the banked
// expansion answers; no field holds a speaker switch: those two keys match
// nothing.
void SET_PREFS_VZ200() { SetPrefs("VZ200"); }
void SET_PREFS_VZ300() { SetPrefs("VZ300"); }
void SET_PREFS_PAL() { SetPrefs("PAL"); }
void SET_PREFS_NTSC() { SetPrefs("NTSC"); }
void SET_PREFS_8K() { SetPrefs("8K"); }
void SET_PREFS_18K() { SetPrefs("18K"); }
void SET_PREFS_24K() { SetPrefs("24K"); }
void SET_PREFS_34K() { SetPrefs("34K"); }
void SET_PREFS_4MB() { SetPrefs("4MB"); }
void SET_PREFS_6847_EFFECTS_ON() { SetPrefs("EFFECTS_ON"); }
void SET_PREFS_6847_EFFECTS_OFF() { SetPrefs("EFFECTS_OFF"); }
void SET_PREFS_FRAMERATE_NORMAL() { SetPrefs("NORMAL"); }
void SET_PREFS_FRAMERATE_MAXIMUM() { SetPrefs("MAXIMUM"); }
void SET_PREFS_SOUND_ON() { SetPrefs("SOUND_ON"); }
void SET_PREFS_SOUND_OFF() { SetPrefs("SOUND_OFF"); }
void SET_PREFS_CASSETTE_AUDIO_ON() { SetPrefs("CASSETTE_AUDIO_ON"); }
void SET_PREFS_CASSETTE_AUDIO_OFF() { SetPrefs("CASSETTE_AUDIO_OFF"); }
void SET_PREFS_FAST_LOAD_ON() { SetPrefs("FAST_LOAD_ON"); }
void SET_PREFS_FAST_LOAD_OFF() { SetPrefs("FAST_LOAD_OFF"); }
void SET_PREFS_DISK_AUDIO_ON() { SetPrefs("DISK_AUDIO_ON"); }
void SET_PREFS_DISK_AUDIO_OFF() { SetPrefs("DISK_AUDIO_OFF"); }
void SET_PREFS_EXTENDED_GFX_NONE() { SetPrefs("NONE"); }
void SET_PREFS_EXTENDED_GFX_AUS() { SetPrefs("AUSTRALIAN"); }
void SET_PREFS_EXTENDED_GFX_GERMAN() { SetPrefs("GERMAN"); }
void SET_PREFS_WRITE_TO_ROM_ENABLED() { SetPrefs("WRITE_TO_ROM_ENABLED"); }
void SET_PREFS_WRITE_TO_ROM_DISABLED() { SetPrefs("WRITE_TO_ROM_DISABLED"); }
void SET_PREFS_WRITE_TO_CARTRIDGE_ENABLED() { SetPrefs("WRITE_TO_CARTRIDGE_ENABLED"); }
void SET_PREFS_WRITE_TO_CARTRIDGE_DISABLED() { SetPrefs("WRITE_TO_CARTRIDGE_DISABLED"); }
void SET_PREFS_JOYSTICKS_ENABLED() { SetPrefs("JOYSTICKS_ENABLED"); }
void SET_PREFS_JOYSTICKS_DISABLED() { SetPrefs("JOYSTICKS_DISABLED"); }
void SET_PREFS_JOYSTICKS_CURSOR_KEYS() { SetPrefs("CURSOR_KEYS"); }
