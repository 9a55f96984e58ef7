// fuzz_vzfile.cpp - .VZ program files of any content and length.
//
// Checked: every data byte up to 0xFFFF lands at its address, a BASIC
// program's bounds are its load address and the address after its last byte
// (modulo 64 KiB), a machine-code program's address is the program counter.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "machine/vz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzResetMachine();
    std::string path = FuzzFile(data, size, ".vz");
    if (!LoadVZFile(path.c_str())) abort();  // the file is there and readable
    if (size < sizeof(VZFILE)) return 0;

    VZFILE h;
    memcpy(&h, data, sizeof h);
    const size_t start = (size_t)(h.start_addrh << 8 | h.start_addrl);
    const size_t n = size - sizeof h;
    const size_t stored = n < sizeof VZMEM - start ? n : sizeof VZMEM - start;
    if (h.ftype == 0xF0) {
        // The pointers sit in memory the data may also have filled.
        const uint16_t end = (uint16_t)(start + n);
        if (VZMEM[0x78A4] != h.start_addrl || VZMEM[0x78A5] != h.start_addrh || VZMEM[0x78F9] != (end & 0xFF) ||
            VZMEM[0x78FA] != end >> 8)
            abort();
        for (size_t i = 0; i < stored; i++) {
            const size_t a = start + i;
            if (a >= 0x78A4 && a <= 0x78A5) continue;
            if (a >= 0x78F9 && a <= 0x78FA) continue;
            if (VZMEM[a] != data[sizeof h + i]) abort();
        }
        return 0;
    }
    if (memcmp(VZMEM + start, data + sizeof h, stored) != 0) abort();
    if (h.ftype == 0xF1 && REGS.PC.W != start) abort();
    if (h.ftype != 0xF1 && REGS.PC.W != 0) abort();
    return 0;
}
