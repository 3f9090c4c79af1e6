// The Linux shared library: attach and detach run when the library is loaded
// and unloaded; messages go to standard error.
#include <cstdio>

#include "linux_window.h"
#include "module.h"

void ShowModuleMessage(const char *text) {
    std::fprintf(stderr, "TolvDmi: %s\n", text);
}

namespace {

__attribute__((constructor)) void AttachModule() {
    AttachReader(OpenLinuxBiosWindow(""), ShowModuleMessage);
}

// The records point into the window, so they go first.
__attribute__((destructor)) void DetachModule() {
    ReleaseModuleState();
    CloseLinuxBiosWindow();
}

} // namespace
