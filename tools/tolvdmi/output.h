// What the subcommands print on standard output.
#pragma once

#include <string>

// The output is collected in a string and written with C stdio: the tool
// uses no C++ streams, whose file buffers would make tolvdmi.exe import
// msvcrt functions that Windows 95 and 98 lack (_fstat64).

// Calls DMI_IsNOLTMB, then the other seventeen exports in ordinal order, and
// appends each answer under its export name to `out`: one "name: value" line
// each, or one JSON object.
void PrintQueries(std::string &out, bool json);

// Appends the entry point and every record the reader built, a list for each
// type it keeps (ForEachRecordType), each type's records in table order; as
// text or as one JSON object.
void PrintRecords(std::string &out, bool json);
