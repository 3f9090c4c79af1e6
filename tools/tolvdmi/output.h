// What the subcommands print on standard output.
#pragma once

#include <cstdint>
#include <ostream>

// Calls DMI_IsNOLTMB, then the other seventeen exports in ordinal order, and
// prints each answer under its export name: one "name: value" line each, or
// one JSON object.
void PrintQueries(std::ostream &out, bool json);

// Prints the entry point and every record the reader built, types 0 to 15,
// each type's records in table order; as text or as one JSON object.
void PrintRecords(std::ostream &out, bool json);

// The physical address of the table that the entry point names (the reader
// keeps it translated into the window).
uint32_t TablePhysicalAddress();
