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
#include "typing.h"

constexpr int MAX_SCREENSHOTS = 9999;

void osd_TakeScreenshot() {
    char name[32];
    for (int n = 1; n <= MAX_SCREENSHOTS; n++) {
        snprintf(name, sizeof name, "tulo-%04d.png", n);
        // Claimed before it is written, so an existing picture is never overwritten.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        close(fd);
        char dir[PATH_MAX];
        const char *where = getcwd(dir, sizeof dir) ? dir : ".";
        if (WritePng(name, osd_LastPicture())) {
            fprintf(stderr, "tulo: screenshot written to %s/%s\n", where, name);
        } else {
            remove(name);
            fprintf(stderr, "tulo: cannot write the screenshot %s/%s\n", where, name);
        }
        return;
    }
    fprintf(stderr, "tulo: cannot write a screenshot in the current directory: %s\n",
            errno == EEXIST ? "all numbers are taken" : strerror(errno));
}
