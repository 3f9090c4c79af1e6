// What the portable code needs from the platform layer. Each platform file of
// the module (Windows, Linux) defines these; the tests define their own.
#pragma once

#include <cstdint>

// The 64 KiB BIOS window: physical F0000h + k is read at the result + k, for
// k from 0 to FFFFh. Null when no window could be obtained. Called once per
// attach, by the entry-point search.
const uint8_t *OpenBiosWindow();

// Tells the user one of the attach messages (caption "TolvDmi").
void ShowModuleMessage(const char *text);
