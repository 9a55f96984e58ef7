// test_host_palette.cpp - palette indices to the pixels the window shows.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"
#include "support.h"

namespace {

// The colours of the VZ's video chip as the window shows them, 0x00RRGGBB.
const uint32_t COLOURS[13] = {
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF,
    0xFF8000, 0x000000, 0x004000, 0xA0A0A0, 0x401000, 0xFFC418,
};
constexpr int PIXELS = SCREEN_W * SCREEN_SHOWN_ROWS;

}  // namespace

TEST(HostPalette, TableHoldsTheThirteenColoursWithAZeroTopByte) {
    for (int i = 0; i < 13; i++) EXPECT_EQ(palette[i], COLOURS[i]) << "index " << i;
}

TEST(HostPalette, EveryIndexBecomesItsColourOpaque) {
    // Each index in every position of a group of four, and on every row.
    std::vector<uint8_t> src(SCREEN_W * SCREEN_ROWS);
    for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)((i + i / 320) % 13);
    std::vector<uint32_t> dst(PIXELS);
    osd_ConvertBuffer(src.data(), dst.data());
    for (int i = 0; i < PIXELS; i++)
        ASSERT_EQ(dst[(size_t)i], 0xFF000000u | COLOURS[src[(size_t)i]]) << "pixel " << i;
}

TEST(HostPalette, OnlyTheFirst240RowsAreConverted) {
    // The last three border rows of the frame buffer never reach the window.
    std::vector<uint8_t> src(SCREEN_W * SCREEN_ROWS, 4);
    memset(src.data() + PIXELS, 3, SCREEN_W * (SCREEN_ROWS - SCREEN_SHOWN_ROWS));
    std::vector<uint32_t> dst(PIXELS + SCREEN_W, 0x12345678u);
    osd_ConvertBuffer(src.data(), dst.data());
    for (int i = 0; i < PIXELS; i++) ASSERT_EQ(dst[(size_t)i], 0xFFFFFFFFu) << i;
    for (int i = PIXELS; i < PIXELS + SCREEN_W; i++) ASSERT_EQ(dst[(size_t)i], 0x12345678u) << i;
}

TEST(HostPalette, ABlackAndAWhiteScreen) {
    std::vector<uint8_t> src(PIXELS, 8);
    std::vector<uint32_t> dst(PIXELS);
    osd_ConvertBuffer(src.data(), dst.data());
    for (uint32_t p : dst) ASSERT_EQ(p, 0xFF000000u);
    std::fill(src.begin(), src.end(), 4);
    osd_ConvertBuffer(src.data(), dst.data());
    for (uint32_t p : dst) ASSERT_EQ(p, 0xFFFFFFFFu);
}

TEST(HostPalette, AByteThatIsNoIndexShowsOpaqueBlack) {
    std::vector<uint8_t> src(PIXELS);
    for (int i = 0; i < PIXELS; i++) src[(size_t)i] = (uint8_t)(13 + i % 243);
    std::vector<uint32_t> dst(PIXELS, 1);
    osd_ConvertBuffer(src.data(), dst.data());
    for (uint32_t p : dst) ASSERT_EQ(p, 0xFF000000u);
}

TEST(HostScreen, WithoutAWindowTheScreenOperationsDoNothing) {
    std::vector<uint8_t> buf(SCREEN_W * SCREEN_ROWS, 4);
    // Never opened, as when the window could not be: presenting starts
    // nothing of the host library's video.
    osd_BlitBuffer(buf.data());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    osd_CleanUp();

    // Opened (SDL's dummy driver needs no display) and closed again: the
    // window and everything drawn with it are gone, and a late present, which
    // on the freed renderer would read freed memory, does nothing.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(osd_CreateScreen(), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    osd_BlitBuffer(buf.data());
    osd_CleanUp();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    osd_BlitBuffer(buf.data());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    osd_CleanUp();
}
