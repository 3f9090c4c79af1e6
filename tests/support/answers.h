// The answers of the eighteen exported queries, as a caller sees them, keyed
// by export name: numbers in decimal, texts in single quotes, no text as
// null. Shared by the tests that compare whole sets of answers.
#pragma once

#include <map>
#include <string>

#include "fixture.h"

using Answers = std::map<std::string, std::string>;

// Asks every query once, DMI_IsNOLTMB first, as a caller would. Without
// `withCPUInfo` DMI_GetCPUInfo is left out (it writes the module's record).
Answers AskAll(bool withCPUInfo = true);

// The answers of a module whose getters all fail: DMI_IsNOLTMB 0, every
// text empty, every number 0, every pointer null; DMI_IsDMI20BIOS as given.
Answers FailedAnswers(int dmi20 = 0);

// A small table such as the maker's own machine holds: BIOS, a base board
// whose maker carries the signature, a notebook chassis (lock bit set) and a
// central processor.
Bytes TypicalTable();

// What every query answers on TypicalTable.
Answers TypicalAnswers();
