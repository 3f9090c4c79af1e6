// The real libtolvdmi.so, loaded as an application would load it: attach
// opens the window of this machine (its sysfs tables or physical memory, or
// none) and detach releases it. What the machine's table says is not
// checked, only that loading, asking and unloading work.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

using BooleanQuery = uint32_t (*)();

// Every query is exported by its plain name, and nothing of the inside is.
TEST(LinuxLibraryTest, ExportsTheEighteenQueries) {
    void *library = dlopen(TOLVDMI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name :
         {"DMI_IsNOLTMB", "DMI_IsDMI20BIOS", "DMI_GetBIOSVender", "DMI_GetBIOSVersion",
          "DMI_GetBIOSDate", "DMI_GetMBManufacturer", "DMI_GetMBProduct", "DMI_GetMBVersion",
          "DMI_GetMBSerial", "DMI_GetCPUVendor", "DMI_GetCPUVersion", "DMI_GetCPUFamily",
          "DMI_GetCPUVoltage", "DMI_GetCPUID", "DMI_GetMBClock", "DMI_GetMBSocket",
          "DMI_GetCPUInfo", "DMI_IsNoteBook"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    for (const char *name : {"OpenLinuxBiosWindow", "_Z19OpenLinuxBiosWindowPKc",
                             "_Z15BuildBiosWindowPKhmhhPhP15BuiltWindowInfo", "_Z9RunReaderv"}) {
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    }
    EXPECT_EQ(dlclose(library), 0);
}

TEST(LinuxLibraryTest, LoadsAnswersAndUnloads) {
    for (int round = 0; round < 2; ++round) {
        void *library = dlopen(TOLVDMI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto isDmi20 = reinterpret_cast<BooleanQuery>(dlsym(library, "DMI_IsDMI20BIOS"));
        auto isBoard = reinterpret_cast<BooleanQuery>(dlsym(library, "DMI_IsNOLTMB"));
        ASSERT_NE(isDmi20, nullptr);
        ASSERT_NE(isBoard, nullptr);
        EXPECT_LE(isDmi20(), 1u);
        EXPECT_LE(isBoard(), 1u);
        EXPECT_EQ(dlclose(library), 0);
    }
}

} // namespace
