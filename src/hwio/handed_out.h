// The windows a TolvHwIo.dll has handed out and not yet taken back, shared by
// the real library and the test kit's double: NT_UnMapMemory releases only a
// window on this record, and each once; unloading the library releases what
// is still on it. One lock guards it, as any thread may map and unmap.
#pragma once

#include <cstddef>
#include <cstdint>

// The most windows out at one time; NT_MapMemory hands out no more.
constexpr std::size_t kMaxHandedOut = 32;

// How the library releases a window of `kind` (its own tag of how it made
// the window).
using ReleaseWindowFn = void (*)(void *base, uint8_t kind);

// At DLL_PROCESS_ATTACH: an empty record and its lock.
void OpenHandedOut();

// At a DLL_PROCESS_DETACH that unloads the library: every window still on
// the record released by `release`, and the lock deleted.
void CloseHandedOut(ReleaseWindowFn release);

// Puts `base`, made as `kind` says, on the record; false when kMaxHandedOut
// windows are out already.
bool RememberHandedOut(void *base, uint8_t kind);

// Takes `base` off the record and gives its kind; false when it is not on
// it (null, never handed out, or taken back already).
bool ForgetHandedOut(void *base, uint8_t *kind);
