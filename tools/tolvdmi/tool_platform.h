// The tool's platform layer: the window the reader is handed is either one
// the tool loaded from a file or this machine's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/smbios_format.h"

// From now on OpenWindow returns `window` (64 KiB the caller keeps); null
// returns to this machine's window.
void UseFileWindow(const uint8_t *window);

// The file window, or else this machine's (null when there is none, with the
// reason in MachineWindowProblem).
const uint8_t *OpenWindow();

// The window OpenWindow returned, null before it ran or when there was none.
const uint8_t *WindowInUse();

// Why this machine's window could not be had; empty when it was, or when a
// file window is in use.
const std::string &MachineWindowProblem();

// What the platform layer had to say about how this machine's window was had
// (a table read from elsewhere, a table cut short); empty for a file window.
const std::vector<std::string> &MachineWindowNotes();

// For the platform layers: adds one such note.
void NoteMachineWindow(const std::string &note);

// For the platform layers: the checksums of the entry point through which
// this machine's window was had, where that is not the window's own "_DMI_"
// one (the "_SM_" or "_SM3_" one of /dev/mem).
void NoteMachineEntryPoint(const EntryPointSums &sums);

// What the platform layer noted so; null when it noted none, and for a file
// window.
const EntryPointSums *MachineEntryPoint();

// Releases this machine's window, when one was opened.
void ReleaseWindow();

// Per platform: this machine's BIOS window by the module's own path, or null
// with the reason in `problem`; and its release.
const uint8_t *OpenMachineWindow(std::string &problem);
void CloseMachineWindow();
