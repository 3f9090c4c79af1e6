// The part of attach and detach that every platform shares.
#pragma once

// Runs the reader once: the entry-point search, then the table walk when an
// entry point was found.
void RunReader();

// Releases every record and forgets the entry point and the query state.
void ReleaseModuleState();
