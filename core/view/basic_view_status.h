#pragma once
// Helpers of the pane's status texts that tests and the benchmarks reach directly.

#include <cstdint>
#include <initializer_list>
#include <string>

class CDocCore;

namespace ov {

/// Lines of [first, end) whose record is not hidden, walked chunk by chunk.
int64_t CountShownLines(const CDocCore* doc, int64_t first, int64_t end);
/// String number id of the core's table (at most 259 units); empty when missing.
std::u16string LoadStatusString(unsigned id);
/// String number id with its placeholders filled by texts, in order.
std::u16string FormatStatusStringId(unsigned id, std::initializer_list<std::u16string> texts);
/// A copy of one line's text; empty for a line outside the document.
std::u16string GetLineCString(CDocCore* doc, int64_t line);
/// A copy of at most most units of one line's text from unit from; empty for a line outside
/// the document or a start at or past its end.
std::u16string LineUnitsFrom(CDocCore* doc, int64_t line, int64_t from, int64_t most);

}  // namespace ov
