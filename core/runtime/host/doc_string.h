#pragma once
// LoadDocString: the core's user-interface strings by number, read from the
// process-wide string table, with built-in English texts behind it.

/// Copies string number `id` of the process-wide string table into `buffer`,
/// at most `size` - 1 units, and terminates it; a number the table lacks takes
/// its built-in English text, and one without either gives an empty string. A size below 1 leaves the buffer untouched. Thread-safe
/// once the table is filled.
void LoadDocString(unsigned id, char16_t* buffer, int size);

/// The built-in English text of string number `id`, or null.
const char16_t* BuiltinDocString(unsigned id);
