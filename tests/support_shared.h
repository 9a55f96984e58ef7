// support_shared.h - where the tests find the shared test material (ROMs, CPU
// suites, programs, disks, tapes), and what a test does when it is missing.
//
// The material lives in ../shared beside the project (the build's
// TULO_SHARED_DIR); the environment variable TULO_SHARED_DIR, when set, names
// another place, so a run can be checked without it. A test that needs a
// missing file skips with a message naming it; under CI (the variable CI set
// to anything but "" , "0" or "false") it fails instead, naming the file, so
// that a CI run can never pass by skipping what it was meant to run.
//
// Usage:
//   REQUIRE_SHARED("roms/vzrom.v20");
//   REQUIRE_SHARED("roms/vzrom.v20", "software/programs");
//   std::string rom = SharedFile("roms/vzrom.v20");
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

inline std::string SharedDir() {
    const char *env = getenv("TULO_SHARED_DIR");
    return env && *env ? std::string(env) : std::string(TULO_SHARED_DIR);
}

// Path of a file of the shared test material.
inline std::string SharedFile(const std::string &rel) { return SharedDir() + "/" + rel; }

inline bool UnderCI() {
    const char *ci = getenv("CI");
    return ci && *ci && strcmp(ci, "0") != 0 && strcasecmp(ci, "false") != 0;
}

// The shared files among rels that are not there, as one line of paths.
inline std::string MissingShared(std::initializer_list<std::string> rels) {
    std::string missing;
    for (const std::string &rel : rels) {
        struct stat st;
        if (stat(SharedFile(rel).c_str(), &st) == 0) continue;
        if (!missing.empty()) missing.append(", ");
        missing.append(SharedFile(rel));
    }
    return missing;
}

// Skips the current test (fails it under CI) when a shared file is absent.
#define REQUIRE_SHARED(...)                                                                         \
    do {                                                                                            \
        const std::string missing_ = MissingShared({__VA_ARGS__});                                  \
        if (!missing_.empty()) {                                                                    \
            if (UnderCI()) FAIL() << "shared test material not found (CI is set): " << missing_;   \
            GTEST_SKIP() << "shared test material not found: " << missing_;                         \
        }                                                                                           \
    } while (0)
