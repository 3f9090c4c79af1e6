// The real libtolvdmi.so, loaded as an application would load it: attach
// opens the window of this machine (its sysfs tables or physical memory, or
// none) and detach releases it. What the machine's table says is not
// checked, only that loading, asking and unloading work.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "tolvdmi.h"

namespace {

// The export `name`, typed as the public header declares it.
template <typename F> F *Lookup(void *library, const char *name) {
    return reinterpret_cast<F *>(dlsym(library, name));
}

TEST(LinuxLibraryTest, LoadsAnswersAndUnloads) {
    for (int round = 0; round < 2; ++round) {
        void *library = dlopen(TOLVDMI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto isDmi20 = Lookup<decltype(DMI_IsDMI20BIOS)>(library, "DMI_IsDMI20BIOS");
        auto isBoard = Lookup<decltype(DMI_IsNOLTMB)>(library, "DMI_IsNOLTMB");
        ASSERT_NE(isDmi20, nullptr);
        ASSERT_NE(isBoard, nullptr);
        auto dmi20 = isDmi20();
        auto board = isBoard();
        EXPECT_TRUE(dmi20 == 0 || dmi20 == 1) << dmi20;
        EXPECT_TRUE(board == 0 || board == 1) << board;
        EXPECT_EQ(dlclose(library), 0);
    }
}

} // namespace
