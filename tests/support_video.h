// support_video.h - helpers for the renderer's tests: the renderer's inputs in
// a known state, line-by-line drawing, per-pixel reference drawings of the
// text and graphics modes, decoding the picture back into characters, and
// writing a frame buffer as a PNG image.
#pragma once
#include <cstdint>
#include <string>

// Filled into the frame buffer before drawing: no renderer ever writes it.
constexpr uint8_t UNTOUCHED = 0xEE;

// The line counts that the reset sets for a model (0 VZ200, else VZ300) and a
// television standard (0 PAL, else NTSC).
void SetVideoTiming(int model, int standard);

// The renderer's inputs as after program start on a VZ200 in PAL: no module,
// no snow, latches 0 (module latch 8), video memory zero, SCANLINE 0, and the
// frame buffer wiped as WipePicture does.
void FreshVideo();
// The frame buffer filled with UNTOUCHED, every row to be drawn again.
void WipePicture();

// DrawScanLine for SCANLINE = first to last, inclusive.
void DrawLines(int first, int last);
// DrawScanLine for every line of one video frame, from line 0.
void DrawWholeFrame();
// Scanline of picture line p (0-191) and of buffer row r.
int PictureScanline(int p);
int RowScanline(int r);

// Pixel of the frame buffer.
uint8_t Px(int row, int col);

// Reference drawings of one display row (columns 0-319, side borders
// included) from the per-pixel rules, reading the globals as the renderer
// does: the text mode with the colour set of latch, and graphics mode gm.
void ReferenceTextRow(int y, uint8_t latch, uint8_t out[320]);
void ReferenceGraphicsRow(int gm, int y, uint8_t latch, uint8_t out[320]);
// Columns 32-287 of a text row drawn with the colours fg and bg.
void ReferenceTextCells(int y, int fg, int bg, uint8_t out[320]);

// The characters that text row cy (0-15) of the picture shows, recovered by
// matching each 8 x 12 cell against the font: characters and inverse
// characters as their ASCII letters, semigraphics as '#', anything else '~'.
std::string DecodeTextRow(int cy);

// Writes the first `rows` rows of a 320-wide index buffer as an RGB PNG.
bool WriteIndexPng(const std::string &path, const uint8_t *buffer, int rows);
