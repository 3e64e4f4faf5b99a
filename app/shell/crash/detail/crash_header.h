#pragma once
// The parts of a crash record prepared outside the handler: the header and the product
// lines of a report's details.

#include <cstdint>
#include <string>

namespace ov::app {

/// "Orvane for Linux <version>", the operating system and "Architecture: x86_64", one line
/// each.
std::string CrashProductLines();
/// The record header: the product lines, the executable's build id and load address, the
/// processor, memory, interface language, locale, executable path and the crash count.
std::string BuildCrashHeader();
/// Whether the catcher's handlers are installed in this process.
bool CrashCatcherInstalled();
/// Seconds since 1970 when this process started; the current time when unknown.
int64_t ProcessStartTime();

}  // namespace ov::app
