#pragma once
// The plain model of a document's lines that the sort model checks compare with: each line's
// text and line end, its text as the document holds it, a description for failure messages,
// what Undo or Redo offers first, and the whole-document sort's rule for line ends (which
// line keeps which end once the lines are in their new order).

#include "core/document/doc_core.h"
#include "core/document/history/undo_info.h"
#include "core/document/str_line.h"
#include "tests/support/text/units_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A line of the model: its text and its line end (LineEndLf, LineEndCr, LineEndCrLf or
/// LineEndNone).
struct CModelLine {
    std::u16string text;
    uint8_t end = LineEndLf;
    bool operator==(const CModelLine& o) const { return text == o.text && end == o.end; }
};

/// The text a line end writes.
inline const char16_t* LineEndText(uint8_t end)
{
    return end == LineEndCrLf ? u"\r\n" : end == LineEndCr ? u"\r" : end == LineEndLf ? u"\n" : u"";
}

/// The document's text the lines make.
inline std::u16string ModelText(const std::vector<CModelLine>& lines)
{
    std::u16string text;
    for (const CModelLine& l : lines)
        text += l.text + LineEndText(l.end);
    return text;
}

/// Each line as [text|end], its text's units printable, at most `most` characters of each.
inline std::string DescribeModelLines(const std::vector<CModelLine>& lines, size_t most = std::string::npos)
{
    std::string out;
    for (const CModelLine& l : lines)
        out += "[" + PrintableUnits(l.text, most) + "|" + std::to_string(int(l.end)) + "] ";
    return out;
}

/// What Undo or Redo offers first: nothing, or the kind and text of its entry.
inline std::string FirstOffer(CDocCore& doc, bool redo, size_t most = std::string::npos)
{
    if (redo ? doc.IsRedoEmpty() : doc.IsUndoEmpty())
        return "nothing";
    std::vector<CUndoInfo> entries;
    doc.GetUndoInfoArrayCore(entries, 1, redo, false);
    if (entries.empty())
        return "no entry";
    return std::to_string(entries[0].m_nCode & ~UndoInfoNotModified) + " " + PrintableUnits(entries[0].m_strText, most);
}

/// The whole-document sort on the model. The lines of the range take part (the last one
/// too when it holds text) in the order `orderOf(items)` gives, a permutation of their
/// indices; the last line, when it takes part, lends its place's line end to the line that
/// leaves it and keeps none itself (the default end `defEnd` when the line above has none);
/// a CR-only line that comes to stand over an empty LF-only line becomes CR LF. False when
/// nothing changes (fewer than two lines take part, or the order leaves every line).
template <class TOrderOf>
bool SortWholeModel(std::vector<CModelLine>& lines, uint8_t defEnd, TOrderOf orderOf)
{
    const size_t n = lines.size();
    const bool lastTakesPart = !lines.back().text.empty();
    const size_t end = lastTakesPart ? n : n - 1;
    if (end < 2)
        return false;
    const std::vector<CModelLine> before = lines;
    const uint8_t lastEnd = lines[n - 1].end;
    if (lastTakesPart)
        lines[n - 1].end = n > 1 && lines[n - 2].end != LineEndNone ? lines[n - 2].end : defEnd;
    const std::vector<CModelLine> items(lines.begin(), lines.begin() + std::ptrdiff_t(end));
    const std::vector<size_t> order = orderOf(items);
    for (size_t i = 0; i < end; ++i)
        lines[i] = items[order[i]];
    std::vector<size_t> hits;
    for (size_t p = 0; p + 3 <= n && p + 1 <= end; ++p)
        if (lines[p].end == LineEndCr && lines[p + 1].end == LineEndLf && lines[p + 1].text.empty())
            hits.push_back(p);
    for (size_t p : hits)
        lines[p].end = LineEndCrLf;
    if (lastTakesPart)
        lines[n - 1].end = lastEnd;
    return !(lines == before);
}
