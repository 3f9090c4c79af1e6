// The two entries of the hardware-access library TolvHwIo.dll, as it exports
// them and as TOLVDMI.dll calls them. Both are __stdcall and exported by
// these plain names.
#pragma once

extern "C" {

// A read-only view of the BIOS area: physical F0000h + k lies at the result
// + k, for k from 0 to FFFFh. Null when the area cannot be reached.
typedef void *(__stdcall *NT_MapMemoryFn)(void);

// Releases a view NT_MapMemory returned; null, or any other pointer, is
// ignored.
typedef void(__stdcall *NT_UnMapMemoryFn)(void *base);

// The entries themselves, for the libraries that define them.
void *__stdcall NT_MapMemory(void);
void __stdcall NT_UnMapMemory(void *base);

} // extern "C"

constexpr char kHwIoLibraryName[] = "TolvHwIo.dll";
constexpr char kMapMemoryName[] = "NT_MapMemory";
constexpr char kUnMapMemoryName[] = "NT_UnMapMemory";
