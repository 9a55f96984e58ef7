// fuzz_tape.cpp - cassette images of any content played to their end, with
// the tape byte seen through the keyboard port and the cassette sound on.
#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    std::string path = FuzzFile(data, size, ".wav");
    MapTape(path.c_str());
    if (PlayTape() == 0) {
        // one step per sample, and a few more to meet the end of the file
        for (size_t i = 0; i < size + 4 && g_tapeplaying; i++) {
            TapeStep();
            (void)RdZ80(0x68FE);
        }
    }
    StopTape();
    return 0;
}
