// The Linux shared library: attach and detach run when the library is loaded
// and unloaded; messages go to standard error.
#include <cstdio>

#include "module.h"
#include "platform.h"

const uint8_t *OpenBiosWindow() {
    return nullptr;
}

void ShowModuleMessage(const char *text) {
    std::fprintf(stderr, "TolvDmi: %s\n", text);
}

namespace {

__attribute__((constructor)) void AttachModule() {
    RunReader();
}

__attribute__((destructor)) void DetachModule() {
    ReleaseModuleState();
}

} // namespace
