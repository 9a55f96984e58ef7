// test_prefs.cpp - the settings file "tulo.cfg" and the setters of the menu.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "machine/vz.h"
#include "support.h"

namespace {

std::string Image(const Fprefs &p) { return std::string((const char *)&p, sizeof p); }

// The bytes of a fresh settings file, written out by offset.
std::string FreshFileBytes() {
    std::string b(1068, '\0');
    b[12] = 1;                        // gfx: Australian
    b[20] = 1;                        // disk_drives
    b[24] = 1;                        // joystick
    b[36] = (char)0xFF;               // top_of_memory 0xFFFF
    b[37] = (char)0xFF;
    b[40] = b[41] = b[42] = 1;        // synchVZ, cassetteAudio, diskAudio
    memcpy(&b[43], "vzrom.v20", 9);   // romFile
    memcpy(&b[555], "vzdos.rom", 9);  // cartridgeFile
    return b;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        saved = prefs;
        memset(&prefs, 0, sizeof prefs);  // as at program start
    }
    void TearDown() override { prefs = saved; }
    Fprefs saved;
    ScratchDir dir;
};

TEST_F(Settings, AMissingFileIsCreatedWithTheDefaults) {
    LoadPrefs();
    std::string file = ReadFile("tulo.cfg");
    ASSERT_EQ(file.size(), 1068u);
    EXPECT_EQ(file, FreshFileBytes());
    EXPECT_EQ(Image(prefs), FreshFileBytes());  // cpu_speed still 0: no reset yet
    // The machine comes up as a VZ200 in PAL with 34K, the Australian module
    // and the normal frame rate.
    EXPECT_EQ(prefs.vzmodel, 0);
    EXPECT_EQ(prefs.display_type, 0);
    EXPECT_EQ(prefs.top_of_memory, 0xFFFF);
    EXPECT_EQ(prefs.gfx, 1);
    EXPECT_TRUE(prefs.synchVZ);
    EXPECT_STREQ(prefs.romFile, "vzrom.v20");
    EXPECT_STREQ(prefs.cartridgeFile, "vzdos.rom");
}

TEST_F(Settings, SavingAfterAResetStoresTheClock) {
    struct {
        const char *model;
        uint8_t bytes[4];
    } cases[] = {{"VZ200", {0x87, 0x16, 0x65, 0x40}}, {"VZ300", {0x69, 0x00, 0x63, 0x40}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        LoadPrefs();
        SetPrefs(c.model);
        strcpy(prefs.romFile, "none");  // keep the reset from loading anything
        InitVZ();
        SavePrefs();
        std::string file = ReadFile("tulo.cfg");
        ASSERT_EQ(file.size(), 1068u);
        EXPECT_EQ(memcmp(&file[4], c.bytes, 4), 0);
        EXPECT_EQ(file, Image(prefs));
        // Loading it again gives back the same record.
        Fprefs written = prefs;
        memset(&prefs, 0, sizeof prefs);
        LoadPrefs();
        EXPECT_EQ(Image(prefs), Image(written));
        EXPECT_EQ(ReadFile("tulo.cfg"), Image(written));
    }
}

TEST_F(Settings, AShortFileFillsOnlyItsLeadingBytes) {
    Fprefs p{};
    p.vzmodel = 1;
    p.display_type = 1;
    p.gfx = 2;
    p.snow = 1;
    p.disk_drives = 0;
    p.joystick = 0;
    p.rom_writes = 1;
    p.cartridge_writes = 1;
    p.top_of_memory = 0x8FFF;
    WriteFile("tulo.cfg", Image(p).substr(0, 40));
    LoadPrefs();
    EXPECT_EQ(prefs.vzmodel, 1);
    EXPECT_EQ(prefs.display_type, 1);
    EXPECT_EQ(prefs.gfx, 2);
    EXPECT_EQ(prefs.snow, 1);
    EXPECT_EQ(prefs.rom_writes, 1);
    EXPECT_EQ(prefs.cartridge_writes, 1);
    EXPECT_EQ(prefs.top_of_memory, 0x8FFF);
    // The rest keeps its start-up zeros, not the defaults.
    EXPECT_FALSE(prefs.synchVZ);
    EXPECT_FALSE(prefs.cassetteAudio);
    EXPECT_FALSE(prefs.diskAudio);
    EXPECT_STREQ(prefs.romFile, "");
    EXPECT_STREQ(prefs.cartridgeFile, "");
    EXPECT_EQ(ReadFile("tulo.cfg").size(), 40u);  // loading never writes
    // So the reset loads no ROM image.
    InitVZ();
    EXPECT_NE(romLoadError, 0);
}

TEST_F(Settings, AShortFileLeavesWhatTheRecordHeldBefore) {
    prefs.top_of_memory = 0x1234;
    prefs.synchVZ = true;
    WriteFile("tulo.cfg", std::string(20, '\0'));
    LoadPrefs();
    EXPECT_EQ(prefs.top_of_memory, 0x1234);
    EXPECT_TRUE(prefs.synchVZ);
}

TEST_F(Settings, ALongerFileKeepsItsTailWhenSaved) {
    Fprefs p{};
    p.vzmodel = 1;
    std::string tail(5000 - 1068, '\0');
    for (size_t i = 0; i < tail.size(); i++) tail[i] = (char)(i * 13);
    WriteFile("tulo.cfg", Image(p) + tail);
    LoadPrefs();
    EXPECT_EQ(prefs.vzmodel, 1);
    SetPrefs("NTSC");
    SavePrefs();
    std::string file = ReadFile("tulo.cfg");
    ASSERT_EQ(file.size(), 5000u);
    EXPECT_EQ(file.substr(0, 1068), Image(prefs));
    EXPECT_EQ(file.substr(1068), tail);
}

TEST_F(Settings, NamesWithoutANulAreTakenAsTheirWholeField) {
    Fprefs p{};
    memset(p.romFile, 'r', sizeof p.romFile);
    memset(p.cartridgeFile, 'c', sizeof p.cartridgeFile);
    p.fast_load = true;
    WriteFile("tulo.cfg", Image(p));
    LoadPrefs();
    char name[PREFS_NAME_BYTES + 1];
    PrefsName(name, prefs.romFile);
    EXPECT_EQ(std::string(name), std::string(512, 'r'));
    PrefsName(name, prefs.cartridgeFile);
    EXPECT_EQ(std::string(name), std::string(512, 'c'));
    // The record is what the file held, and saving writes it back unchanged.
    EXPECT_EQ(Image(prefs), Image(p));
    SavePrefs();
    EXPECT_EQ(ReadFile("tulo.cfg"), Image(p));
}

TEST_F(Settings, PrefsNameStopsAtTheNul) {
    char field[PREFS_NAME_BYTES];
    memset(field, 'x', sizeof field);
    strcpy(field, "vzrom.v20");
    char name[PREFS_NAME_BYTES + 1];
    PrefsName(name, field);
    EXPECT_STREQ(name, "vzrom.v20");
}

TEST_F(Settings, AFileOfTheRightLengthIsTakenUnchecked) {
    Fprefs p;
    memset(&p, 0xA5, sizeof p);
    WriteFile("tulo.cfg", Image(p));
    LoadPrefs();
    EXPECT_EQ(Image(prefs), Image(p));
}

TEST_F(Settings, AReadOnlyFileIsStillRead) {
    Fprefs p{};
    p.vzmodel = 1;
    p.top_of_memory = 0xB7FF;
    WriteFile("tulo.cfg", Image(p));
    chmod("tulo.cfg", 0444);
    LoadPrefs();
    EXPECT_EQ(Image(prefs), Image(p));
    EXPECT_EQ(ReadFile("tulo.cfg"), Image(p));
}

TEST_F(Settings, WithoutAFileThatCanBeWrittenTheDefaultsStay) {
    mkdir("tulo.cfg", 0755);  // neither opened nor created
    LoadPrefs();
    EXPECT_EQ(Image(prefs), FreshFileBytes());
    SetPrefs("VZ300");
    SavePrefs();  // writes nothing, reports nothing
    struct stat st;
    ASSERT_EQ(stat("tulo.cfg", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Settings, SavingWithoutAFileCreatesIt) {
    prefs.vzmodel = 1;
    SavePrefs();
    EXPECT_EQ(ReadFile("tulo.cfg"), Image(prefs));
}

// ------------------------------------------------------------ the keys

struct KeyCase {
    const char *key;
    void (*setter)();
    void (*expect)();  // the one change the key makes, applied to a copy
};

// A record in which every field a key sets holds a value that no key gives.
Fprefs Base() {
    Fprefs p{};
    p.vzmodel = 5;
    p.display_type = 5;
    p.top_of_memory = 0x1234;
    p.snow = 5;
    p.gfx = 5;
    p.rom_writes = 5;
    p.cartridge_writes = 5;
    p.joystick = 5;
    p.synchVZ = false;
    p.cassetteAudio = false;
    p.diskAudio = false;
    strcpy(p.romFile, "rom");
    return p;
}

Fprefs expected;

const KeyCase KEYS[] = {
    {"VZ200", SET_PREFS_VZ200, [] { expected.vzmodel = 0; }},
    {"VZ300", SET_PREFS_VZ300, [] { expected.vzmodel = 1; }},
    {"PAL", SET_PREFS_PAL, [] { expected.display_type = 0; }},
    {"NTSC", SET_PREFS_NTSC, [] { expected.display_type = 1; }},
    {"8K", SET_PREFS_8K, [] { expected.top_of_memory = 0x8FFF; }},
    {"18K", SET_PREFS_18K, [] { expected.top_of_memory = 0xB7FF; }},
    {"24K", SET_PREFS_24K, [] { expected.top_of_memory = 0xCFFF; }},
    {"34K", SET_PREFS_34K, [] { expected.top_of_memory = 0xFFFF; }},
    {"4MB", SET_PREFS_4MB, [] { expected.top_of_memory = 0xFFFF; }},
    {"EFFECTS_ON", SET_PREFS_6847_EFFECTS_ON, [] { expected.snow = 1; }},
    {"EFFECTS_OFF", SET_PREFS_6847_EFFECTS_OFF, [] { expected.snow = 0; }},
    {"NORMAL", SET_PREFS_FRAMERATE_NORMAL, [] { expected.synchVZ = true; }},
    {"MAXIMUM", SET_PREFS_FRAMERATE_MAXIMUM, [] { expected.synchVZ = false; }},
    {"SOUND_ON", SET_PREFS_SOUND_ON, [] {}},
    {"SOUND_OFF", SET_PREFS_SOUND_OFF, [] {}},
    {"CASSETTE_AUDIO_ON", SET_PREFS_CASSETTE_AUDIO_ON, [] { expected.cassetteAudio = true; }},
    {"CASSETTE_AUDIO_OFF", SET_PREFS_CASSETTE_AUDIO_OFF, [] { expected.cassetteAudio = false; }},
    {"DISK_AUDIO_ON", SET_PREFS_DISK_AUDIO_ON, [] { expected.diskAudio = true; }},
    {"DISK_AUDIO_OFF", SET_PREFS_DISK_AUDIO_OFF, [] { expected.diskAudio = false; }},
    {"NONE", SET_PREFS_EXTENDED_GFX_NONE, [] { expected.gfx = 0; }},
    {"AUSTRALIAN", SET_PREFS_EXTENDED_GFX_AUS, [] { expected.gfx = 1; }},
    {"GERMAN", SET_PREFS_EXTENDED_GFX_GERMAN, [] { expected.gfx = 2; }},
    {"WRITE_TO_ROM_ENABLED", SET_PREFS_WRITE_TO_ROM_ENABLED, [] { expected.rom_writes = 1; }},
    {"WRITE_TO_ROM_DISABLED", SET_PREFS_WRITE_TO_ROM_DISABLED, [] { expected.rom_writes = 0; }},
    {"WRITE_TO_CARTRIDGE_ENABLED", SET_PREFS_WRITE_TO_CARTRIDGE_ENABLED, [] { expected.cartridge_writes = 1; }},
    {"WRITE_TO_CARTRIDGE_DISABLED", SET_PREFS_WRITE_TO_CARTRIDGE_DISABLED, [] { expected.cartridge_writes = 0; }},
    {"JOYSTICKS_ENABLED", SET_PREFS_JOYSTICKS_ENABLED, [] { expected.joystick = 1; }},
    {"JOYSTICKS_DISABLED", SET_PREFS_JOYSTICKS_DISABLED, [] { expected.joystick = 0; }},
    {"CURSOR_KEYS", SET_PREFS_JOYSTICKS_CURSOR_KEYS, [] { expected.joystick = 2; }},
};

// The joystick setting is the settings file's int32 at offset 24, as it
// always was: 0 off, 1 on, and now 2 for the cursor keys; the file keeps its
// 1068 bytes.
TEST_F(Settings, TheJoystickSettingIsItsOldField) {
    LoadPrefs();
    SET_PREFS_JOYSTICKS_CURSOR_KEYS();
    SavePrefs();
    std::string file = ReadFile("tulo.cfg");
    ASSERT_EQ(file.size(), 1068u);
    EXPECT_EQ(file.substr(24, 4), std::string("\x02\0\0\0", 4));
    prefs.joystick = 0;
    LoadPrefs();
    EXPECT_EQ(prefs.joystick, JOYSTICK_CURSOR_KEYS);
}

TEST_F(Settings, EachKeyChangesItsOneField) {
    for (const KeyCase &k : KEYS) {
        SCOPED_TRACE(k.key);
        // Through SetPrefs, and through the menu's setter.
        for (int viaSetter = 0; viaSetter < 2; viaSetter++) {
            prefs = Base();
            expected = Base();
            k.expect();
            if (viaSetter)
                k.setter();
            else
                SetPrefs(k.key);
            EXPECT_EQ(Image(prefs), Image(expected));
        }
    }
}

TEST_F(Settings, KeysMatchExactlyOrNotAtAll) {
    for (const char *key : {"pal", "PAL ", " PAL", "", "Vz200", "34k", "EFFECTS ON", "VZ200 (3.5795 MHZ)"}) {
        SCOPED_TRACE(std::string("\"") + key + "\"");
        prefs = Base();
        SetPrefs(key);
        EXPECT_EQ(Image(prefs), Image(Base()));
    }
}

TEST_F(Settings, AModelChosenInTheMenuWaitsForTheReset) {
    prefs = Base();
    strcpy(prefs.romFile, "none");
    prefs.vzmodel = 0;
    prefs.display_type = 0;
    InitVZ();
    SET_PREFS_VZ300();
    EXPECT_EQ(prefs.vzmodel, 1);
    EXPECT_EQ(prefs.cpu_speed, 3.5795f);
    EXPECT_EQ(REGS.IPeriod, 71590);
    EXPECT_EQ(display.total_lines, 312);
    InitVZ();
    EXPECT_EQ(prefs.cpu_speed, 3.5469f);
    EXPECT_EQ(REGS.IPeriod, 70938);
    EXPECT_EQ(display.total_lines, 310);
}

}  // namespace
