// Structure tables the Windows tests serve to TOLVDMI.dll, with the answers
// its eighteen exports must give for them (in the form AskAll writes).
#pragma once

#include <string>
#include <vector>

#include "support/table_bytes.h"

// A machine of the maker's own: BIOS, base board "NOLT Corporation", a
// notebook chassis, a math processor and then the central processor.
Bytes MakerBoardTable();
std::vector<std::string> MakerBoardAnswers();

// The same machine with another maker's base board: the getters stay closed.
Bytes OtherBoardTable();

// What every export answers while the getters are closed, or when there are
// no records at all; `dmi20` is DMI_IsDMI20BIOS's answer.
std::vector<std::string> ClosedAnswers(int dmi20);
