// test_memory.cpp - the memory map as the CPU sees it: ROM and cartridge
// protection, the top of memory, the module pages behind the video window,
// the German module's mode byte, the bank expansion, and the page maps
// through which the core reaches plain memory without a call.
#include <cstring>
#include <string>

#include "machine/vz.h"
#include "support.h"

namespace {

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override {
        FreshMachine(false);
        for (int a = 0; a < 65536; a++) VZMEM[a] = (uint8_t)(a ^ (a >> 8));
    }
    void TearDown() override { FreshMachine(false); }
};

TEST_F(MemoryMap, TheTopOfMemory) {
    for (int32_t top : {0x8FFF, 0xB7FF, 0xCFFF}) {
        SCOPED_TRACE(top);
        prefs.top_of_memory = top;
        const uint16_t t = (uint16_t)top;
        // The top itself is RAM.
        WrZ80(t, 0x11);
        EXPECT_EQ(VZMEM[t], 0x11);
        EXPECT_EQ(RdZ80(t), 0x11);
        // Above it nothing answers: reads 0xFF, writes are dropped.
        const uint8_t kept = VZMEM[t + 1];
        WrZ80(t + 1, 0x22);
        EXPECT_EQ(VZMEM[t + 1], kept);
        EXPECT_EQ(RdZ80(t + 1), 0xFF);
        EXPECT_EQ(RdZ80(0xFFFF), 0xFF);
    }
    prefs.top_of_memory = 0xFFFF;
    WrZ80(0xFFFF, 0x33);
    EXPECT_EQ(RdZ80(0xFFFF), 0x33);
}

TEST_F(MemoryMap, ATopBelowTheRamCutsEverythingAboveIt) {
    // A settings file from elsewhere: the top overrides every other row.
    prefs.top_of_memory = 0x3FFF;
    EXPECT_EQ(RdZ80(0x3FFF), VZMEM[0x3FFF]);
    for (uint16_t a : {0x4000, 0x6800, 0x7000, 0x7800, 0x9000})
        EXPECT_EQ(RdZ80(a), 0xFF) << std::hex << a;
    prefs.top_of_memory = -1;
    EXPECT_EQ(RdZ80(0x0000), 0xFF);
}

TEST_F(MemoryMap, WriteProtection) {
    struct {
        uint16_t addr;
        int32_t romWrites, cartWrites;
        bool stored;
    } cases[] = {
        {0x1234, 0, 0, false}, {0x1234, 1, 0, true},  {0x1234, 2, 1, false}, {0x0000, 1, 0, true},
        {0x3FFF, 0, 1, false}, {0x4000, 0, 0, false}, {0x4000, 0, 1, true},  {0x67FF, 1, 0, false},
        {0x67FF, 0, 1, true},  {0x5000, 0, -1, false}, {0x7800, 0, 0, true},  {0x9000, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + " rom " + std::to_string(c.romWrites) + " cart " +
                     std::to_string(c.cartWrites));
        prefs.rom_writes = c.romWrites;
        prefs.cartridge_writes = c.cartWrites;
        const uint8_t old = VZMEM[c.addr], v = (uint8_t)(old ^ 0xFF);
        WrZ80(c.addr, v);
        EXPECT_EQ(VZMEM[c.addr], c.stored ? v : old);
        EXPECT_EQ(RdZ80(c.addr), c.stored ? v : old);
    }
}

TEST_F(MemoryMap, TheLatchRangeStoresButReadsTheKeyboard) {
    memset(VZKBRD, 0xFF, sizeof VZKBRD);
    WrZ80(0x6800, 0x00);
    EXPECT_EQ(VZMEM[0x6800], 0x00);
    EXPECT_EQ(RdZ80(0x6800), 0xFF);
    WrZ80(0x6FFF, 0x18);
    EXPECT_EQ(VZMEM[0x6FFF], 0x18);
    EXPECT_EQ(VZ_LATCH, 0x18);
}

TEST_F(MemoryMap, VideoRamWithoutAModule) {
    prefs.gfx = GFX_NONE;
    memset(GXMEM, 0xAB, sizeof GXMEM);
    RENDER = 0;
    WrZ80(0x7123, 0x55);
    EXPECT_EQ(RENDER, 2);
    EXPECT_EQ(VZMEM[0x7123], 0x55);
    EXPECT_EQ(RdZ80(0x7123), 0x55);
    for (int i = 0; i < 8192; i++) ASSERT_EQ(GXMEM[i], 0xAB) << i;
}

TEST_F(MemoryMap, VideoRamThroughAModulePage) {
    for (int32_t gfx : {1, 2}) {
        SCOPED_TRACE(gfx);
        prefs.gfx = gfx;
        memset(GXMEM, 0, sizeof GXMEM);
        GFX_MOD_LATCH = 0x0A;  // page 2 (and some mode bits, which do not matter here)
        RENDER = 0;
        WrZ80(0x7000, 0x55);
        WrZ80(0x77FF, 0x66);
        EXPECT_EQ(RENDER, 2);
        EXPECT_EQ(GXMEM[4096], 0x55);
        EXPECT_EQ(GXMEM[4096 + 2047], 0x66);
        EXPECT_EQ(VIDEO_RAM[0], 0x55);  // the video RAM always holds the last byte written
        EXPECT_EQ(RdZ80(0x7000), 0x55);
        GFX_MOD_LATCH = 0x08;  // page 0
        GXMEM[0] = 0x12;
        EXPECT_EQ(RdZ80(0x7000), 0x12);  // reads come from the page alone
        GFX_MOD_LATCH = 0x03;
        GXMEM[3 * 2048 + 5] = 0x34;
        EXPECT_EQ(RdZ80(0x7005), 0x34);
    }
}

TEST_F(MemoryMap, TheGermanModulesModeByte) {
    struct {
        int32_t gfx;
        uint16_t addr;
        uint8_t v, before, after;
        bool render;
    } cases[] = {
        {2, 0x783B, 0x08, 0x08, 0x1C, true},
        {2, 0x783B, 0xFF, 0x01, 0x1D, true},
        {2, 0x783B, 0x00, 0x1C, 0x1C, false},  // clearing it changes nothing
        {2, 0x783B, 0xF7, 0x08, 0x08, false},
        {2, 0x783A, 0x08, 0x08, 0x08, false},
        {2, 0x783C, 0x08, 0x08, 0x08, false},
        {1, 0x783B, 0x08, 0x08, 0x08, false},
        {0, 0x783B, 0x08, 0x08, 0x08, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.gfx) + " " + std::to_string(c.addr) + " " + std::to_string(c.v));
        prefs.gfx = c.gfx;
        GFX_MOD_LATCH = c.before;
        RENDER = 0;
        WrZ80(c.addr, c.v);
        EXPECT_EQ(GFX_MOD_LATCH, c.after);
        EXPECT_EQ(RENDER, c.render ? 2 : 0);
        EXPECT_EQ(VZMEM[c.addr], c.v);  // stored as RAM all the same
    }
    // A reset puts the latch back.
    InitVZ();
    EXPECT_EQ(GFX_MOD_LATCH, 8);
}

TEST_F(MemoryMap, BankSwitching) {
    prefs.top_of_memory = 0xFFFF;
    const uint8_t original = VZMEM[0xC000];
    OutZ80(0x70, 5);
    EXPECT_EQ(current_page, 5);
    EXPECT_EQ(RdZ80(0xC000), 0);  // a page never used is zero
    WrZ80(0xC000, 0x99);
    WrZ80(0xFFFF, 0x98);
    OutZ80(0x7F, 1);  // every port of the sixteen acts alike
    EXPECT_EQ(RdZ80(0xC000), original);
    OutZ80(0x75, 5);
    EXPECT_EQ(RdZ80(0xC000), 0x99);
    EXPECT_EQ(RdZ80(0xFFFF), 0x98);
    EXPECT_EQ(BKMEM[5 * 16384], 0x99);  // saved when page 5 was left
    // Selecting the page that is in the window keeps its contents.
    WrZ80(0xC001, 0x77);
    OutZ80(0x70, 5);
    EXPECT_EQ(RdZ80(0xC001), 0x77);
    EXPECT_EQ(BKMEM[5 * 16384 + 1], 0x77);
    // Page 0 does not exist: it selects page 1.
    OutZ80(0x70, 0);
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(RdZ80(0xC000), original);
    // The highest page is the last 16 KiB of the store.
    OutZ80(0x70, 255);
    WrZ80(0xFFFF, 0x42);
    OutZ80(0x70, 1);
    EXPECT_EQ(BKMEM[4194303], 0x42);
    // A reset keeps the page in the window.
    OutZ80(0x70, 255);
    InitVZ();
    EXPECT_EQ(current_page, 255);
    EXPECT_EQ(RdZ80(0xFFFF), 0x42);
    OutZ80(0x70, 1);
}

TEST_F(MemoryMap, BankPortsAnswerOnlyWithTheFull34K) {
    for (int32_t top : {0xCFFF, 0x8FFF, 0xFFFE}) {
        SCOPED_TRACE(top);
        prefs.top_of_memory = top;
        const uint8_t before = VZMEM[0xC000];
        OutZ80(0x70, 9);
        EXPECT_EQ(current_page, 1);
        EXPECT_EQ(VZMEM[0xC000], before);
    }
}

// Every page the core reads or writes directly must read as RdZ80 reads it
// and take a write as WrZ80 takes it (the byte stored, nothing else
// changed), in every layout the settings give; the rest stays with them.
TEST_F(MemoryMap, ThePageMapsShowWhatTheDecoderShows) {
    int mappedReads = 0, mappedWrites = 0;
    for (int32_t top : {0x8FFF, 0xB7FF, 0xCFFF, 0xFFFF})
        for (int32_t gfx : {GFX_NONE, GFX_AUSTRALIAN, GFX_GERMAN})
            for (int32_t romWrites : {0, 1})
                for (int32_t cartridgeWrites : {0, 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << std::hex << "top " << top << " module " << gfx << " rom " << romWrites
                                 << " cartridge " << cartridgeWrites);
                    prefs.top_of_memory = top;
                    prefs.gfx = gfx;
                    prefs.rom_writes = romWrites;
                    prefs.cartridge_writes = cartridgeWrites;
                    MapMemory();
                    for (int page = 0; page < 256; page++) {
                        for (const uint16_t a : {uint16_t(page << 8), uint16_t((page << 8) | 0x3B),
                                                 uint16_t((page << 8) | 0xFF)}) {
                            if (Z80ReadPlain[page]) {
                                ASSERT_EQ(Z80Memory[a], RdZ80(a)) << std::hex << a;
                                mappedReads++;
                            }
                            if (Z80WritePlain[page]) {
                                static uint8_t before[65536], gxBefore[sizeof GXMEM];
                                memcpy(before, VZMEM, sizeof before);
                                memcpy(gxBefore, GXMEM, sizeof gxBefore);
                                const uint8_t latch = VZ_LATCH, modLatch = GFX_MOD_LATCH;
                                RENDER = 0;
                                const uint8_t v = uint8_t(~VZMEM[a]);
                                WrZ80(a, v);
                                ASSERT_EQ(Z80Memory[a], v) << std::hex << a;
                                before[a] = v;
                                ASSERT_EQ(memcmp(before, VZMEM, sizeof before), 0) << std::hex << a;
                                ASSERT_EQ(memcmp(gxBefore, GXMEM, sizeof gxBefore), 0) << std::hex << a;
                                ASSERT_EQ(RENDER, 0) << std::hex << a;
                                ASSERT_EQ(VZ_LATCH, latch);
                                ASSERT_EQ(GFX_MOD_LATCH, modLatch);
                                mappedWrites++;
                            }
                        }
                    }
                }
    EXPECT_GT(mappedReads, 48 * 3 * 100);  // most of memory is plain in every layout
    EXPECT_GT(mappedWrites, 48 * 3 * 30);
}

// The settings change between frames (the menu, a state's load): the next
// frame runs with maps made for them.
TEST_F(MemoryMap, AFrameMapsTheMemoryForTheSettingsItFinds) {
    prefs.gfx = GFX_NONE;
    MapMemory();
    ASSERT_TRUE(Z80ReadPlain[0x70]);
    ASSERT_TRUE(Z80ReadPlain[0xC0]);
    prefs.gfx = GFX_AUSTRALIAN;
    prefs.top_of_memory = 0x8FFF;
    DoFrame();
    EXPECT_FALSE(Z80ReadPlain[0x70]) << "video reads go to the module's page";
    EXPECT_FALSE(Z80ReadPlain[0xC0]) << "nothing above the top";
    EXPECT_FALSE(Z80WritePlain[0xC0]);
    EXPECT_TRUE(Z80ReadPlain[0x8F]);
    EXPECT_EQ(Z80Memory, RAM);
}

}  // namespace
