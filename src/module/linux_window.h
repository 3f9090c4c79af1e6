// The BIOS window of the Linux library. Internal to the module: not exported
// from libtolvdmi.so, and the root it reads under is chosen by the caller
// alone (the library passes "", tests pass a fixture tree), never by any
// setting or environment variable.
#pragma once

#include <cstdint>

// Builds the window from root/sys/firmware/dmi/tables/ (smbios_entry_point,
// a 2.x or 3.x entry point, and DMI, the table); failing that, reads physical
// F0000h to FFFFFh from root/dev/mem and uses it when its first "_DMI_"
// anchor names a table inside it. Returns the window, read-only and owned by
// this file until CloseLinuxBiosWindow, or null when neither source gives
// one. A window still open from an earlier call is closed first.
const uint8_t *OpenLinuxBiosWindow(const char *root);

// Releases the window that OpenLinuxBiosWindow returned; nothing when none is
// open.
void CloseLinuxBiosWindow();
