// test_keyboard.cpp - the keyboard matrix read with its frame-sync and
// cassette bits, and the input ports.
#include <cstring>
#include <string>

#include "machine/vz.h"
#include "support.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        FreshMachine(false);
        memset(VZKBRD, 0xFF, sizeof VZKBRD);
    }
    void TearDown() override {
        if (prt) {
            fclose(prt);
            prt = nullptr;
        }
        vtech1_drive = -1;
        FreshMachine(false);
    }
};

TEST_F(Keyboard, TheAddressSelectsTheRows) {
    VZKBRD[2] = (uint8_t)~0x10;  // row 2, bit 4
    struct {
        uint16_t addr;
        uint8_t value;
    } cases[] = {
        {0x68FB, 0xEF},  // row 2 alone
        {0x68FE, 0xFF},  // row 0 alone
        {0x6800, 0xEF},  // every row
        {0x68FF, 0xFF},  // no row
        {0x6BFB, 0xEF},  // address bits 8-10 do not matter
        {0x6FFB, 0xEF},
        {0x6C00, 0xEF},
    };
    for (const auto &c : cases) EXPECT_EQ(RdZ80(c.addr), c.value) << std::hex << c.addr;
}

TEST_F(Keyboard, KeysOfSeveralSelectedRowsCombine) {
    VZKBRD[0] = (uint8_t)~0x02;
    VZKBRD[3] = (uint8_t)~0x04;
    EXPECT_EQ(readVZKbrd(0xF6), 0xF9);  // rows 0 and 3
    EXPECT_EQ(readVZKbrd(0xFE), 0xFD);
    EXPECT_EQ(readVZKbrd(0xF7), 0xFB);
    EXPECT_EQ(readVZKbrd(0xF9), 0xFF);  // rows 1 and 2
    // Every combination is the AND of its rows.
    for (int a = 0; a < 256; a++) {
        uint8_t v = 0xFF;
        for (int row = 0; row < 8; row++)
            if (!(a & (1 << row))) v &= VZKBRD[row];
        ASSERT_EQ(readVZKbrd(0x6800 + a), v) << a;
    }
}

// Every selection of every row, for a matrix with keys down in all rows and
// then after each single row changes, read back to back.
TEST_F(Keyboard, EverySelectionFollowsEveryRowChange) {
    auto expectAll = [](const char *when) {
        SCOPED_TRACE(when);
        for (int a = 0; a < 256; a++) {
            uint8_t v = 0xFF;
            for (int row = 0; row < 8; row++)
                if (!(a & (1 << row))) v &= VZKBRD[row];
            ASSERT_EQ(RdZ80(0x6800 | a) & 0x3F, v & 0x3F) << a;
        }
    };
    const uint8_t keys[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xFA, 0xE7};
    memcpy(VZKBRD, keys, sizeof keys);
    expectAll("all rows");
    for (int row = 0; row < 8; row++) {
        VZKBRD[row] = 0xFF;
        expectAll(("row " + std::to_string(row) + " released").c_str());
        VZKBRD[row] = (uint8_t)~(0x20 >> (row % 6));
        expectAll(("row " + std::to_string(row) + " pressed").c_str());
    }
}

TEST_F(Keyboard, AMatrixWrittenDirectlyIsSeenAtOnce) {
    EXPECT_EQ(readVZKbrd(0xFE), 0xFF);
    VZKBRD[0] = 0xFE;
    EXPECT_EQ(readVZKbrd(0xFE), 0xFE);
    VZKBRD[0] = 0xFF;
    EXPECT_EQ(readVZKbrd(0xFE), 0xFF);
}

TEST_F(Keyboard, BeforeTheFirstScanEveryKeyReadsDown) {
    memset(VZKBRD, 0, sizeof VZKBRD);
    EXPECT_EQ(RdZ80(0x68FE), 0x00);
    EXPECT_EQ(RdZ80(0x6800), 0x00);
    EXPECT_EQ(RdZ80(0x68FF), 0xFF);  // no row selected
}

TEST_F(Keyboard, BitSevenIsTheFrameSync) {
    // VZ200 in PAL: the picture ends with line 254; lines 255-311 read bit 7
    // low, from the line at which the frame interrupt comes.
    for (int line = 0; line < display.total_lines; line++) {
        SCANLINE = line;
        ASSERT_EQ(RdZ80(0x68FE), line >= 255 ? 0x7F : 0xFF) << line;
    }
    EXPECT_EQ(display.FS, 255);
    prefs.vzmodel = 1;
    prefs.display_type = 1;
    InitVZ();  // VZ300 NTSC: the picture ends with line 229
    SCANLINE = 229;
    EXPECT_EQ(RdZ80(0x68FE), 0xFF);
    SCANLINE = 230;
    EXPECT_EQ(RdZ80(0x68FE), 0x7F);
    SCANLINE = 261;
    EXPECT_EQ(RdZ80(0x68FE), 0x7F);
}

TEST_F(Keyboard, BitSixIsTheCassetteInput) {
    struct {
        uint8_t tapeByte, value;
    } cases[] = {{129, 0xBF}, {128, 0xFF}, {182, 0xBF}, {255, 0xBF}, {0, 0xFF}, {127, 0xFF}};
    for (const auto &c : cases) {
        g_tapeByte = c.tapeByte;
        EXPECT_EQ(RdZ80(0x68FE), c.value) << (int)c.tapeByte;
    }
    g_tapeByte = 200;
    SCANLINE = 300;
    VZKBRD[0] = 0xFE;
    EXPECT_EQ(RdZ80(0x68FE), 0x3E);  // all three together
    g_tapeByte = 0;
}

TEST_F(Keyboard, TheScanStartsFromAllKeysUp) {
    memset(VZKBRD, 0x00, sizeof VZKBRD);
    ScanKbrd();
    for (int row = 0; row < 8; row++) EXPECT_EQ(VZKBRD[row], 0xFF) << row;
    EXPECT_EQ(RdZ80(0x6800), 0xFF);
}

TEST_F(Keyboard, InputPorts) {
    struct {
        const char *what;
        uint16_t port;
        bool printer;
        int32_t joystick;
        uint8_t value;
    } cases[] = {
        {"printer status, no file", 0x05, false, 1, 0xFF},
        {"printer ready", 0x05, true, 1, 0xFE},
        {"printer ready, port 0", 0x00, true, 1, 0xFE},
        {"printer ready, port 15", 0x0F, true, 1, 0xFE},
        {"joystick enabled, idle", 0x25, false, 1, 0xFF},
        {"joystick disabled", 0x25, false, 0, 0xFF},
        {"nothing", 0x80, true, 1, 0xFF},
        {"nothing", 0x30, true, 1, 0xFF},
        {"nothing", 0xFF, false, 1, 0xFF},
        {"disk controller, no drive selected", 0x13, false, 1, 0xFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.port));
        if (c.printer && !prt) prt = tmpfile();
        if (!c.printer && prt) {
            fclose(prt);
            prt = nullptr;
        }
        prefs.joystick = c.joystick;
        EXPECT_EQ(InZ80(c.port), c.value);
    }
}

TEST_F(Keyboard, TheDiskControllersRegistersAreOnPorts16To31) {
    vtech1_drive = 0;
    vtech1_fdc_wrprot[0] = 0x80;
    EXPECT_EQ(InZ80(0x13), 0x80);  // write-protect register
    vtech1_fdc_wrprot[0] = 0x00;
    EXPECT_EQ(InZ80(0x13), 0x00);
    EXPECT_EQ(InZ80(0x10), vtech1_fdc_r(0));
    EXPECT_EQ(InZ80(0x1F), vtech1_fdc_r(15));
    prt = tmpfile();  // the printer's bit is only on ports 0-15
    EXPECT_EQ(InZ80(0x13), 0x00);
}

}  // namespace
