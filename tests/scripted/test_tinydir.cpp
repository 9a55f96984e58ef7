// test_tinydir.cpp - the sorted directory listing over real directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "ui/tinydir.h"

namespace {

// Holds its own copies of the fields the tests compare, so a list of entries stays usable after
// the directory is closed or replaced.
struct Entry {
    std::string name, path;
    bool dir;
    bool operator==(const Entry &o) const { return name == o.name && path == o.path && dir == o.dir; }
};
// Lets a failed comparison print names and paths instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
    return os << "{" << e.name << ", " << e.path << (e.dir ? ", dir}" : "}");
}

// Reads the listing by index in its stored order, so comparing the result also checks the sorting.
// A failed read is reported but does not stop the loop.
std::vector<Entry> Entries(const tinydir_dir &dir) {
    std::vector<Entry> out;
    for (size_t i = 0; i < dir.n_files; i++) {
        tinydir_file f;
        EXPECT_EQ(tinydir_readfile_n(&dir, &f, i), 0);
        out.push_back({f.name, f.path, f.is_dir != 0});
    }
    return out;
}

// The name is relative to the current directory, and a folder in it, such as GAMES, must be
// created first.
void Touch(const std::string &name) { WriteFile(name, "x"); }

TEST(TinyDir, ListsEverythingDirectoriesFirstInByteOrder) {
    ScratchDir scratch;
    for (const char *f : {"a", "B", "A", ".hidden", "~tilde", "\xC3\xA9t\xC3\xA9"}) Touch(f);
    for (const char *d : {"z", "Dir", "_x"}) std::filesystem::create_directory(d);
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, "."), 0);
    EXPECT_STREQ(dir.path, ".");
    // Within each group names sort by unsigned byte: '.' is 0x2E, 'A' 0x41, 'a' 0x61 and '~' 0x7E,
    // so the name starting with 0xC3 comes last. Hidden files are listed too.
    EXPECT_EQ(Entries(dir), (std::vector<Entry>{
                                {".", "./.", true},
                                {"..", "./..", true},
                                {"Dir", "./Dir", true},
                                {"_x", "./_x", true},
                                {"z", "./z", true},
                                {".hidden", "./.hidden", false},
                                {"A", "./A", false},
                                {"B", "./B", false},
                                {"a", "./a", false},
                                {"~tilde", "./~tilde", false},
                                {"\xC3\xA9t\xC3\xA9", "./\xC3\xA9t\xC3\xA9", false},
                            }));
    tinydir_close(&dir);
    // Closing also resets the count, so a loop over a closed listing does nothing.
    EXPECT_EQ(dir.n_files, 0u);
}

TEST(TinyDir, LinksAreNotFollowed) {
    ScratchDir scratch;
    std::filesystem::create_directory("real");
    std::filesystem::create_directory_symlink("real", "link");
    // The target does not exist, yet the link must be listed and must not make the open fail.
    std::filesystem::create_symlink("nowhere", "dangling");
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, "."), 0);
    std::vector<Entry> e = Entries(dir);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[2], (Entry{"real", "./real", true}));
    EXPECT_EQ(e[3], (Entry{"dangling", "./dangling", false}));
    // The link points to a directory but counts as a file, so it sorts among the files, after
    // "dangling".
    EXPECT_EQ(e[4], (Entry{"link", "./link", false}));
    // A link to a directory is not a directory to enter.
    EXPECT_EQ(tinydir_open_subdir_n(&dir, 4), -1);
    EXPECT_STREQ(dir.path, ".");
    // Refusing an entry that is not a directory leaves the current listing open and unchanged.
    EXPECT_EQ(dir.n_files, 5u);
    tinydir_close(&dir);
}

TEST(TinyDir, TheRootGetsNoSecondSlash) {
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, "/"), 0);
    // Three entries mean at least one real name besides "." and "..".
    ASSERT_GE(dir.n_files, 3u);
    for (const Entry &e : Entries(dir)) {
        // Joining with a slash as elsewhere would give "//name" here.
        EXPECT_EQ(e.path, "/" + e.name);
    }
    tinydir_close(&dir);
}

TEST(TinyDir, SubdirectoriesAppendToThePathNeverShortening) {
    ScratchDir scratch;
    std::filesystem::create_directory("GAMES");
    Touch("GAMES/X.VZ");
    Touch("F");
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, "."), 0);
    // "." and ".." hold indexes 0 and 1, so the first real directory is at 2.
    ASSERT_EQ(tinydir_open_subdir_n(&dir, 2), 0);  // GAMES
    EXPECT_STREQ(dir.path, "./GAMES");
    EXPECT_EQ(Entries(dir), (std::vector<Entry>{
                                {".", "./GAMES/.", true},
                                {"..", "./GAMES/..", true},
                                {"X.VZ", "./GAMES/X.VZ", false},
                            }));
    ASSERT_EQ(tinydir_open_subdir_n(&dir, 1), 0);  // ..
    // ".." is appended as text and not resolved, so going up makes the path longer while the
    // listing is the parent's: ".", "..", GAMES and F.
    EXPECT_STREQ(dir.path, "./GAMES/..");
    EXPECT_EQ(dir.n_files, 4u);
    ASSERT_EQ(tinydir_open_subdir_n(&dir, 0), 0);  // .
    EXPECT_STREQ(dir.path, "./GAMES/../.");
    // A file is not entered and the listing stays.
    EXPECT_EQ(tinydir_open_subdir_n(&dir, 3), -1);
    EXPECT_STREQ(dir.path, "./GAMES/../.");
    EXPECT_EQ(tinydir_open_subdir_n(&dir, 4), -1);  // past the end
    EXPECT_EQ(dir.n_files, 4u);
    tinydir_close(&dir);
}

TEST(TinyDir, ReadingPastTheEndFailsAndLeavesTheRecord) {
    ScratchDir scratch;
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, "."), 0);
    ASSERT_EQ(dir.n_files, 2u);
    tinydir_file f;
    // A marker name shows whether a failed read touches the record.
    f.name[0] = 'q';
    f.name[1] = 0;
    EXPECT_EQ(tinydir_readfile_n(&dir, &f, 2), -1);
    // The largest size_t would wrap to 0 if one were added to it, so it checks the bound at the
    // extreme.
    EXPECT_EQ(tinydir_readfile_n(&dir, &f, (size_t)-1), -1);
    EXPECT_STREQ(f.name, "q");
    tinydir_close(&dir);
}

TEST(TinyDir, FailuresLeaveAnEmptyListingWithAnEmptyPath) {
    ScratchDir scratch;
    Touch("plain");
    tinydir_dir dir;
    EXPECT_EQ(tinydir_open_sorted(&dir, "missing"), -1);
    EXPECT_EQ(dir.n_files, 0u);
    EXPECT_STREQ(dir.path, "");
    EXPECT_EQ(tinydir_open_sorted(&dir, "plain"), -1);  // not a directory
    EXPECT_STREQ(dir.path, "");
    // A path of TINYDIR_PATH_MAX characters leaves no room for the terminating zero.
    std::string tooLong(TINYDIR_PATH_MAX, '.');
    EXPECT_EQ(tinydir_open_sorted(&dir, tooLong.c_str()), -1);
    EXPECT_EQ(dir.n_files, 0u);
    // Closing after a failed open must work too, and the same variable can then be opened again.
    tinydir_close(&dir);

    // A directory vanishing between listing and entering.
    std::filesystem::create_directory("gone");
    ASSERT_EQ(tinydir_open_sorted(&dir, "."), 0);
    std::filesystem::remove("gone");
    // Index 2 is still listed as a directory, so the failure comes from opening it. Unlike the
    // refusal of a file, this empties the listing.
    EXPECT_EQ(tinydir_open_subdir_n(&dir, 2), -1);
    EXPECT_EQ(dir.n_files, 0u);
    EXPECT_STREQ(dir.path, "");
    tinydir_close(&dir);
}

TEST(TinyDir, AnEntryWhosePathWouldNotFitEmptiesTheListing) {
    ScratchDir scratch;
    // A directory path of 3841 characters ("./././...") that still names ".".
    std::string deep = ".";
    while (deep.size() < 3840) deep += "/.";
    tinydir_dir dir;
    ASSERT_EQ(tinydir_open_sorted(&dir, deep.c_str()), 0);  // "." and ".." fit
    EXPECT_EQ(dir.n_files, 2u);
    tinydir_close(&dir);
    Touch(std::string(255, 'n'));  // its path would be 4097 characters
    EXPECT_EQ(tinydir_open_sorted(&dir, deep.c_str()), -1);
    // One entry that does not fit fails the whole open, so no partial listing is returned.
    EXPECT_EQ(dir.n_files, 0u);
    EXPECT_STREQ(dir.path, "");
    tinydir_close(&dir);
}

TEST(TinyDir, ADirectoryThatCannotBeReadIsEmpty) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions do not keep a directory from being read";
    ScratchDir scratch;
    std::filesystem::create_directory("locked");
    // The directory still exists and can be named, but its entries cannot be read.
    std::filesystem::permissions("locked", std::filesystem::perms::none);
    tinydir_dir dir;
    EXPECT_EQ(tinydir_open_sorted(&dir, "locked"), -1);
    EXPECT_STREQ(dir.path, "");
    // Access is given back before scratch goes out of scope, since walking the tree means reading
    // this directory.
    std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
}

}  // namespace
