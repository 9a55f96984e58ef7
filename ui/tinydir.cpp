// tinydir.cpp - the sorted directory listing, over POSIX directory reading.
#include "tinydir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Directories first; then by name, byte by byte as unsigned values (strncmp
// compares as unsigned char), so "B" sorts before "a" and "." before "..".
bool EntryBefore(const tinydir_file &a, const tinydir_file &b) {
    if ((a.is_dir != 0) != (b.is_dir != 0)) return a.is_dir != 0;
    return strncmp(a.name, b.name, TINYDIR_NAME_MAX) < 0;
}

void MakeEmpty(tinydir_dir *dir) {
    dir->path[0] = '\0';
    dir->n_files = 0;
    dir->_files = nullptr;
}

// Reads and examines every entry of path; false on the first failure.
bool ReadEntries(const char *path, std::vector<tinydir_file> &out) {
    DIR *d = opendir(path);
    if (!d) return false;
    // The root needs no separator of its own: "/" + "bin", not "//bin".
    const char *sep = strcmp(path, "/") == 0 ? "" : "/";
    bool ok = true;
    for (;;) {
        errno = 0;
        dirent *e = readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        tinydir_file f;
        size_t nameLen = strlen(e->d_name);
        if (nameLen >= TINYDIR_NAME_MAX) {
            ok = false;
            break;
        }
        memcpy(f.name, e->d_name, nameLen + 1);
        int n = snprintf(f.path, sizeof f.path, "%s%s%s", path, sep, f.name);
        if (n < 0 || (size_t)n >= sizeof f.path) {
            ok = false;
            break;
        }
        struct stat st;
        if (lstat(f.path, &st) != 0) {
            ok = false;
            break;
        }
        f.is_dir = S_ISDIR(st.st_mode);
        f.is_reg = S_ISREG(st.st_mode);
        out.push_back(f);
    }
    closedir(d);
    return ok;
}

}  // namespace

int tinydir_open_sorted(tinydir_dir *dir, const char *path) {
    MakeEmpty(dir);
    size_t pathLen = strlen(path);
    if (pathLen >= sizeof dir->path) return -1;

    std::vector<tinydir_file> entries;
    if (!ReadEntries(path, entries)) return -1;
    std::sort(entries.begin(), entries.end(), EntryBefore);

    if (!entries.empty()) {
        dir->_files = new tinydir_file[entries.size()];
        std::copy(entries.begin(), entries.end(), dir->_files);
    }
    dir->n_files = entries.size();
    memcpy(dir->path, path, pathLen + 1);
    return 0;
}

int tinydir_readfile_n(const tinydir_dir *dir, tinydir_file *file, size_t i) {
    if (i >= dir->n_files) return -1;
    *file = dir->_files[i];
    return 0;
}

int tinydir_open_subdir_n(tinydir_dir *dir, size_t i) {
    if (i >= dir->n_files || !dir->_files[i].is_dir) return -1;
    // The entry's path is copied out first: closing frees the entry.
    char path[TINYDIR_PATH_MAX];
    memcpy(path, dir->_files[i].path, sizeof path);
    tinydir_close(dir);
    return tinydir_open_sorted(dir, path);
}

void tinydir_close(tinydir_dir *dir) {
    delete[] dir->_files;
    MakeEmpty(dir);
}
