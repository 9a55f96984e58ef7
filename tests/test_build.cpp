// test_build.cpp - the layout of the records the system stores in files.
#include <cstddef>

#include "machine/vz.h"
#include "support.h"

TEST(Records, SettingsFieldOffsets) {
    EXPECT_EQ(offsetof(Fprefs, vzmodel), 0u);
    EXPECT_EQ(offsetof(Fprefs, cpu_speed), 4u);
    EXPECT_EQ(offsetof(Fprefs, top_of_memory), 36u);
    EXPECT_EQ(offsetof(Fprefs, synchVZ), 40u);
    EXPECT_EQ(offsetof(Fprefs, diskAudio), 42u);
    EXPECT_EQ(offsetof(Fprefs, romFile), 43u);
    EXPECT_EQ(offsetof(Fprefs, cartridgeFile), 555u);
    EXPECT_EQ(offsetof(Fprefs, fast_load), 1067u);
}
