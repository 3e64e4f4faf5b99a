// The cell text of split and combine, and the part cutter.

#include "core/csv/split_parts.h"

#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>

namespace {

/// The inside of a quoted cell with each doubled quote made one, into out; false (out
/// then undefined) when a quote that is not doubled stands inside: reading would drop it
/// and what follows, so the cell is read as its raw text instead.
bool ReadQuoted(std::u16string_view inner, char16_t q, std::u16string& out)
{
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == q) {
            if (i + 1 < inner.size() && inner[i + 1] == q) {
                out += q;
                ++i;
                continue;
            }
            return false;
        }
        out += inner[i];
    }
    return true;
}

}  // namespace

bool IsEnclosedCell(const CSV& mode, const char16_t* cell, int32_t len)
{
    return len >= 2 && cell[0] == mode.m_chQ && cell[len - 1] == mode.m_chQ;
}

bool ReadSplitCell(const CSV& mode, const char16_t* cell, int32_t len, std::u16string& out)
{
    out.clear();
    const std::u16string_view s(cell, size_t(std::max(len, 0)));
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        if (s.find(u'\\') == s.npos)
            break;
        DecodeEscapedCell(s.data(), int64_t(s.size()), out);
        return true;
    case ECsvKind::Quote:
        if (!IsEnclosedCell(mode, cell, len))
            break;
        if (ReadQuoted(s.substr(1, s.size() - 2), mode.m_chQ, out))
            return true;
        out.clear();
        break;
    case ECsvKind::Plain:
        if (!IsEnclosedCell(mode, cell, len))
            break;
        out.assign(s.substr(1, s.size() - 2));
        return true;
    }
    out.assign(s);
    return false;
}

void CutSplitParts(std::u16string_view text, std::u16string_view separator, int32_t limit, bool keepRest,
                   CSplitParts& out)
{
    out.m_parts.clear();
    out.m_bDropped = false;
    const size_t most = limit < 1 ? SIZE_MAX : size_t(limit);
    size_t from = 0;
    while (!separator.empty()) {
        const size_t at = text.find(separator, from);
        if (at == text.npos)
            break;
        if (out.m_parts.size() + 1 == most) {
            // The last allowed part: the rest goes with it, or is dropped.
            if (keepRest)
                break;
            out.m_parts.push_back(text.substr(from, at - from));
            out.m_bDropped = true;
            return;
        }
        out.m_parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    out.m_parts.push_back(text.substr(from));
}

bool SplitTextForcesQuotes(const CSV& mode, std::u16string_view text)
{
    if (CsvKindOf(mode) != ECsvKind::Quote)
        return false;
    const std::u16string_view sep(mode.m_szDelimiter, size_t(SepLength(mode)));
    if (mode.m_bAllowDelimiter && (text.find(mode.m_chQ) != text.npos || text.find(sep) != text.npos))
        return true;
    return mode.m_bAllowNL && (text.find(u'\r') != text.npos || text.find(u'\n') != text.npos);
}
