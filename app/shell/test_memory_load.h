#pragma once
// The memory load a started editor reads instead of the machine's when a test names one:
// the environment variable OV_TEST_MEMORY_LOAD, read once at the program entry.

#include <cstdint>
#include <optional>

/// The variable's name. A test route only: the widget and end-to-end tests start the editor
/// (through OV_ORVANE) with it set, so that the memory of a shared machine, which every
/// document's undo checks, the replace loops, the file reader and the text heaps read,
/// brings up no question whether to go on without undo in a case that does not ask for one.
/// The settings are no such route: the start-up sets the memory threshold to 90 while the
/// option "AutoMemorySizes" is on, and the cases write Settings.json and options.json whole
/// for their own purposes.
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
