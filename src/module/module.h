// The part of attach and detach that every platform shares.
#pragma once

#include <cstdint>

#include "reader/reader.h"

// Tells the user one of the attach messages (caption "TolvDmi"). Each
// platform file of the module defines it.
void ShowModuleMessage(const char *text);

using ModuleMessageFn = void (*)(const char *text);

// Runs the reader once on the window the platform opened (null: none) and
// shows, through `show`, "Can't find DMI Entry Point" when the window holds
// no entry point.
ReaderResult AttachReader(const uint8_t *window, ModuleMessageFn show);

// Releases every record and forgets the entry point and the query state.
void ReleaseModuleState();
