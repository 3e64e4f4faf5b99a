#pragma once
// What the tests of documents that keep only so many lines loaded look at: each line's
// text with its own line end, whether a line's text takes room in memory, and what is
// wrong with the loaded lines' list.

#include "core/document/basic_doc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace ov::test {

/// Each line's text and its own line end after a bar.
inline std::vector<std::u16string> LinesOf(CBasicDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.GetLineText(y) + u"|" + char16_t(u'0' + doc.RecordAt(y)->GetLineEnd()));
    return lines;
}

/// Text in memory that takes room (an empty line's text takes none).
inline bool TextLoaded(const CStrLine* rec)
{
    return rec->m_pText && rec->m_pText != &EmptyStrStruct && rec->m_pText->m_nLen > 0;
}

/// What is wrong with the loaded lines' list: a line named twice or past the end, a named
/// line whose text is not loaded, a line loaded from its stored copy (not edited) that the
/// list does not name, a pending release past the end, a pin left; empty when nothing is.
inline std::string ListFault(CBasicDoc& doc)
{
    const int64_t n = doc.GetLineCount();
    std::set<int64_t> listed;
    for (const int64_t y : doc.m_aLoadedLines) {
        if (y < 0 || y >= n)
            return "the list names line " + std::to_string(y) + " of " + std::to_string(n);
        if (!listed.insert(y).second)
            return "the list names line " + std::to_string(y) + " twice";
        if (!doc.RecordAt(y)->m_pText)
            return "the list names line " + std::to_string(y) + ", which is not loaded";
    }
    for (int64_t y = 0; y < n; ++y)
        if (TextLoaded(doc.RecordAt(y)) && !doc.RecordAt(y)->IsHeld() && !listed.count(y))
            return "line " + std::to_string(y) + " is loaded and not listed";
    for (const int64_t y : doc.m_anReleasePending)
        if (y < 0 || y >= n)
            return "a pending release names line " + std::to_string(y);
    if (!doc.m_aPinnedLines.empty())
        return "a pin is left";
    return {};
}

/// Loads every line in turn: the lines whose loaded text is a copy of their stored text
/// (not edited) that stay loaded afterwards; no more than the limit.
inline size_t LoadedAfterReadingAll(CBasicDoc& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        EXPECT_NE(doc.GetStrLine(y), nullptr) << y;
    size_t loaded = 0;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        loaded += TextLoaded(doc.RecordAt(y)) && !doc.RecordAt(y)->IsHeld() ? 1 : 0;
    return loaded;
}

}  // namespace ov::test
