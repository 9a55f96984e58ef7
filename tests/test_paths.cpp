// test_paths.cpp - where the programs find their files: the ROM images as
// named, in the current directory, in the user's data directory and in the
// installed one; the settings in ./tulo.cfg or in the user's configuration
// directory. Run as processes with HOME and the XDG variables of the test's own.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "machine/vz.h"
#include "support.h"

namespace {

const char ROM[] = "roms/vzrom.v20";

// Runs tulo-headless in the current directory with the environment settings
// before it; true when BASIC came up (READY on the screen).
bool BootsToReady(const std::string &env, const std::string &args = "") {
    std::string out;
    int status = RunCommand(env + " " + TULO_HEADLESS + " --no-dos --frames 60 --screen-text " + args + " 2>/dev/null",
                            &out);
    return status == 0 && out.find("READY") != std::string::npos;
}

std::string Settings(const std::string &romFile, int32_t topOfMemory) {
    Fprefs p{};
    p.top_of_memory = topOfMemory;
    snprintf(p.romFile, sizeof p.romFile, "%s", romFile.c_str());
    return std::string((const char *)&p, sizeof p);
}

void Put(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
}

// The byte at 0xA000 after a short run: 0xFF with 8K of memory, 0 with more.
int ByteAtA000(const std::string &env, const std::string &args = "") {
    if (RunCommand(env + " " + TULO_HEADLESS + " --no-dos --frames 5 --dump 0xA000:1:a.bin " + args + " 2>/dev/null") != 0)
        return -1;
    std::string b = ReadFile("a.bin");
    return b.size() == 1 ? (uint8_t)b[0] : -1;
}

}  // namespace

TEST(Paths, RomImagesAreFoundInTheirPlacesInOrder) {
    REQUIRE_SHARED(ROM);
    const std::string rom = ReadFile(SharedFile(ROM));
    const std::string blank(16384, '\0');  // a ROM that never comes to READY
    ScratchDir dir;
    const std::string home = dir.path() + "-xdg/home";

    // Nowhere: the run ends at once.
    EXPECT_FALSE(BootsToReady(""));
    // In the data directory only, from a current directory without it.
    Put(dir.dataHome() + "/tulo/vzrom.v20", rom);
    EXPECT_TRUE(BootsToReady(""));
    // A relative XDG_DATA_HOME is not taken; the default under HOME is.
    EXPECT_FALSE(BootsToReady("XDG_DATA_HOME=data HOME=" + home));
    Put(home + "/.local/share/tulo/vzrom.v20", rom);
    EXPECT_TRUE(BootsToReady("XDG_DATA_HOME=data HOME=" + home));
    EXPECT_TRUE(BootsToReady("env -u XDG_DATA_HOME HOME=" + home));
    // The current directory comes before the data directory.
    WriteFile("vzrom.v20", blank);
    EXPECT_FALSE(BootsToReady(""));
    // The name the settings give comes first; a name that is not there is
    // looked for by its file name in the places after it.
    WriteFile("tulo.cfg", Settings(SharedFile(ROM), 0xFFFF));
    EXPECT_TRUE(BootsToReady(""));
    std::remove("vzrom.v20");
    WriteFile("tulo.cfg", Settings("/no/such/dir/vzrom.v20", 0xFFFF));
    EXPECT_TRUE(BootsToReady(""));
}

TEST(Paths, TheInstalledDataDirectoryBesideTheProgram) {
    REQUIRE_SHARED(ROM);
    ScratchDir dir;
    // <prefix>/bin/tulo-headless finds <prefix>/share/tulo/vzrom.v20.
    const std::string prefix = dir.path() + "-xdg/prefix";
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::copy_file(TULO_HEADLESS, prefix + "/bin/tulo-headless");
    std::string out;
    const std::string run = prefix + "/bin/tulo-headless --no-dos --frames 60 --screen-text 2>&1";
    EXPECT_EQ(RunCommand(run, &out), 1);
    EXPECT_NE(out.find(prefix + "/share/tulo/vzrom.v20"), std::string::npos) << "the place is named: " << out;
    Put(prefix + "/share/tulo/vzrom.v20", ReadFile(SharedFile(ROM)));
    EXPECT_EQ(RunCommand(run, &out), 0);
    EXPECT_NE(out.find("READY"), std::string::npos) << out;
}

TEST(Paths, SettingsLiveInTheCurrentDirectoryOrTheConfigurationDirectory) {
    REQUIRE_SHARED(ROM);
    ScratchDir dir;
    const std::string mine = dir.configHome() + "/tulo/tulo.cfg";
    // A first start creates the settings in the configuration directory, with
    // the defaults (34K), never in the current directory.
    EXPECT_EQ(ByteAtA000("", "--rom " + SharedFile(ROM)), 0);
    EXPECT_EQ(ReadFile(mine).size(), 1068u);
    EXPECT_FALSE(FileExists("tulo.cfg"));
    // That file is the one read: 8K from it.
    WriteFile(mine, Settings(SharedFile(ROM), 0x8FFF));
    EXPECT_EQ(ByteAtA000(""), 0xFF);
    EXPECT_FALSE(FileExists("tulo.cfg"));
    // A ./tulo.cfg wins, and the other is left alone.
    WriteFile("tulo.cfg", Settings(SharedFile(ROM), 0xFFFF));
    EXPECT_EQ(ByteAtA000(""), 0);
    EXPECT_EQ(ReadFile(mine), Settings(SharedFile(ROM), 0x8FFF));
    std::remove("tulo.cfg");
    // Without XDG_CONFIG_HOME: $HOME/.config/tulo/tulo.cfg.
    const std::string home = dir.path() + "-xdg/home";
    EXPECT_EQ(ByteAtA000("env -u XDG_CONFIG_HOME HOME=" + home, "--rom " + SharedFile(ROM) + " --memory 8k"), 0xFF);
    EXPECT_EQ(ReadFile(home + "/.config/tulo/tulo.cfg").size(), 1068u);
    EXPECT_EQ((uint8_t)ReadFile(home + "/.config/tulo/tulo.cfg")[37], 0xFF) << "the override is not saved";
    EXPECT_FALSE(FileExists("tulo.cfg"));
}
