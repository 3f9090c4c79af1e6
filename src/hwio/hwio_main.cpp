// TolvHwIo.dll's entry.
#include "hwio_calls.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        AttachHwIo();
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // At process exit nothing is released; the memory goes anyway.
        DetachHwIo();
    }
    return TRUE;
}
