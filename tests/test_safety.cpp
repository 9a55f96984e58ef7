// test_safety.cpp - nothing the user made is lost when tulo ends: the bytes
// printed, the program saved on a disk and a recording still running are all
// in their files after "QUIT", after the window's close button and after a
// SIGTERM. The real program in an Xvfb of the test's own, driven with xdotool.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/vz.h"
#include "support.h"
#include "support_x11.h"

extern char **environ;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// tulo as a child with the test's environment and a few additions, in a
// directory of its own; killed if it is still running when the test ends.
class Tulo {
   public:
    Tulo(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &cwd) {
        std::vector<std::string> argv = {TULO_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envs;
        for (char **e = environ; *e; e++) envs.emplace_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            int out = open("tulo.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char *> a, e;
            for (std::string &s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            for (std::string &s : envs) e.push_back(s.data());
            e.push_back(nullptr);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
    }
    ~Tulo() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status within ms milliseconds; -1 if still running or killed.
    int Wait(int ms) {
        for (int waited = 0; !done_ && waited <= ms; waited += 20) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
            else Pause(20);
        }
        if (!done_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

   private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

enum class Ending { Quit, CloseButton, Sigterm, SigtermInTheMenu };

class Safety : public ::testing::TestWithParam<Ending> {
   protected:
    void SetUp() override {
        for (const char *p : {"Xvfb", "xdotool", "import"})
            if (!HaveProgram(p)) GTEST_SKIP() << p << " is not installed: these tests run tulo in a real window";
        REQUIRE_SHARED("roms/vzrom.v20");
        REQUIRE_SHARED("roms/vzdos.rom");
        REQUIRE_SHARED("software/disks/ext12.dsk");
        if (!FileExists(TULO_EXE)) GTEST_SKIP() << "tulo is not built: " << TULO_EXE;
        dir_ = std::make_unique<ScratchDir>();
        WriteFile("vzrom.v20", ReadFile(SharedFile("roms/vzrom.v20")));
        WriteFile("vzdos.rom", ReadFile(SharedFile("roms/vzdos.rom")));
        disk_ = ReadFile(SharedFile("software/disks/ext12.dsk"));
        WriteFile("disk.dsk", disk_);
        WriteFile("lp.txt", "");  // the selector offers only what exists
        x_ = std::make_unique<XServer>();
        if (!x_->ok()) GTEST_SKIP() << "no X server: " << x_->why();
    }
    void TearDown() override {
        tulo_.reset();
        x_.reset();
        dir_.reset();
    }

    void Start() {
        tulo_ = std::make_unique<Tulo>(std::vector<std::string>{"-d", "disk.dsk", "-c", "tape.wav"},
                                       std::vector<std::string>{"DISPLAY=" + x_->display(), "SDL_VIDEODRIVER=x11",
                                                                "SDL_AUDIODRIVER=dummy"},
                                       dir_->path());
        ASSERT_GT(tulo_->pid(), 0);
        window_ = WaitForWindow(*x_, "TULO", 15000);
        ASSERT_NE(window_, 0u) << "no window titled TULO; tulo said: " << Said();
        // Keys go to the window under the pointer: there is no window manager.
        x_->Run("xdotool mousemove --window " + std::to_string(window_) + " 100 100");
    }
    std::string Said() const { return ReadFile(dir_->file("tulo.out")); }

    std::vector<uint8_t> Picture() {
        Shot shot;
        WindowGeometry g;
        if (!TakeShot(*x_, &shot) || !GetWindowGeometry(*x_, window_, &g)) return {};
        return PictureFromShot(shot, g);
    }
    // The VZ's 32 x 16 text screen, or the menu's 40 x 20 grid.
    std::vector<std::string> VzRows() {
        std::vector<uint8_t> pic = Picture();
        if (pic.empty()) return {};
        return ReadCells(pic, 32, 25, 32, 16, pic[25 * SCREEN_W + 32]);
    }
    std::vector<std::string> MenuRows() {
        std::vector<uint8_t> pic = Picture();
        if (pic.empty()) return {};
        return ReadCells(pic, 0, 0, 40, 20, 9);
    }
    static bool Starts(const std::vector<std::string> &rows, int r, const std::string &text) {
        return r >= 0 && r < (int)rows.size() && rows[(size_t)r].compare(0, text.size(), text) == 0;
    }
    static int Find(const std::vector<std::string> &rows, const std::string &text, int from = 0) {
        for (int r = from; r < (int)rows.size(); r++)
            if (Starts(rows, r, text)) return r;
        return -1;
    }
    // Polls every 200 ms until cond holds, for up to ms milliseconds.
    bool WaitFor(const std::function<bool()> &cond, int ms) {
        for (int waited = 0; waited <= ms; waited += 200) {
            if (cond()) return true;
            Pause(200);
        }
        return false;
    }
    std::string Shown(bool menu) {
        std::string s;
        for (const std::string &r : menu ? MenuRows() : VzRows()) s += "|" + r + "|\n";
        return s;
    }

    // One key held long enough for a frame's keyboard scan and the ROM's
    // debounce, with SHIFT around it when asked.
    void Key(const std::string &key, bool shift = false) {
        std::string cmd = "xdotool";
        if (shift) cmd += " keydown Shift_L";
        cmd += " keydown " + key + " sleep 0.1 keyup " + key;
        if (shift) cmd += " keyup Shift_L";
        cmd += " sleep 0.1";
        x_->Run(cmd);
    }
    // Lower-case letters, digits, blanks, '"' and Return.
    void Type(const std::string &text) {
        for (char c : text) {
            if (c == '\n') Key("Return");
            else if (c == ' ') Key("space");
            else if (c == '"') Key("2", true);
            else Key(std::string(1, c));
        }
    }
    // Types a line and waits until it shows, and for a command the READY
    // below it.
    bool Enter(const std::string &line, bool command, int ms) {
        Type(line + "\n");
        std::string upper;
        for (char c : line) upper += (char)toupper((unsigned char)c);
        return WaitFor(
            [&] {
                std::vector<std::string> rows = VzRows();
                int at = -1;
                for (int r = (int)rows.size() - 1; r >= 0 && at < 0; r--)
                    if (Starts(rows, r, upper)) at = r;
                return at >= 0 && (!command || Find(rows, "READY", at + 1) > at);
            },
            ms);
    }

    std::unique_ptr<ScratchDir> dir_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<Tulo> tulo_;
    std::string disk_;
    unsigned long window_ = 0;
};

TEST_P(Safety, PrintedSavedAndRecordedBytesReachTheirFiles) {
    Start();
    ASSERT_TRUE(WaitFor([&] { return Find(VzRows(), "READY") >= 0; }, 20000))
        << "DOS BASIC did not come up:\n" << Shown(false) << Said();

    // F2 starts a recording, which nothing stops before the end.
    Key("F2");
    ASSERT_TRUE(WaitFor([&] { return FileExists("tape.wav"); }, 5000));

    // FILE, PRINTER, and the fourth entry of the list: lp.txt.
    Key("Tab");
    ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 3, "             FILE"); }, 5000)) << Shown(true);
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 3, "             LOAD VZ"); }, 5000)) << Shown(true);
    for (int i = 0; i < 3; i++) Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 0, "                MAP PRINTER"); }, 5000))
        << Shown(true);
    ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 6, "LP.TXT"); }, 5000)) << Shown(true);
    for (int i = 0; i < 3; i++) Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return Find(VzRows(), "READY") >= 0; }, 5000)) << Shown(false);

    ASSERT_TRUE(Enter("lprint 8642", true, 10000)) << Shown(false);
    ASSERT_TRUE(Enter("10 rem zqxjk", false, 10000)) << Shown(false);
    ASSERT_TRUE(Enter("save \"zq\"", true, 20000)) << Shown(false);

    switch (GetParam()) {
    case Ending::Quit:
        Key("Tab");
        ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 8, "             QUIT"); }, 5000)) << Shown(true);
        for (int i = 0; i < 5; i++) Key("Down");
        Key("Return");
        break;
    case Ending::CloseButton:
        ASSERT_TRUE(SendDeleteWindow(*x_, window_));
        break;
    case Ending::Sigterm:
        ASSERT_EQ(kill(tulo_->pid(), SIGTERM), 0);
        break;
    case Ending::SigtermInTheMenu:  // the machine stands still, the signal is still heard
        Key("Tab");
        ASSERT_TRUE(WaitFor([&] { return Starts(MenuRows(), 3, "             FILE"); }, 5000)) << Shown(true);
        ASSERT_EQ(kill(tulo_->pid(), SIGTERM), 0);
        break;
    }
    ASSERT_EQ(tulo_->Wait(20000), 0) << "tulo said: " << Said();

    const std::string printed = ReadFile("lp.txt");
    EXPECT_NE(printed.find(" 8642 "), std::string::npos) << "the printer file holds '" << printed << "'";
    const std::string disk = ReadFile("disk.dsk");
    EXPECT_EQ(disk.size(), disk_.size());
    EXPECT_NE(disk.find("ZQXJK"), std::string::npos) << "the saved program is not in the image";
    EXPECT_EQ(disk_.find("ZQXJK"), std::string::npos);
    const std::string wav = ReadFile("tape.wav");
    ASSERT_GE(wav.size(), sizeof(HEADER));
    HEADER h;
    memcpy(&h, wav.data(), sizeof h);
    EXPECT_EQ(h.data_len, wav.size() - sizeof h) << "the recording's header was not finished";
    EXPECT_EQ(h.fileLength, wav.size() - 8);
}

const char *EndingName(Ending e) {
    switch (e) {
    case Ending::Quit:
        return "Quit";
    case Ending::CloseButton:
        return "CloseButton";
    case Ending::Sigterm:
        return "Sigterm";
    case Ending::SigtermInTheMenu:
        return "SigtermInTheMenu";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Endings, Safety,
                         ::testing::Values(Ending::Quit, Ending::CloseButton, Ending::Sigterm, Ending::SigtermInTheMenu),
                         [](const ::testing::TestParamInfo<Ending> &i) { return std::string(EndingName(i.param)); });

// ---------------------------------------------------------------- a recording the run's end stops

// What the runner answers and the WAV file's header, after a run that started
// a recording with F2 and ended without F3.
struct Recorded {
    int status;
    std::string screen, wav;
};

Recorded RecordUntilTheEnd(const std::string &typing, int frames) {
    Recorded r;
    r.status = RunCommand(std::string(TULO_HEADLESS) + " --rom " + SharedFile("roms/vzrom.v20") +
                              " --no-dos -c rec.wav --type '10 PRINT \"KEPT\"\\n' --press F2@200 --type-at 210" +
                              " --type '" + typing + "' --frames " + std::to_string(frames) + " --screen-text",
                          &r.screen);
    r.wav = ReadFile("rec.wav");
    return r;
}

void ExpectLengthsOfWhatFollows(const std::string &wav) {
    ASSERT_GE(wav.size(), sizeof(HEADER));
    HEADER h;
    memcpy(&h, wav.data(), sizeof h);
    EXPECT_EQ(std::string(h.format, 4), "RIFF");
    EXPECT_EQ(h.fileLength, wav.size() - 8);
    EXPECT_EQ(h.data_len, wav.size() - sizeof h);
}

TEST(SafetyRecording, ARecordingTheRunEndsIsCompleteAndLoadsBack) {
    REQUIRE_SHARED("roms/vzrom.v20");
    if (!FileExists(TULO_HEADLESS)) GTEST_SKIP() << "tulo-headless not built: " << TULO_HEADLESS;
    ScratchDir dir;
    // The run ends in the middle of the CSAVE: what was recorded so far is a
    // whole file.
    Recorded cut = RecordUntilTheEnd("CSAVE \"K\"\\n", 40);
    ASSERT_EQ(cut.status, 0) << cut.screen;
    ExpectLengthsOfWhatFollows(cut.wav);
    EXPECT_GT(cut.wav.size(), sizeof(HEADER) + 1000) << "nothing was recorded";

    // The run ends after the CSAVE: the recording loads back with CLOAD.
    Recorded whole = RecordUntilTheEnd("CSAVE \"K\"\\n", 600);
    ASSERT_EQ(whole.status, 0) << whole.screen;
    ExpectLengthsOfWhatFollows(whole.wav);
    EXPECT_GT(whole.wav.size(), cut.wav.size());
    std::string out;
    ASSERT_EQ(RunCommand(std::string(TULO_HEADLESS) + " --rom " + SharedFile("roms/vzrom.v20") +
                             " --no-dos -c rec.wav --type 'CLOAD\\n' --press F1@200 --type-at 600" +
                             " --type 'RUN\\n' --frames 50 --screen-text",
                         &out),
              0);
    EXPECT_NE(out.find("loading  T: K"), std::string::npos) << out;
    EXPECT_NE(out.find("RUN                             \nKEPT"), std::string::npos) << out;
    EXPECT_EQ(ReadFile("rec.wav"), whole.wav) << "playing changed the recording";
}

}  // namespace
