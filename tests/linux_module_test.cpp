// The Linux library's platform file, linked as the library links it: the
// attach messages go to standard error under the library's name.
#include <gtest/gtest.h>

#include "module/module.h"

namespace {

TEST(LinuxModuleTest, MessagesGoToStandardErrorUnderTheLibrarysName) {
    testing::internal::CaptureStderr();
    ShowModuleMessage("Can't find DMI Entry Point");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TolvDmi: Can't find DMI Entry Point\n");
}

} // namespace
