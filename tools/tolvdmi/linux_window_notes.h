// What the tool says of the sources of this machine's window on Linux.
#pragma once

#include <string>

#include "module/linux_window.h"

// Why no window could be had: "/sys/firmware/dmi/tables: WHAT; /dev/mem:
// WHAT", each source's outcome in the words of tolvdmi --help. "needs root"
// is said of a refusal only when `root` is false: root would not help root.
std::string NoLinuxWindowProblem(const LinuxWindowReport &report, bool root);
