/*
 * Runs the reader at attach; at detach clears its state, then the queries'.
 */
#include "module.h"

#include "api/queries.h"

ReaderResult AttachReader(const uint8_t *window, ModuleMessageFn show) {
    ReaderResult result = RunReader(window);
    // Any other result goes back to the caller with no message shown.
    if (result == ReaderResult::NoEntryPoint) {
        show("Can't find DMI Entry Point");
    }
    return result;
}

void ReleaseModuleState() {
    ReleaseReaderState();
    ResetQueryState();
}
