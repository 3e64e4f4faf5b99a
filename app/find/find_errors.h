#pragma once
// The words a failed find shows in the status bar: "not found" only when nothing was found;
// a bad number range, a bad expression, a fuzzy pattern that cannot be used, memory running
// out, a document still being read and any other failure each say what happened.

#include <cstdint>
#include <string>
#include <string_view>

/// The status of a find refused because its document is still being read.
constexpr int32_t OVFindStillReading = int32_t(0xA00000F0u);
/// The status of an extract refused because the separator it would write (the extract
/// options' separator line, the filter extract's delimiter) holds U+0000, which the text
/// roads of the extract would cut it at: nothing is extracted and no document is made.
constexpr int32_t OVSeparatorHoldsNul = int32_t(0xA00000C4u);

/// The message of a find's status: empty for 0 (found) and for a cancelled find.
std::string OVFindErrorText(int32_t status);
/// The message of a highlight set over a line too long for its regular expression (one
/// without a bound on its matches, a line longer than the engine's window): that line
/// shows no match, and why.
std::string OVHighlightTooLongText();
/// The message of a replace's status: as a find's, but 0x80004005 says the document cannot
/// be changed, 0xA00000CD that the find or replacement text holds U+0000, 0x80070057 that a
/// value given to it is out of range (the words of every command) and 0x8007000E that memory ran out
/// before the replace changed anything.
std::string OVReplaceErrorText(int32_t status);
/// The message of a frequent-item count's status: as a find's, but 0x80004004 says a cell
/// being edited could not be finished and 0x80004001 that a document opened as a large file
/// cannot be counted.
std::string OVFrequentErrorText(int32_t status);
/// Why a frequent-item count refused a string to ignore holding U+0000, naming the string by
/// its shown part (the text before the U+0000) so the user can find its row.
std::string OVNulIgnoredText(std::string_view shown);
/// The message of an extract into a new document from the Find panel: as a find's, but a
/// line too long for a document says so and that no document was made (the panel shows
/// none after a failure).
std::string OVExtractErrorText(int32_t status);
/// Whether the status calls for a beep beside its message (every failure but a cancel).
bool OVFindErrorBeeps(int32_t status);
