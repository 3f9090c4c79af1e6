// This machine's window on Linux: the module's own Linux window (the sysfs
// tables built into a window, else /dev/mem).
#include "tool_platform.h"

#include "module/linux_window.h"

const uint8_t *OpenMachineWindow(std::string &problem) {
    const uint8_t *window = OpenLinuxBiosWindow("");
    if (window == nullptr) {
        problem = "neither /sys/firmware/dmi/tables nor /dev/mem gave this machine's table "
                  "(reading them needs root)";
    }
    return window;
}

void CloseMachineWindow() {
    CloseLinuxBiosWindow();
}
