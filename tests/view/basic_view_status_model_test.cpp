// A seeded model check of the status fields over hostile documents: lines holding tabs,
// surrogate pairs, lone surrogate halves, combining marks and selectors, wide characters,
// U+0000, digits, signs, grouping and decimal characters, CR LF and LF line ends and a last
// line without an end, in five storages (lines in memory, on the temporary line file, read in
// place from UTF-16 LE and UTF-8 files and from a file of code page 1252). After every random
// caret move or selection, a plainly written reference gives each field the user sees: the
// position (by code points and by display columns, from one or from zero), the character code
// at the caret, the selected characters, words, lines and columns, the sum and average of the
// selected numbers, the mode's name, the bookmarks toggled now and then and the selection mode.
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/status_text.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::EStore;
using ov::test::FillStore;
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::Storable;
using ov::test::StoreName;

// ---- the reference ----------------------------------------------------------------------

constexpr int TabWidth = 4;

struct CLine {
    std::u16string text;
    std::u16string end;  // u"\r\n", u"\n" or empty for the last line
};

bool IsMark(char16_t c)
{
    return c >= 0x0300 && c <= 0x036F;
}

bool IsSelector(char16_t c)
{
    return c >= 0xFE00 && c <= 0xFE0F;
}

/// Units of the character at text[i]: a pair, then one selector (unless the character is
/// one) and the marks after it; U+0000 alone.
size_t ClusterUnits(const std::u16string& text, size_t i)
{
    size_t n = 1;
    if (text[i] == 0)
        return 1;
    if (IsHighHalf(text[i]) && i + 1 < text.size() && IsLowHalf(text[i + 1]))
        n = 2;
    if (i + n < text.size() && IsSelector(text[i + n]) && !IsSelector(text[i]))
        ++n;
    while (i + n < text.size() && IsMark(text[i + n]))
        ++n;
    return n;
}

/// Units of the width cluster at text[i]: as ClusterUnits, but U+0000 is a unit like any
/// other (a mark or selector after it joins it).
size_t WidthUnits(const std::u16string& text, size_t i)
{
    if (text[i] != 0)
        return ClusterUnits(text, i);
    size_t n = 1;
    if (i + n < text.size() && IsSelector(text[i + n]))
        ++n;
    while (i + n < text.size() && IsMark(text[i + n]))
        ++n;
    return n;
}

/// Display columns of text[0, x), character by character: tabs to the next stop, wide
/// characters two, others one; the selector and marks a character takes add nothing.
int64_t Columns(const std::u16string& text, size_t x)
{
    int64_t col = 0;
    for (size_t i = 0; i < x && i < text.size(); i += text[i] == u'\t' ? 1 : WidthUnits(text, i)) {
        const char16_t c = text[i];
        if (c == u'\t')
            col = (col / TabWidth + 1) * TabWidth;  // a tab takes nothing after it
        else if (c == 0x3042 || c == 0x4E00 || (IsHighHalf(c) && i + 1 < text.size() && IsLowHalf(text[i + 1])))
            col += 2;
        else
            col += 1;
    }
    return col;
}

/// Columns before x with a tab counting one column (the default column mode on a line that
/// holds a tab): the width rule runs over the whole line, so a selector or mark after a tab
/// joins it.
int64_t ColumnsTabOne(const std::u16string& text, size_t x)
{
    int64_t col = 0;
    for (size_t i = 0; i < x && i < text.size(); i += WidthUnits(text, i)) {
        const char16_t c = text[i];
        col += (c == 0x3042 || c == 0x4E00 || (IsHighHalf(c) && i + 1 < text.size() && IsLowHalf(text[i + 1]))) ? 2 : 1;
    }
    return col;
}

/// Code points before x as the editor counts them: every unit but the low surrogate halves
/// (a pair counts one; a lone low half, like the half of a pair, counts none).
int64_t CodePoints(const std::u16string& text, size_t x)
{
    int64_t n = 0;
    for (size_t i = 0; i < x && i < text.size(); ++i)
        n += !IsLowHalf(text[i]);
    return n;
}

/// The grouping character the status bar shows numbers with.
constexpr char16_t g_group = u',';

std::string Grouped(int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int i = int(digits.size()) - 3; i > 0 && g_group; i -= 3)
        digits.insert(size_t(i), 1, char(g_group));
    return (n < 0 ? "-" : "") + digits;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::string HexItem(unsigned v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

/// UTF-8 bytes of a UTF-16 text, a lone half as U+FFFD.
std::string Utf8Bytes(const std::u16string& s)
{
    return ToUtf8Bytes(s);
}

std::string CharCode(const std::vector<uint32_t>& points, const std::u16string& units, uint32_t codePage)
{
    std::string out;
    for (size_t i = 0; i < points.size() && i < 4; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, i == 0 ? "U+%04X" : " U+%04X", points[i]);
        out += text;
    }
    std::string items;
    const auto add = [&](unsigned v, int digits) { items += (items.empty() ? "" : " ") + HexItem(v, digits); };
    if (codePage == 65001) {
        for (unsigned char b : Utf8Bytes(units))
            add(b, 2);
    } else if (codePage == 0 || codePage == 65537 || codePage == 65538) {
        for (char16_t u : units)
            add(u, 4);
    } else if (units == u"\r\n") {
        items = "0x0D 0x0A";
    } else if (codePage == 1252 && units.size() == 1 && (units[0] < 0x80 || (units[0] >= 0xA0 && units[0] <= 0xFF))) {
        add(units[0], 2);
    }
    return items.empty() ? out : out + "(" + items + ")";
}

/// Number tokens of the text and their sum, as the status bar's scanners read them ("." the
/// decimal and "," the grouping character).
struct CSums {
    bool real = false;
    int64_t intSum = 0;
    double realSum = 0;
    int64_t count = 0;
};

CSums SumNumbers(const std::u16string& t, char16_t dec, char16_t group)
{
    struct CToken {
        bool real;
        std::u16string text;
    };
    std::vector<CToken> tokens;
    const size_t n = t.size();
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    for (size_t i = 0; i < n;) {
        const char16_t c = t[i];
        if (!digit(c) && c != dec && c != u'-') {
            ++i;
            continue;
        }
        size_t j = i;
        if (t[j] == u'-')
            ++j;
        long lastG = -1;
        size_t end = 0;
        bool early = false;
        for (;; ++j) {
            if (j < n && digit(t[j]))
                continue;
            if (j < n && group && t[j] == group) {
                if (lastG < 0 || long(j) - lastG == 4) {
                    lastG = long(j);
                    continue;
                }
                end = size_t(lastG);
                early = true;
                break;
            }
            if (lastG >= 0 && long(j) - lastG != 4) {
                end = size_t(lastG);
                early = true;
            } else {
                end = j;
            }
            break;
        }
        bool real = false;
        if (!early && end < n && (t[end] == dec || t[end] == u'e')) {
            real = true;
            size_t k = end + 1;
            if (t[end] == u'e') {
                if (k < n && (t[k] == u'+' || t[k] == u'-'))
                    ++k;
                while (k < n && digit(t[k]))
                    ++k;
            } else {
                while (k < n && (digit(t[k]) || t[k] == dec))
                    ++k;
            }
            end = k;
        }
        if (end - i < 80)
            tokens.push_back({real, t.substr(i, end - i)});
        i = end + 1;
    }
    const auto integerValue = [&](const std::u16string& s, int64_t& value) {
        if (s.size() < 1 || s.size() > 18 || s == u"-")
            return false;
        int64_t v = 0;
        for (size_t k = s[0] == u'-' ? 1 : 0; k < s.size(); ++k) {
            if (group && s[k] == group)
                continue;
            if (!digit(s[k]))
                return false;
            v = v * 10 + (s[k] - u'0');
        }
        value = s[0] == u'-' ? -v : v;
        return true;
    };
    CSums sums;
    bool anyReal = false;
    for (const CToken& tok : tokens)
        anyReal |= tok.real;
    sums.real = anyReal;
    for (const CToken& tok : tokens) {
        int64_t v = 0;
        if (!tok.real) {
            if (integerValue(tok.text, v)) {
                sums.intSum += v;
                sums.realSum += double(v);
                ++sums.count;
            }
            continue;
        }
        std::string copy;
        for (char16_t c : tok.text)
            if (!group || c != group)
                copy += c == dec ? '.' : char(c);
        char* stop = nullptr;
        const double d = std::strtod(copy.c_str(), &stop);
        if (!copy.empty() && stop == copy.c_str() + copy.size()) {
            sums.realSum += d;
            ++sums.count;
        }
    }
    if (anyReal)
        sums.intSum = 0;
    return sums;
}

// ---- random documents ------------------------------------------------------------------

std::u16string Piece(std::mt19937& rng)
{
    static const std::u16string singles[] = {
        u"a", u"b", u"1", u"2", u"7", u"-", u" ", u"\t", u",", u".", u"e", u"\u0301", u"\uFE0F", u"\U0001F600",
        std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), u"\u3042", u"\u4E00",
        std::u16string(1, char16_t(0)), u"\u00E9", u"12", u"1,234", u"3.5", u"-4"};
    return singles[rng() % std::size(singles)];
}

std::vector<CLine> RandomLines(std::mt19937& rng, EStore store)
{
    std::vector<CLine> lines;
    const int count = 1 + int(rng() % 8);
    for (int y = 0; y < count; ++y) {
        std::u16string text;
        for (int k = int(rng() % 9); k > 0; --k)
            text += Piece(rng);
        lines.push_back({Storable(store, text), rng() % 3 == 0 ? u"\r\n" : u"\n"});
    }
    lines.back().end.clear();
    return lines;
}

struct CModel {
    std::vector<CLine> lines;

    std::u16string Text(CPointU a, CPointU b) const
    {
        std::u16string out;
        for (int64_t y = a.y; y <= b.y; ++y) {
            const std::u16string& t = lines[size_t(y)].text;
            const size_t from = y == a.y ? size_t(a.x) : 0;
            const size_t to = y == b.y ? size_t(b.x) : t.size();
            if (from < to)
                out += t.substr(from, to - from);
            if (y < b.y)
                out += lines[size_t(y)].end;
        }
        return out;
    }
    int64_t Words(CPointU a, CPointU b) const
    {
        int64_t words = 0;
        for (int64_t y = a.y; y <= b.y; ++y) {
            const std::u16string& t = lines[size_t(y)].text;
            const size_t from = y == a.y ? size_t(a.x) : 0;
            const size_t to = y == b.y ? size_t(b.x) : t.size();
            uint8_t prev = 1;
            for (size_t i = from; i < to; ++i) {
                const uint8_t type = g_abBasicWordType[t[i]];
                words += prev != 1 && prev != type;
                prev = type;
            }
            words += from < to && prev != 1;
        }
        return words;
    }
};

/// A caret position at a character start of a random line.
CPointU RandomPoint(std::mt19937& rng, const CModel& m)
{
    const int64_t y = int64_t(rng() % m.lines.size());
    const std::u16string& t = m.lines[size_t(y)].text;
    std::vector<size_t> starts;
    for (size_t x = 0; x < t.size(); x += ClusterUnits(t, x))
        starts.push_back(x);
    starts.push_back(t.size());
    return CPointU{int64_t(starts[rng() % starts.size()]), y};
}

std::string FieldText(ov::CBasicView& view, int code)
{
    std::u16string text = u"stale";
    EXPECT_TRUE(view.GetStatusText(code, text, false));
    return Narrow(text);
}

constexpr int Seeds = 20;

}  // namespace

TEST(BasicViewStatusModel, FieldsMatchTheReferenceAfterEveryStep)
{
    CPaneSettingsGuard settings;
    for (EStore store : AllStores) {
        for (int seed = 1; seed <= Seeds; ++seed) {
            SCOPED_TRACE(std::string(StoreName(store)) + ", seed " + std::to_string(seed));
            std::mt19937 rng(uint32_t(seed) * 2654435761u + uint32_t(store));
            CModel model{RandomLines(rng, store)};
            std::u16string flat;
            for (const CLine& l : model.lines)
                flat += l.text + l.end;
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillStore(doc, store, flat, file, true));
            ASSERT_EQ(doc.GetLineCount(), int64_t(model.lines.size()));
            doc.Config().m_CustomizeInfo.m_nTabSpace = TabWidth;
            doc.ReCalcPos(true, 0, -1, false);
            CTestPaneView pane(doc);
            std::vector<bool> marked(model.lines.size(), false);  // the bookmarked lines
            for (int step = 0; step < 30; ++step) {
                CCustomizeInfo& props = doc.Config().m_CustomizeInfo;
                // Now and then a bookmark toggled on a line without a selection: the bookmarks
                // field counts the marked lines.
                if (rng() % 4 == 0) {
                    const int64_t y = int64_t(rng() % model.lines.size());
                    pane.data().m_bSel = 0;
                    pane.view.JumpLogical(CPointU{0, y}, false, true, -1);
                    pane.view.ToggleBookmark(2);
                    marked[size_t(y)] = !marked[size_t(y)];
                }
                props.m_bShowLogicalLine = uint8_t(rng() % 4);
                const bool zeroBase = rng() % 4 == 0;
                props.m_byteShowLineNum = zeroBase ? 0x02 : 0;
                const CPointU caret = RandomPoint(rng, model);
                pane.view.JumpLogical(caret, false, true, -1);
                const bool select = rng() % 3 != 0;
                CPointU top = caret, bottom = caret;
                if (select) {
                    const CPointU anchor = RandomPoint(rng, model);
                    pane.data().m_bSel = 1;
                    pane.data().m_ptSelStart = anchor;
                    pane.data().m_ptSelEnd = caret;
                    const bool anchorFirst = anchor.y < caret.y || (anchor.y == caret.y && anchor.x <= caret.x);
                    top = anchorFirst ? anchor : caret;
                    bottom = anchorFirst ? caret : anchor;
                } else {
                    pane.data().m_bSel = 0;
                }
                const std::u16string& line = model.lines[size_t(caret.y)].text;
                std::string trace = "step " + std::to_string(step) + ", caret " + std::to_string(caret.x) + "," +
                                    std::to_string(caret.y) + " in [" + ov::test::HexPrintable(line) + "]";
                if (select)
                    trace += ", selection " + std::to_string(top.x) + "," + std::to_string(top.y) + " to " +
                             std::to_string(bottom.x) + "," + std::to_string(bottom.y);
                SCOPED_TRACE(trace);
                ASSERT_EQ(pane.Caret().x, caret.x);
                ASSERT_EQ(pane.Caret().y, caret.y);

                const int64_t base = zeroBase ? 0 : 1;
                // Mode 0 shows the view caret as the pane keeps it, 1 the display columns
                // with a tab as one column, 2 code points, 3 display columns to tab stops.
                const uint8_t columnMode = props.m_bShowLogicalLine;
                const int64_t shownLine = columnMode == 0 ? pane.data().m_ptViewCaret.y : caret.y;
                const int64_t column = columnMode == 0   ? pane.data().m_ptViewCaret.x
                                       : columnMode == 1 ? (line.find(u'\t') != std::u16string::npos
                                                                ? ColumnsTabOne(line, size_t(caret.x))
                                                                : Columns(line, size_t(caret.x)))
                                       : columnMode == 2 ? CodePoints(line, size_t(caret.x))
                                                         : Columns(line, size_t(caret.x));
                EXPECT_EQ(FieldText(pane.view, 2), "Ln " + Grouped(shownLine + base) + ", Col " + Grouped(column + base))
                    << "column mode " << int(columnMode);

                if (!select || (top.y == bottom.y && top.x == bottom.x)) {
                    std::string code;
                    if (size_t(caret.x) >= line.size()) {
                        const std::u16string& end = model.lines[size_t(caret.y)].end;
                        if (!end.empty())
                            code = CharCode(end == u"\r\n" ? std::vector<uint32_t>{13, 10} : std::vector<uint32_t>{10},
                                            end, doc.m_nCodePage);
                    } else {
                        const std::u16string units = line.substr(size_t(caret.x), ClusterUnits(line, size_t(caret.x)));
                        std::vector<uint32_t> points;
                        std::u16string shown;  // the units of the first four code points
                        for (size_t i = 0; i < units.size(); ++i) {
                            const bool pair = IsHighHalf(units[i]) && i + 1 < units.size() && IsLowHalf(units[i + 1]);
                            if (points.size() < 4)
                                shown += units.substr(i, pair ? 2 : 1);
                            if (pair) {
                                points.push_back(0x10000 + ((uint32_t(units[i]) - 0xD800) << 10) +
                                                 (uint32_t(units[i + 1]) - 0xDC00));
                                ++i;
                            } else {
                                points.push_back(units[i]);
                            }
                        }
                        code = CharCode(points, shown, doc.m_nCodePage);
                    }
                    if (!select) {
                        EXPECT_EQ(FieldText(pane.view, 3), code) << "code page " << doc.m_nCodePage;
                    }
                }

                const std::u16string selected = select ? model.Text(top, bottom) : std::u16string();
                EXPECT_EQ(FieldText(pane.view, 9), "Characters: " + Grouped(int64_t(selected.size())));
                EXPECT_EQ(FieldText(pane.view, 10), "Words: " + Grouped(select ? model.Words(top, bottom) : 0));
                const int64_t lines = select ? bottom.y - top.y + (bottom.x != 0 ? 1 : 0) : 0;
                EXPECT_EQ(FieldText(pane.view, 11),
                          "Lines: " + Grouped(lines) + " of " + Grouped(int64_t(model.lines.size())));
                std::string sum = " ", average = " ";
                if (select) {
                    const CNumberLocale locale = doc.FrameNumberLocale();
                    const CSums s = SumNumbers(selected, locale.m_wchDec, locale.m_wchThousand);
                    if (s.count > 0 && s.real) {
                        sum = Narrow(FormatStatusNumber(s.realSum));
                        average = Narrow(FormatStatusNumber(s.realSum / double(s.count)));
                    } else if (s.count > 0) {
                        sum = Grouped(s.intSum);
                        const int64_t q = s.intSum / s.count, r = s.intSum - q * s.count;
                        average = r == 0 ? Grouped(q)
                                         : Narrow(FormatStatusNumber(double(q) + double(r) / double(s.count)));
                    }
                }
                EXPECT_EQ(FieldText(pane.view, 14), "Sum: " + sum) << "selected [" << ov::test::HexPrintable(selected)
                                                                     << "]";
                EXPECT_EQ(FieldText(pane.view, 13), "Average: " + average);
                // Without separated values no columns are selected of none; the mode's name is
                // the plain-text one; a line or box selection mode says so, none says nothing.
                EXPECT_EQ(FieldText(pane.view, 12), "Columns: 0 of 0");
                EXPECT_EQ(FieldText(pane.view, 16), "Plain text");
                EXPECT_EQ(FieldText(pane.view, 17),
                          "Bookmarks: " + Grouped(int64_t(std::count(marked.begin(), marked.end(), true))));
                EXPECT_EQ(FieldText(pane.view, 20), "");
                // The selection mode as the pane's mode commands set it (the commands of the
                // box and line keys, from no mode), the step's selection put back after each.
                {
                    const CViewData kept = pane.data();
                    const auto restore = [&] {
                        CViewData& d = pane.data();
                        if (d.m_pSelArray != kept.m_pSelArray)
                            delete d.m_pSelArray;
                        d.m_pSelArray = kept.m_pSelArray;
                        d.m_nSelMode = kept.m_nSelMode;
                        d.m_bSel = kept.m_bSel;
                        d.m_bBox = kept.m_bBox;
                        d.m_bLine = kept.m_bLine;
                        d.m_ptSelStart = kept.m_ptSelStart;
                        d.m_ptSelEnd = kept.m_ptSelEnd;
                        d.m_ptLogicalCaret = kept.m_ptLogicalCaret;
                        d.m_ptViewCaret = kept.m_ptViewCaret;
                    };
                    pane.data().m_nSelMode = 0;
                    pane.view.SelectBox();
                    EXPECT_EQ(FieldText(pane.view, 20), "Box selection");
                    restore();
                    pane.data().m_nSelMode = 0;
                    pane.view.SelectLine(true);
                    EXPECT_EQ(FieldText(pane.view, 20), "Line selection");
                    restore();
                }

                // Now and then several selections, in line order and apart: the lines field
                // counts the lines of each, the words field the words of each, the sums read
                // their texts one after another, and no character code shows.
                if (rng() % 3 != 0)
                    continue;
                std::vector<CPointU> points;
                for (int k = 2 + int(rng() % 4); k > 0; --k)
                    points.push_back(RandomPoint(rng, model));
                std::sort(points.begin(), points.end(), [](CPointU a, CPointU b) {
                    return a.y != b.y ? a.y < b.y : a.x < b.x;
                });
                auto* sels = new std::vector<CSel>;
                int64_t selLines = 0, selWords = 0;
                std::u16string joined;
                for (size_t k = 0; k + 1 < points.size(); k += 2) {
                    const CPointU a = points[k], b = points[k + 1];
                    sels->push_back(CSel{a.y, b.y, b.y, int32_t(a.x), int32_t(b.x), int32_t(b.x), -1});
                    selLines += b.y - a.y + 1;
                    selWords += model.Words(a, b);
                    joined += (joined.empty() && k == 0 ? u"" : u"\n") + model.Text(a, b);
                }
                pane.view.JumpLogical(sels->back().m_nEndLine >= 0 ? CPointU{sels->back().m_nEndPos, sels->back().m_nEndLine}
                                                                    : CPointU{0, 0},
                                      false, true, -1);
                delete pane.data().m_pSelArray;
                pane.data().m_pSelArray = sels;
                pane.data().m_bSel = 1;
                pane.data().m_ptSelStart = CPointU{sels->front().m_nStartPos, sels->front().m_nStartLine};
                pane.data().m_ptSelEnd = CPointU{sels->back().m_nEndPos, sels->back().m_nEndLine};
                SCOPED_TRACE("several selections [" + ov::test::HexPrintable(joined) + "]");
                EXPECT_EQ(FieldText(pane.view, 11),
                          "Lines: " + Grouped(selLines) + " of " + Grouped(int64_t(model.lines.size())));
                EXPECT_EQ(FieldText(pane.view, 10), "Words: " + Grouped(selWords));
                EXPECT_EQ(FieldText(pane.view, 3), "");
                const CNumberLocale locale = doc.FrameNumberLocale();
                const CSums s = SumNumbers(joined, locale.m_wchDec, locale.m_wchThousand);
                const bool allEmpty = std::all_of(sels->begin(), sels->end(), [](const CSel& x) { return x.IsEmpty(); });
                std::string multiSum = " ";
                if (!allEmpty && s.count > 0)
                    multiSum = s.real ? Narrow(FormatStatusNumber(s.realSum)) : Grouped(s.intSum);
                EXPECT_EQ(FieldText(pane.view, 14), "Sum: " + multiSum);
                delete pane.data().m_pSelArray;
                pane.data().m_pSelArray = nullptr;
                pane.data().m_bSel = 0;
            }
        }
    }
}
