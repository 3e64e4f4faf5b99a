// The undo replay of the structure tests: the document's text as one LF-joined string,
// the group's records applied to it backwards, the document rebuilt from the result.

#include "tests/support/document/structure_doubles.h"

#include "core/document/history/history_list.h"
#include "core/search/replace_template.h"

#include <cstring>

namespace {

size_t OffsetOf(const std::vector<std::u16string>& lines, int64_t x, int64_t y)
{
    size_t offset = 0;
    for (int64_t i = 0; i < y && size_t(i) < lines.size(); ++i)
        offset += lines[size_t(i)].size() + 1;
    return offset + size_t(x);
}

}  // namespace

void UndoLastGroupForTest(CTestDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.TextOf(y));
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    CHistoryList& list = doc.m_UndoList;
    while (!list.Empty()) {
        const CHistoryRecord r = list.Back();
        const uint32_t op = r.Op();
        if (op == HistoryOp::DeleteText) {
            text.insert(OffsetOf(lines, r.topX, r.topY), r.string ? r.string : u"");
        } else if (op == HistoryOp::InsertRange) {
            const size_t a = OffsetOf(lines, r.topX, r.topY);
            const size_t b = OffsetOf(lines, r.bottomX, r.bottomY);
            text.erase(a, b - a);
        }
        list.Truncate(list.Size() - 1);
        // Offsets of the next record count on the text as it is now.
        lines.clear();
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == u'\n') {
                lines.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        if (r.StartsGroup())
            break;
    }
    doc.RemoveAll(true);
    doc.AppendLines(lines);
}

bool CTestOutlineHooks::ReplaceMatch(CLineBuf& buf, CRegex& regex, const char16_t* replace)
{
    std::u16string out;
    if (m_bFailReplace || !ExpandReplaceString(out, &regex, replace, true, nullptr, nullptr))
        return false;
    if (!buf.m_p || buf.m_n <= int(out.size()))
        buf.GetBuf(int(out.size()) + 1);
    std::memcpy(buf.m_p, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return true;
}
