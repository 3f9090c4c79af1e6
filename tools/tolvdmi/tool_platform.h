// The tool's side of the module's platform layer: OpenBiosWindow hands the
// reader either a window the tool loaded from a file or this machine's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// From now on OpenBiosWindow returns `window` (64 KiB the caller keeps);
// null returns to this machine's window.
void UseFileWindow(const uint8_t *window);

// The window OpenBiosWindow returned, null before it ran or when there was
// none.
const uint8_t *WindowInUse();

// Why this machine's window could not be had; empty when it was, or when a
// file window is in use.
const std::string &MachineWindowProblem();

// What the platform layer had to say about how this machine's window was had
// (a table read from elsewhere, a table cut short); empty for a file window.
const std::vector<std::string> &MachineWindowNotes();

// For the platform layers: adds one such note.
void NoteMachineWindow(const std::string &note);

// The messages the module showed while attaching.
const std::vector<std::string> &ModuleMessages();

// Releases this machine's window, when one was opened.
void ReleaseWindow();

// Per platform: this machine's BIOS window by the module's own path, or null
// with the reason in `problem`; and its release.
const uint8_t *OpenMachineWindow(std::string &problem);
void CloseMachineWindow();
