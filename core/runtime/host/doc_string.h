#pragma once
// LoadDocString: the core's user-interface strings by number, read from the
// process-wide string table.

/// Copies string number `id` of the process-wide string table into `buffer`,
/// at most `size` - 1 units, and terminates it; a number the table lacks gives
/// an empty string. A size below 1 leaves the buffer untouched. Thread-safe
/// once the table is filled.
void LoadDocString(unsigned id, char16_t* buffer, int size);
