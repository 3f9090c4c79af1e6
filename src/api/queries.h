// Module state of the exported queries.
#pragma once

#include <cstdint>

#include "tolvdmi.h"

// Opens every getter; written only by DMI_IsNOLTMB.
extern uint8_t BoardVerified;

// The record DMI_GetCPUInfo fills and hands out.
extern DMI_CPUInfo DMI_CPUInfoRecord;

// Closes the gate and clears DMI_CPUInfoRecord: the state of a module just
// loaded.
void ResetQueryState();
