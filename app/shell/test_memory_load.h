#pragma once
// The memory load a started editor reads instead of the machine's when a test names one:
// the environment variable OV_TEST_MEMORY_LOAD, read once at the program entry.

#include <cstdint>
#include <optional>

/// The variable's name. For tests only: users must not set it. It replaces the machine's
/// memory load for the whole process, so a low value hides real memory pressure, and 0
/// turns the memory guard of undo off (no question whether to go on without undo, however
/// little memory is left).
/// The widget and end-to-end tests start the editor (through OV_ORVANE) with it set, so that
/// the memory of a shared machine, which every document's undo checks, the replace loops,
/// the file reader's budget, the text heaps and the sort selector read, brings up no
/// question whether to go on without undo in a case that does not ask for one.
/// No setting can serve instead:
/// - the undo checks' threshold is "host.memoryThreshold" in Settings.json, which no
///   command-line argument reaches (turning "AutoMemorySizes" off with the argument
///   "-AutoMemorySizes 0" only stops the start-up setting it to 90), and the cases write
///   Settings.json whole for their own purposes;
/// - a threshold above 100 would only stop the undo question: the text heaps (their own
///   load threshold), the sort selector (a load of 60 or less) and the file reader's budget
///   still read the load, so only a load source takes the machine out of every reader.
inline constexpr const char* OVTestMemoryLoadVariable = "OV_TEST_MEMORY_LOAD";

/// The load a value of the variable names: a whole number of percent, 0 to 100, in decimal
/// digits alone (no sign, no space); nothing for any other text or none.
std::optional<std::uint32_t> OVParseTestMemoryLoad(const char* text);

/// When text (a value of the variable, or null for none) names a load (OVParseTestMemoryLoad),
/// makes it the process-wide memory load (`ov::SetProcessMemoryLoadSource`) and answers true;
/// a text that names none is told on standard error and the machine's load stays.
bool OVTakeTestMemoryLoadFrom(const char* text);

/// OVTakeTestMemoryLoadFrom on the variable's value in the environment. Called at the
/// program entry, before any document is made.
bool OVTakeTestMemoryLoad();
