// vzfile.cpp - .VZ program files.
//
// The bytes go straight into the memory image, past every write protection of
// the CPU's path: a program may replace the ROM or sit above the top of memory.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "vz.h"

// Where the BASIC interpreter keeps its program bounds, low byte first.
constexpr uint16_t BASIC_START_PTR = 0x78A4;
constexpr uint16_t BASIC_END_PTR = 0x78F9;


bool LoadVZFile(const char *path) {
    if (!path) path = "";
    FILE *f = fopen(path, "rb");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);  // a directory opens for reading but holds no program
        f = nullptr;
        errno = EISDIR;
    }
    if (!f) {
        fprintf(stderr, "tulo: cannot open program file \"%s\": %s\n", path, strerror(errno));
        return false;
    }

    VZFILE hdr;
    if (fread(&hdr, 1, sizeof hdr, f) != sizeof hdr) {
        // No complete header, hence no data and no type to act on.
        fclose(f);
        return true;
    }

    const uint16_t start = (uint16_t)(hdr.start_addrh << 8 | hdr.start_addrl);

    // Bytes that would run past 0xFFFF are read and counted but dropped: wrapping
    // them round to 0x0000 would overwrite the ROM and the system variables.
    size_t room = sizeof VZMEM - start;
    size_t total = fread(VZMEM + start, 1, room, f);
    if (total == room) {
        uint8_t spill[4096];
        size_t got;
        while ((got = fread(spill, 1, sizeof spill, f)) > 0) total += got;
    }
    fclose(f);

    const uint16_t end = (uint16_t)(start + total);
    if (hdr.ftype == VZ_BASIC) {
        VZMEM[BASIC_START_PTR] = hdr.start_addrl;
        VZMEM[BASIC_START_PTR + 1] = hdr.start_addrh;
        VZMEM[BASIC_END_PTR] = (uint8_t)(end & 0xFF);
        VZMEM[BASIC_END_PTR + 1] = (uint8_t)(end >> 8);
    } else if (hdr.ftype == VZ_MACHINE_CODE) {
        REGS.PC.B.l = hdr.start_addrl;
        REGS.PC.B.h = hdr.start_addrh;
    }
    return true;
}
