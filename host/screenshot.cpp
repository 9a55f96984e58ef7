// screenshot.cpp - the screenshot key: the picture last shown, 320 x 240 in
// the palette's colours, as a numbered PNG in the current directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "../machine/vz.h"
#include "osdepend.h"
#include "paths.h"
#include "typing.h"

void osd_TakeScreenshot() {
    char name[32];
    if (!ClaimNumberedFile(".png", name, sizeof name)) {
        fprintf(stderr, "tulo: cannot write a screenshot in the current directory: %s\n",
                errno == EEXIST ? "all numbers are taken" : strerror(errno));
        return;
    }
    if (WritePng(name, osd_LastPicture())) {
        fprintf(stderr, "tulo: screenshot written to %s\n", InCurrentDirectory(name).c_str());
    } else {
        remove(name);
        fprintf(stderr, "tulo: cannot write the screenshot %s\n", InCurrentDirectory(name).c_str());
    }
}
