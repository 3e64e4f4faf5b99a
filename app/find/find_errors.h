#pragma once
// The words a failed find shows in the status bar: "not found" only when nothing was found;
// a bad number range, a bad expression, a fuzzy pattern that cannot be used, memory running
// out and any other failure each say what happened.

#include <cstdint>
#include <string>

/// The message of a find's status: empty for 0 (found) and for a cancelled find.
std::string OVFindErrorText(int32_t status);
/// Whether the status calls for a beep beside its message (every failure but a cancel).
bool OVFindErrorBeeps(int32_t status);
