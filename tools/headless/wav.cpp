// wav.cpp - the machine's sound as a WAV file: 22,050 Hz, 8-bit unsigned, mono,
// with the same canonical 44-byte header as the cassette images.
#include <cstdio>

#include "headless.h"

static void Put16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

bool WriteWav(const char *path, const std::vector<uint8_t> &samples) {
    const uint32_t rate = 22050;
    // The length fields are 32 bits; a longer run keeps only what fits.
    size_t n = samples.size() > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : samples.size();
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(h + 4, (uint32_t)n + 36);
    Put32(h + 16, 16);     // format chunk size
    Put16(h + 20, 1);      // PCM
    Put16(h + 22, 1);      // mono
    Put32(h + 24, rate);
    Put32(h + 28, rate);   // bytes per second
    Put16(h + 32, 1);      // bytes per sample frame
    Put16(h + 34, 8);      // bits per sample
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    Put32(h + 40, (uint32_t)n);

    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(h, 1, sizeof h, f) == sizeof h && fwrite(samples.data(), 1, n, f) == n;
    return fclose(f) == 0 && ok;
}
