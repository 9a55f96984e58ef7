// test_tapeimage.cpp - what the player takes as a cassette image and what it
// refuses, with the reason the user reads.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/vz.h"
#include "support.h"

namespace {

// A RIFF WAVE file of the chunks given, each "id" + its body, padded to even.
std::string Riff(const std::vector<std::pair<std::string, std::string>> &chunks) {
    // The RIFF length counts the "WAVE" tag and everything after it, but not its own eight bytes.
    // A 16-byte format chunk and 400 bytes of data give 4 + 24 + 408 = 436, in a file of 444
    // bytes.
    std::string body = "WAVE";
    for (const auto &[id, bytes] : chunks) {
        const uint32_t len = (uint32_t)bytes.size();
        // The length written is the unpadded one, so a body of 7 bytes says 7 and takes up 8. The
        // bytes are copied as they lie in memory, which matches the little-endian format only on a
        // little-endian host.
        body += id + std::string((const char *)&len, 4) + bytes + (len & 1 ? std::string(1, '\0') : "");
    }
    const uint32_t len = (uint32_t)body.size();
    return "RIFF" + std::string((const char *)&len, 4) + body;
}

// Builds the 16-byte body of a format chunk, with block size and byte rate derived from the
// arguments: 2 channels of 16 bits at 44100 Hz give 4 and 176400. Nothing is checked, so
// impossible values go through; 4 bits on one channel round down to a block size of 0.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = (uint16_t)(channels * bits / 8);
    const uint32_t byteRate = rate * align;
    std::string f;
    f += std::string((const char *)&tag, 2) + std::string((const char *)&channels, 2);
    f += std::string((const char *)&rate, 4) + std::string((const char *)&byteRate, 4);
    f += std::string((const char *)&align, 2) + std::string((const char *)&bits, 2);
    return f;
}

class TapeImageTest : public ::testing::Test {
protected:
    void SetUp() override { FreshMachine(false); }
    // The second test ends with its tape still playing; it is stopped here, before dir is
    // destroyed.
    void TearDown() override { StopTape(); }
    ScratchDir dir;
};

}  // namespace

// Each bad file gets its reason, from PlayTape and from TapeProblem alike,
// and no tape plays.
TEST_F(TapeImageTest, BadFilesAreRefusedWithTheirReason) {
    const std::string sound(400, '\x90');
    std::string truncated = Riff({{"fmt ", Fmt(1, 1, 22050, 8)}, {"data", sound}});
    // Data is the last chunk, so the cut leaves 300 of its bytes while the header still says 400.
    truncated.resize(truncated.size() - 100);
    // 270 bytes: leader, sync, type, the name with its zero, then start 0x7AE9 and end 0x7B00, low
    // byte first. That range asks for 23 bytes and two more follow it, hence the 295 expected
    // below; ten bytes of filler reach only 280.
    const std::string cas = std::string(255, '\x80') + std::string(5, '\xFE') + "\xF0" + "NAME" + '\0' +
                            std::string("\xE9\x7A\x00\x7B", 4);
    struct Case {
        const char *what;
        std::string bytes;  // empty with dir set: a directory
        PlayTapeResult result;
        const char *reason;
        bool directory = false;
    } cases[] = {
        {"not RIFF", "hello, this is text and not a tape at all\n", TAPE_BAD_HEADER, "not a WAV, .cas or .cvz"},
        {"an empty file", "", TAPE_BAD_HEADER, "not a WAV, .cas or .cvz"},
        {"compressed (IMA ADPCM)", Riff({{"fmt ", Fmt(0x11, 1, 22050, 4)}, {"data", sound}}), TAPE_BAD_HEADER,
         "compressed WAV file (IMA ADPCM)"},
        {"compressed (MP3)", Riff({{"fmt ", Fmt(0x55, 1, 22050, 0)}, {"data", sound}}), TAPE_BAD_HEADER,
         "compressed WAV file (MP3)"},
        {"0 channels", Riff({{"fmt ", Fmt(1, 0, 22050, 8)}, {"data", sound}}), TAPE_BAD_HEADER, "0 channels"},
        {"16 channels", Riff({{"fmt ", Fmt(1, 16, 22050, 8)}, {"data", sound}}), TAPE_BAD_HEADER, "16 channels"},
        {"truncated data", truncated, TAPE_BAD_HEADER, "cut short: 300 of the 400 bytes"},
        {"a rate of 0", Riff({{"fmt ", Fmt(1, 1, 0, 8)}, {"data", sound}}), TAPE_BAD_HEADER, "sample rate of 0 Hz"},
        {"a rate of 4 GHz", Riff({{"fmt ", Fmt(1, 1, 0xFFFFFFFF, 8)}, {"data", sound}}), TAPE_BAD_HEADER,
         "sample rate of 4294967295 Hz"},
        {"a rate of 1000", Riff({{"fmt ", Fmt(1, 1, 1000, 8)}, {"data", sound}}), TAPE_BAD_HEADER,
         "sample rate of 1000 Hz"},
        {"no format chunk", Riff({{"data", sound}}), TAPE_BAD_HEADER, "without a format chunk"},
        {"no data chunk", Riff({{"fmt ", Fmt(1, 1, 22050, 8)}}), TAPE_BAD_HEADER, "without a data chunk"},
        {"a .cas cut short", cas + std::string(10, 'x'), TAPE_BAD_HEADER, "cut short: 280 of the 295 bytes"},
        {"a .cas whose name never ends", std::string(10, '\x80') + "\xFE\xF0" + std::string(40, 'A'),
         TAPE_BAD_HEADER, "without a name ending in 0"},
        {"missing", "", TAPE_CANNOT_OPEN, "cannot open it: No such file or directory"},
        {"a directory", "", TAPE_BAD_HEADER, "a directory", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The index makes each name unique. The extension is the same throughout, so only the
        // content can tell the formats apart.
        const std::string path = dir.file("t" + std::to_string(&c - cases) + ".img");
        if (c.directory) {
            // A missing file and an empty one both have no bytes in the table; the expected result
            // tells them apart, and the missing one is never created.
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (c.result != TAPE_CANNOT_OPEN) {
            WriteFile(path, c.bytes);
        }
        const char *problem = TapeProblem(path.c_str());
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(std::string(problem).find(c.reason), std::string::npos) << problem;
        MapTape(path.c_str());
        // A marker value: a refused tape must not touch the byte last played.
        g_tapeByte = 77;
        EXPECT_EQ(PlayTape(), c.result);
        EXPECT_STREQ(PlayTapeProblem(), problem);
        EXPECT_FALSE(g_tapeplaying);
        EXPECT_EQ(tape, nullptr);
        EXPECT_EQ(g_tapeByte, 77);
        if (!c.directory && c.result != TAPE_CANNOT_OPEN) {
            EXPECT_EQ(ReadFile(path), c.bytes);
        }
    }
}

// Good files: TapeProblem has nothing to say, and asking leaves a playing
// tape playing and a recording recording.
TEST_F(TapeImageTest, GoodFilesHaveNoProblemAndAskingChangesNothing) {
    WriteFile(dir.file("a.wav"), WavImage({1, 2, 3}));
    // The odd-sized LIST chunk comes first, so the reader must skip its pad byte too in order to
    // find the format chunk.
    WriteFile(dir.file("b.wav"), Riff({{"LIST", "INFOxyz"}, {"fmt ", Fmt(1, 2, 44100, 16)}, {"data", std::string(8, 'q')}}));
    // Start 0x7B00 and end 0x7B02 cover just "ab"; the explicit length 4 keeps the zero byte in
    // the string.
    WriteFile(dir.file("c.cas"), std::string(128, '\x80') + std::string(5, '\xFE') + "\xF1" + "X" + '\0' +
                                     std::string("\x00\x7B\x02\x7B", 4) + "ab" + "\xC5\x01");
    for (const char *f : {"a.wav", "b.wav", "c.cas"}) EXPECT_EQ(TapeProblem(dir.file(f).c_str()), nullptr) << f;
    MapTape(dir.file("a.wav").c_str());
    ASSERT_EQ(PlayTape(), TAPE_STARTED);
    TapeStep();
    EXPECT_EQ(TapeProblem(dir.file("b.wav").c_str()), nullptr);
    // A refusal must not disturb the running tape either.
    EXPECT_NE(TapeProblem(dir.file("missing.wav").c_str()), nullptr);
    EXPECT_TRUE(g_tapeplaying);
    TapeStep();
    // The second sample of 1, 2, 3: the questions between the two steps neither rewound the tape
    // nor moved it on.
    EXPECT_EQ(g_tapeByte, 2);
    // The missing file's reason went to the caller of TapeProblem only; the one kept for PlayTape
    // stays empty.
    EXPECT_STREQ(PlayTapeProblem(), "");
}
