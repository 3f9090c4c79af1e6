// Record builders of the structures whose records keep only the header:
// group associations and the event log.
#include "structure.h"

namespace {

template <typename R> void BuildHeaderOnly(const uint8_t *&cursor, StringSetUse use) {
    BuildRecord<R>(cursor, use, [](R &, StructureBytes) { return true; });
}

} // namespace

// The group's name is collected only to find the next structure.
void BuildGroupAssocInfo(const uint8_t *&cursor) {
    BuildHeaderOnly<DMI_GroupAssocInfo>(cursor, StringSetUse::Collect);
}

void BuildEventLogInfo(const uint8_t *&cursor) {
    BuildHeaderOnly<DMI_EventLogInfo>(cursor, StringSetUse::StepOver);
}
