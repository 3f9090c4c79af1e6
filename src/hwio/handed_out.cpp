// The record of the windows handed out.
#include "hwio/handed_out.h"

#include <windows.h>

namespace {

struct HandedOut {
    void *base; // null: a free slot
    uint8_t kind;
};

CRITICAL_SECTION recordLock;
HandedOut handedOut[kMaxHandedOut];

// The slot that holds `base` (null for a free one), or none.
HandedOut *SlotOf(const void *base) {
    for (HandedOut &slot : handedOut) {
        if (slot.base == base) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

void OpenHandedOut() {
    InitializeCriticalSection(&recordLock);
}

void CloseHandedOut(ReleaseWindowFn release) {
    for (HandedOut &slot : handedOut) {
        if (slot.base != nullptr) {
            release(slot.base, slot.kind);
            slot = HandedOut{};
        }
    }
    DeleteCriticalSection(&recordLock);
}

bool RememberHandedOut(void *base, uint8_t kind) {
    EnterCriticalSection(&recordLock);
    HandedOut *slot = SlotOf(nullptr);
    if (slot != nullptr) {
        *slot = {base, kind};
    }
    LeaveCriticalSection(&recordLock);
    return slot != nullptr;
}

bool ForgetHandedOut(void *base, uint8_t *kind) {
    if (base == nullptr) {
        return false;
    }
    EnterCriticalSection(&recordLock);
    HandedOut *slot = SlotOf(base);
    if (slot != nullptr) {
        *kind = slot->kind;
        *slot = HandedOut{};
    }
    LeaveCriticalSection(&recordLock);
    return slot != nullptr;
}
