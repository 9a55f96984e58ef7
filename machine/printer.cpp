// printer.cpp - the printer port: a host file that receives every byte printed.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "vz.h"

char prtFile[80];
FILE *prt;

void MapPrinter(const char *name) {
    // Composed aside first, so that the name may be prtFile itself.
    char file[sizeof prtFile];
    file[0] = 0;
    if (name) {
        size_t len = strlen(name);
        bool dotted = strchr(name, '.') != nullptr;
        // Refused rather than cut short: a shortened name could be someone
        // else's file, and "wb+" would empty it.
        if (len + (dotted ? 0 : 4) < sizeof file) {
            memcpy(file, name, len + 1);
            if (!dotted) memcpy(file + len, ".txt", 5);
        }
    }
    ClosePrinter();
    if (!file[0]) return;
    prt = fopen(file, "wb+");
    if (prt) memcpy(prtFile, file, sizeof prtFile);
}

void ResumePrinter(const char *name) {
    char file[sizeof prtFile];
    snprintf(file, sizeof file, "%s", name);
    ClosePrinter();
    // Only a file that is there: a state never creates one.
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return;
    prt = fopen(file, "ab");
    if (prt) memcpy(prtFile, file, sizeof prtFile);
}

void PrinterWrite(uint8_t b) {
    if (prt) fputc(b, prt);
}

void ClosePrinter() {
    if (prt) {
        fflush(prt);
        fclose(prt);
        prt = nullptr;
    }
    prtFile[0] = 0;
}
