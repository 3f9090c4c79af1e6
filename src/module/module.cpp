#include "module.h"

#include "api/queries.h"
#include "reader/reader.h"

void RunReader() {
    if (LocateEntryPoint()) {
        ParseStructureTable();
    }
}

void ReleaseModuleState() {
    ReleaseReaderState();
    ResetQueryState();
}
