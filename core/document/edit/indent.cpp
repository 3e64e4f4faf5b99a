// Indentation strings, tab and space conversion, the conversion of a line range with
// undo, and the search for the statement and block that decide automatic indentation.

#include "core/document/doc_core.h"
#include "core/document/edit/insert_char_parts.h"
#include "core/document/edit/tab_space_length.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/charset_info.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsIndentBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

/// Display width of the cluster at text[i] as the layout gives it (the cells of its first
/// character; marks, selectors and joined jamo after it add none); n receives its units.
int32_t ClusterWidth(const char16_t* text, size_t size, size_t i, size_t& n)
{
    const char16_t* end = ClusterEnd(text + i, text + size, false);
    n = size_t(end - (text + i));
    return CCharsetInfo::ClusterCells(text + i, end);
}

/// The walk of a tab-to-space conversion from column: each tab gives the spaces up to the
/// next tab stop to spaces(count), each other character cluster is given to kept(at, units)
/// and advances the column by the cells the layout gives it, so that the text after every
/// tab stays on the screen column it had.
template <class TSpaces, class TKept>
int32_t WalkTabsToSpaces(int tab, int32_t column, std::u16string_view text, TSpaces&& spaces, TKept&& kept)
{
    int32_t tabs = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == u'\t') {
            const int32_t next = (column / tab + 1) * tab;
            spaces(size_t(next - column));
            column = next;
            ++tabs;
            ++i;
            continue;
        }
        size_t n = 1;
        column += ClusterWidth(text.data(), text.size(), i, n);
        kept(i, n);
        i += n;
    }
    return tabs;
}

}  // namespace

int64_t ov::TabToSpaceLength(const CDocCore& doc, int32_t column, std::u16string_view text)
{
    if (text.find(u'\t') == std::u16string_view::npos)
        return int64_t(text.size());
    int64_t length = 0;
    WalkTabsToSpaces(
        std::max(doc.GetConfigTabSpace(), 1), column, text, [&](size_t count) { length += int64_t(count); },
        [&](size_t, size_t n) { length += int64_t(n); });
    return length;
}

int32_t CDocCore::GetIndentWidth(const char16_t* text, int32_t n) const
{
    const int tab = std::max(GetConfigTabSpace(), 1);
    int32_t width = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u' ')
            width += 1;
        else if (c == 0x3000)
            width += 2;
        else if (c == u'\t')
            width = m_nCsvMode ? width + 1 : (width / tab + 1) * tab;
        else
            break;
    }
    return width;
}

// The configuration's number is taken as stored (its low bits): at most MaxTabSpace, as a tab width.
int CDocCore::GetConfigIndentSpace() const
{
    const int space = EditInfoOf(*this).m_nIndentSpace;
    return space > 0 ? ov::ClampTabSpace(space) : std::max(GetConfigTabSpace(), 1);
}

int32_t CDocCore::ReduceIndent(const std::u16string& indent, int32_t width) const
{
    const int tab = std::max(GetConfigTabSpace(), 1);
    int32_t sum = 0;
    for (size_t i = 0; i < indent.size(); ++i) {
        const char16_t c = indent[i];
        if (!IsIndentBlank(c))
            break;
        if (sum >= width)
            return int32_t(i);
        sum = c == u' ' ? sum + 1 : c == 0x3000 ? sum + 2 : (sum / tab + 1) * tab;
    }
    return int32_t(indent.size());
}

void CDocCore::IncreaseIndent(std::u16string& indent, int32_t target) const
{
    const int tab = std::max(GetConfigTabSpace(), 1);
    int32_t width = GetIndentWidth(indent.data(), int32_t(indent.size()));
    while (target - width >= tab) {
        indent += u'\t';
        width = GetIndentWidth(indent.data(), int32_t(indent.size()));
    }
    if (target > width)
        indent.append(size_t(target - width), u' ');
}

void CDocCore::IncreaseIndentDiff(std::u16string& indent, int32_t target) const
{
    const size_t before = indent.size();
    IncreaseIndent(indent, target);
    indent.erase(0, before);
}

int32_t CDocCore::TabToSpaceRef(int32_t column, std::u16string& text) const
{
    if (text.find(u'\t') == std::u16string::npos)
        return 0;
    const int tab = std::max(GetConfigTabSpace(), 1);
    std::u16string out;
    out.reserve(size_t(ov::TabToSpaceLength(*this, column, text)));
    const int32_t tabs = WalkTabsToSpaces(
        tab, column, text, [&](size_t count) { out.append(count, u' '); },
        [&](size_t at, size_t n) { out.append(text, at, n); });
    text.swap(out);
    return tabs;
}

bool CDocCore::SpaceToTabRef(std::u16string& text) const
{
    const int tab = std::max(GetConfigTabSpace(), 1);
    int32_t column = 0;
    size_t run = 0;
    for (; run < text.size() && (text[run] == u' ' || text[run] == u'\t'); ++run)
        column = text[run] == u' ' ? column + 1 : (column / tab + 1) * tab;
    if (column < tab)
        return false;
    std::u16string out(size_t(column / tab), u'\t');
    out.append(size_t(column % tab), u' ');
    out.append(text, run, std::u16string::npos);
    text.swap(out);
    return true;
}
