// support_video.cpp - helpers for the renderer's tests.
#include "support_video.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/osdepend.h"
#include "machine/vz.h"

void SetVideoTiming(int model, int standard) {
    const int dummy = (standard == 0 ? 24 : 0) + (model == 0 ? 1 : 0);
    display.lines_blanking = 13;
    display.lines_dummy_top = dummy;
    display.lines_top_border = 25;
    display.lines_display = 192;
    display.lines_bottom_border = 26;
    display.lines_dummy_bottom = dummy;
    display.lines_retrace = 6;
    display.total_lines = 13 + dummy + 25 + 192 + 26 + dummy + 6;
    display.OFF = 13 + dummy + 25 + 192;
    display.FS = display.OFF;
}

void FreshVideo() {
    SetVideoTiming(0, 0);
    memset(&prefs, 0, sizeof prefs);
    memset(VIDEO_RAM, 0, 0x800);
    memset(GXMEM, 0, sizeof GXMEM);
    memset(&REGS, 0, sizeof REGS);
    REGS.IPeriod = 71590;
    REGS.ICount = REGS.IPeriod;
    VZ_LATCH = 0;
    GFX_MOD_LATCH = 8;
    SCANLINE = 0;
    ForgetVideoLatchChanges();
    WipePicture();
}

void WipePicture() {
    memset(VZ_Display_Buffer, UNTOUCHED, sizeof VZ_Display_Buffer);
    ForgetDrawnRows();
}

void DrawLines(int first, int last) {
    for (SCANLINE = first; SCANLINE <= last; SCANLINE++) DrawScanLine();
}

void DrawWholeFrame() {
    DrawLines(0, display.total_lines - 1);
    SCANLINE = 0;
}

int RowScanline(int r) { return display.lines_blanking + display.lines_dummy_top + r; }
int PictureScanline(int p) { return RowScanline(display.lines_top_border + p); }

uint8_t Px(int row, int col) { return VZ_Display_Buffer[row * 320 + col]; }


void ReferenceTextRow(int y, uint8_t latch, uint8_t out[320]) {
    for (int c = 0; c < 320; c++) out[c] = 8;
    ReferenceTextCells(y, (latch & 0x10) ? 12 : 0, (latch & 0x10) ? 11 : 9, out);
}

void ReferenceTextCells(int y, int fg, int bg, uint8_t out[320]) {
    const int line = y - display.lines_top_border;
    for (int x = 0; x < 32; x++) {
        const uint8_t ch = ShownVideoMemory()[(line / 12) * 32 + x];
        int glyph, lit, unlit;
        if (ch < 0x40) {
            glyph = ch, lit = fg, unlit = bg;
        } else if (ch < 0x80) {
            glyph = ch - 0x40, lit = bg, unlit = fg;
        } else {
            glyph = 64 + (ch & 0x0F), lit = (ch >> 4) & 7, unlit = 8;  // unlit quarters black
        }
        const uint8_t font = pal_square_fontdata8x12[glyph * 12 + line % 12];
        for (int n = 0; n < 8; n++) out[32 + x * 8 + n] = (font >> (7 - n)) & 1 ? lit : unlit;
    }
}

void ReferenceGraphicsRow(int gm, int y, uint8_t latch, uint8_t out[320]) {
    static const int scaling[8][3] = {{3, 3, 2}, {2, 3, 1}, {2, 3, 2}, {2, 2, 1},
                                      {2, 2, 2}, {2, 1, 1}, {2, 1, 2}, {1, 1, 1}};
    const int set = (latch & 0x10) ? 4 : 0;
    const int bd = set;  // green or buff
    for (int c = 0; c < 320; c++) out[c] = bd;
    const int xm = scaling[gm][0], ym = scaling[gm][1], bpp = scaling[gm][2];
    const int pixelrow = (y - display.lines_top_border) / ym;
    for (int x = 0; x < 32; x++) {
        const uint8_t ch = ShownVideoMemory()[pixelrow * 32 + x];
        const int offset = 32 + x * 8;
        if (bpp == 2) {
            for (int n = 0; n < 4; n++)
                for (int pm = 0; pm < xm; pm++) out[offset + n * xm + pm] = set + ((ch >> (6 - 2 * n)) & 3);
        } else {
            for (int n = 0; n < 8; n++) out[offset + n] = (ch >> (7 - n)) & 1 ? 8 : bd;
        }
    }
}

std::string DecodeTextRow(int cy) {
    std::string s;
    for (int cx = 0; cx < 32; cx++) {
        uint8_t cell[12][8];
        for (int k = 0; k < 12; k++)
            for (int n = 0; n < 8; n++) cell[k][n] = Px(25 + cy * 12 + k, 32 + cx * 8 + n);
        char found = '~';
        for (int g = 0; g < 80 && found == '~'; g++) {
            // The cell's colour where the glyph is unlit and where it is lit,
            // each of which must be one colour throughout.
            int unlit = -1, lit = -1;
            bool ok = true;
            for (int k = 0; k < 12 && ok; k++)
                for (int n = 0; n < 8 && ok; n++) {
                    int &want = (pal_square_fontdata8x12[g * 12 + k] >> (7 - n)) & 1 ? lit : unlit;
                    if (want < 0) want = cell[k][n];
                    ok = want == cell[k][n];
                }
            if (!ok) continue;
            // Green on dark green, or light orange on dark orange.
            const bool paper = unlit == 9 || unlit == 11, paperLit = lit == 9 || lit == 11 || lit < 0;
            if (g >= 64) {
                if (unlit == 8 || unlit < 0) found = '#';
            } else if (paper && (lit == 0 || lit == 12 || lit < 0)) {
                found = char(g < 32 ? g + 64 : g);  // normal character
            } else if (paperLit && (unlit == 0 || unlit == 12)) {
                found = char(g < 32 ? g + 64 : g);  // inverse character
            }
        }
        s += found;
    }
    return s;
}

bool WriteIndexPng(const std::string &path, const uint8_t *buffer, int rows) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, 320, rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> line(320 * 3);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < 320; x++) {
            const uint8_t idx = buffer[y * 320 + x];
            const uint32_t rgb = idx < 13 ? palette[idx] : 0xFF00FFu;
            line[x * 3] = uint8_t(rgb >> 16);
            line[x * 3 + 1] = uint8_t(rgb >> 8);
            line[x * 3 + 2] = uint8_t(rgb);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}
