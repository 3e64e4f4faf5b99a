// Pivot Table and Unpivot over hostile tables against a plain reference written here from
// the rules: quoted cells holding separators, quotes and line breaks, escaped separators,
// empty cells, ragged lines, no heading line or several, keys that differ only by letter
// case, by quoting or by Unicode normalization, U+0000 and lone surrogates in keys, many
// distinct keys, numbers with signs, exponents, grouping, NaN- and inf-like text and values
// that overflow; every line storage and one or several workers. After every command the
// document's lines, its mode, its modified flag and what Undo and Redo offer (and give back,
// the caret inside the document) are compared; a refusal changes nothing. A table whose
// quoted cells hold line breaks is made on the first run, over its records joined into one
// line each.
//
// Two rules of the reference differ from the written rule on purpose, as the code does,
// because the written rule gives a plainly wrong number there: integer sums are exact (a
// 64-bit sum would wrap over, giving a sum of the wrong sign), and real results are written
// whole (cut to their first 99 characters, 1.7976931348623157e308 with 16 decimals would
// lose digits and read as another number). No seam forces hash collisions: the many-keys
// tables give the hash its chances, and a key differing only past a U+0000 or by case is
// told apart by its text, not its hash.

#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/psort/sort_list.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::u16string>;
using Row = std::vector<std::u16string>;

class CHostileDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
};

/// The document's lines without their ends.
Lines LinesOf(CDocCore& doc)
{
    Lines out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(&doc, text, buf);
        if (text.m_p)
            out.emplace_back(text.m_p, size_t(text.m_nLen));
        else
            out.emplace_back(rec->m_pText || rec->m_cbStored ? u"<unreadable>" : u"");
    }
    return out;
}

/// The modes of the model, added for the length of the test: quoted comma, plain tab, an
/// escaped comma and a quoted two-unit separator.
struct CModel {
    const char* name;
    const char16_t* sep;
    bool quoted;
    bool escape;
};
constexpr CModel Models[] = {
    {"quoted comma", u",", true, false},
    {"plain tab", u"\t", false, false},
    {"escaped comma", u",", false, true},
    {"quoted double colon", u"::", true, false},
};

class CModesScope {
public:
    CModesScope() : m_saved(g_SVArray)
    {
        for (const CModel& m : Models) {
            g_SVArray.push_back(CSV(u"model", -1, m.sep, -1, m.quoted, m.quoted, 0, 16, 1, 0, m.escape, 10000, false,
                                    nullptr, u'"'));
            m_anModes.push_back(uint8_t(g_SVArray.size()));
        }
    }
    ~CModesScope() { g_SVArray = m_saved; }
    CModesScope(const CModesScope&) = delete;
    CModesScope& operator=(const CModesScope&) = delete;
    std::vector<uint8_t> m_anModes;

private:
    std::vector<CSV> m_saved;
};

/// The cells of a line by the rules, as they stand (quotes and escapes kept). Quoted modes:
/// a cell that starts with the quote runs to the next quote that is not doubled and the
/// separator after it. Escaped modes: a separator after a backslash is part of the cell.
/// Plain modes: separators end cells.
Row CellsOf(const CModel& m, const std::u16string& line)
{
    const std::u16string sep(m.sep);
    const size_t n = line.size(), s = sep.size();
    const auto sepAt = [&](size_t i) { return i + s <= n && line.compare(i, s, sep) == 0; };
    Row cells;
    size_t begin = 0;
    for (;;) {
        size_t i = begin;
        if (m.quoted && i < n && line[i] == u'"') {
            size_t j = i + 1;
            while (j < n) {
                if (line[j] == u'"') {
                    if (j + 1 < n && line[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j < n ? j + 1 : n;
        }
        while (i < n && !(sepAt(i) && !(m.escape && i > 0 && line[i - 1] == u'\\')))
            ++i;
        cells.push_back(line.substr(begin, i - begin));
        if (i >= n)
            break;
        begin = i + s;
    }
    return cells;
}

std::u16string Cell(const Row& cells, int32_t k)
{
    return k >= 0 && size_t(k) < cells.size() ? cells[size_t(k)] : std::u16string();
}

/// The integer reader: 1 to 18 units, an optional '-', digits with the group character
/// passed over, up to the first other unit.
std::optional<int64_t> ReadInt(const std::u16string& c, char16_t group)
{
    if (c.empty() || c.size() > 18)
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (c[0] == u'-') {
        if (c.size() == 1)
            return std::nullopt;
        negative = true;
        i = 1;
    }
    int64_t v = 0;
    bool taken = false;
    for (; i < c.size(); ++i) {
        if (c[i] >= u'0' && c[i] <= u'9')
            v = v * 10 + (c[i] - u'0');
        else if (!group || c[i] != group)
            break;
        taken = true;
    }
    if (!taken)
        return std::nullopt;
    return negative ? -v : v;
}

/// The real reader: leading tabs and spaces skipped, then up to 63 units of digits and
/// + - . E e converted with C conventions.
std::optional<double> ReadReal(const std::u16string& c)
{
    size_t i = 0;
    while (i < c.size() && (c[i] == u' ' || c[i] == u'\t'))
        ++i;
    std::string run;
    for (; i < c.size() && run.size() < 63; ++i) {
        const char16_t ch = c[i];
        if (!((ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.' || ch == u'E' || ch == u'e'))
            break;
        run += char(ch);
    }
    if (run.empty())
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double v = strtod_l(run.c_str(), &end, cLocale);
    if (end == run.c_str())
        return std::nullopt;
    return v;
}

std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::u16string FormatInt(__int128 v)
{
    std::string s;
    const bool negative = v < 0;
    unsigned __int128 u = negative ? (unsigned __int128)0 - (unsigned __int128)v : (unsigned __int128)v;
    do {
        s.insert(s.begin(), char('0' + int(u % 10)));
        u /= 10;
    } while (u);
    return Ascii((negative ? "-" : "") + s);
}

std::u16string FormatReal(double v, int32_t decimals)
{
    std::vector<char> buf(512);
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
    if (n >= int(buf.size())) {
        buf.resize(size_t(n) + 1);
        n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
    }
    return Ascii(std::string(buf.data(), size_t(std::max(n, 0))));
}

struct CPivotRequest {
    int32_t row = 0, col = -1, value = -1;
    uint8_t type = PivotCount;
    int32_t decimals = 0;
    int32_t heading = 1;
    bool totalCols = false, totalRows = false;
};

/// One output cell's state: every value folded in its exact form.
struct CAcc {
    __int128 isum = 0;
    double dsum = 0;
    int64_t count = 0;
    bool found = false;
    int64_t imax = INT64_MIN, imin = INT64_MAX;
    double dmax = -1.7976931348623157e308, dmin = 1.7976931348623157e308;
    void Add(const CAcc& o)
    {
        isum += o.isum;
        dsum += o.dsum;
        count += o.count;
        found = found || o.found;
        imax = std::max(imax, o.imax);
        imin = std::min(imin, o.imin);
        dmax = std::max(dmax, o.dmax);
        dmin = std::min(dmin, o.dmin);
    }
};

/// The aggregate of a cell's state as written (empty when nothing was read; counts and
/// sums of totals write 0).
std::u16string Written(const CPivotRequest& r, const CAcc& a, bool total)
{
    const bool real = r.decimals != 0;
    switch (r.type) {
    case PivotCount: return a.found || total ? FormatInt(a.count) : u"";
    case PivotSum:
        if (!a.found && !total)
            return u"";
        return real ? FormatReal(a.dsum, r.decimals) : FormatInt(a.isum);
    case PivotAverage:
        if (a.count == 0)
            return u"";
        return real ? FormatReal(a.dsum / double(a.count), r.decimals) : FormatInt(a.isum / a.count);
    case PivotMax:
        if (!a.found)
            return u"";
        return real ? FormatReal(a.dmax, r.decimals) : FormatInt(a.imax);
    default:
        if (!a.found)
            return u"";
        return real ? FormatReal(a.dmin, r.decimals) : FormatInt(a.imin);
    }
}

/// The pivot table of the lines by the rules (keys by first appearance).
Lines RefPivot(const CModel& m, const Lines& doc, const CPivotRequest& r, char16_t group, const char16_t* rowLabel,
               const char16_t* colLabel)
{
    const std::u16string sep(m.sep);
    const bool lastEmpty = !doc.empty() && doc.back().empty();
    const int64_t end = int64_t(doc.size()) - (lastEmpty ? 1 : 0);
    std::vector<Row> cells;
    for (int64_t y = 0; y < end; ++y)
        cells.push_back(CellsOf(m, doc[size_t(y)]));
    const auto cellOf = [&](int64_t y, int32_t k) {
        return k < 0 ? doc[size_t(y)] : Cell(cells[size_t(y)], k);
    };
    // The heading lines name no cell for column -1 (the whole line): theirs is empty.
    const auto headOf = [&](int64_t y, int32_t k) { return k < 0 ? std::u16string() : cellOf(y, k); };
    const bool columns = r.col >= 0;
    const int32_t v = r.value >= 0 ? r.value : r.col;
    std::vector<std::u16string> rowKeys, colKeys;
    std::map<std::u16string, size_t> rowIndex, colIndex;
    std::vector<int64_t> rowFirst;
    for (int64_t y = r.heading; y < end; ++y) {
        const std::u16string k = cellOf(y, r.row);
        if (rowIndex.emplace(k, rowKeys.size()).second) {
            rowKeys.push_back(k);
            rowFirst.push_back(y);
        }
        if (columns) {
            const std::u16string c = cellOf(y, r.col);
            if (colIndex.emplace(c, colKeys.size()).second)
                colKeys.push_back(c);
        }
    }
    const size_t n = columns ? std::max<size_t>(colKeys.size(), 1) : 1;
    std::vector<std::vector<CAcc>> acc(rowKeys.size(), std::vector<CAcc>(n));
    const bool real = r.decimals != 0;
    for (int64_t y = r.heading; y < end; ++y) {
        CAcc& a = acc[rowIndex[cellOf(y, r.row)]][columns ? colIndex[cellOf(y, r.col)] : 0];
        if (!columns && r.type == PivotCount) {
            ++a.count;
            a.found = true;
            continue;
        }
        const std::u16string c = cellOf(y, v);
        if (r.type == PivotCount) {
            if (!c.empty()) {
                ++a.count;
                a.found = true;
            }
            continue;
        }
        if (real) {
            const std::optional<double> d = ReadReal(c);
            if (!d)
                continue;
            a.dsum += *d;
            a.dmax = std::max(a.dmax, *d);
            a.dmin = std::min(a.dmin, *d);
        } else {
            const std::optional<int64_t> i = ReadInt(c, group);
            if (!i)
                continue;
            a.isum += *i;
            a.imax = std::max(a.imax, *i);
            a.imin = std::min(a.imin, *i);
        }
        ++a.count;
        a.found = true;
    }
    Lines out;
    const int32_t h = std::max(r.heading, 1);
    for (int32_t i = 0; i < h; ++i) {
        std::u16string line = r.heading > 0 && i < end ? headOf(i, r.row) : u"";
        if (i == h - 1) {
            if (columns)
                for (const std::u16string& c : colKeys)
                    line += sep + c;
            else
                line += sep + (end > 0 ? headOf(0, v) : u"");
        } else {
            for (size_t c = 0; c < n; ++c)
                line += sep;
        }
        if (columns && r.totalRows) {
            line += sep;
            if (i == h - 1)
                line += rowLabel;
        }
        out.push_back(line);
    }
    std::vector<CAcc> table(n);
    for (size_t k = 0; k < rowKeys.size(); ++k) {
        std::u16string line = cellOf(rowFirst[k], r.row);
        CAcc all;
        for (size_t c = 0; c < n; ++c) {
            line += sep + Written(r, acc[k][c], false);
            table[c].Add(acc[k][c]);
            all.Add(acc[k][c]);
        }
        if (columns && r.totalRows)
            line += sep + Written(r, all, true);
        out.push_back(line);
    }
    if (r.totalCols) {
        std::u16string line = colLabel;
        CAcc all;
        for (size_t c = 0; c < n; ++c) {
            line += sep + Written(r, table[c], true);
            all.Add(table[c]);
        }
        if (columns && r.totalRows)
            line += sep + Written(r, all, true);
        out.push_back(line);
    }
    if (lastEmpty)
        out.push_back(u"");
    return out;
}

/// A value as a cell of the mode holds it: quoted when it holds the separator, the quote or
/// a line break (quoted modes), a separator escaped with a backslash (escaped modes).
std::u16string Stored(const CModel& m, const std::u16string& value)
{
    const std::u16string sep(m.sep);
    if (m.escape) {
        std::u16string out;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.compare(i, sep.size(), sep) == 0 || value[i] == u'\\')
                out += u'\\';
            out += value[i];
        }
        return out;
    }
    if (!m.quoted)
        return value;
    const bool needs = value.find(sep) != std::u16string::npos || value.find(u'"') != std::u16string::npos ||
                       value.find_first_of(u"\r\n") != std::u16string::npos;
    if (!needs)
        return value;
    std::u16string out = u"\"";
    for (const char16_t c : value) {
        out += c;
        if (c == u'"')
            out += u'"';
    }
    return out + u"\"";
}

/// The text a user reads in a stored cell: a quoted cell without its quotes and with its
/// doubled quotes single; an escaped separator or backslash without its backslash.
std::u16string Readable(const CModel& m, const std::u16string& raw)
{
    const std::u16string sep(m.sep);
    std::u16string out;
    if (m.escape) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size() && (raw[i + 1] == u'\\' || raw.compare(i + 1, sep.size(), sep) == 0))
                ++i;
            out += raw[i];
        }
        return out;
    }
    if (!m.quoted || raw.empty() || raw[0] != u'"')
        return raw;
    size_t i = 1;
    for (; i < raw.size(); ++i) {
        if (raw[i] == u'"') {
            if (i + 1 < raw.size() && raw[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            break;
        }
        out += raw[i];
    }
    if (i >= raw.size())
        return raw;  // no closing quote: the quote is text
    return out + raw.substr(i + 1);
}

/// The unpivot of the lines by the rules; nullopt when the heading line has fewer cells
/// than there are flags.
std::optional<Lines> RefUnpivot(const CModel& m, const Lines& doc, const std::vector<bool>& flags, int32_t heading,
                                int32_t footer, const std::u16string& attr, const std::u16string& value)
{
    const std::u16string sep(m.sep);
    const bool lastEmpty = !doc.empty() && doc.back().empty();
    const int64_t end = int64_t(doc.size()) - (lastEmpty ? 1 : 0);
    const int64_t dataEnd = std::max<int64_t>(heading, end - footer);
    const Row head = CellsOf(m, doc[size_t(heading - 1)]);
    if (head.size() < flags.size())
        return std::nullopt;
    std::vector<int> kept, values;
    for (size_t i = 0; i < flags.size(); ++i)
        (flags[i] ? values : kept).push_back(int(i));
    Lines out;
    std::u16string line;
    for (const int k : kept)
        line += head[size_t(k)] + sep;
    out.push_back(line + Stored(m, attr) + sep + Stored(m, value));
    for (int64_t y = heading; y < dataEnd; ++y) {
        const Row cells = CellsOf(m, doc[size_t(y)]);
        for (const int v : values) {
            const std::u16string cell = Cell(cells, v);
            if (cell.empty())
                continue;
            line.clear();
            for (size_t i = 0; i < kept.size(); ++i)
                line += (i ? sep : u"") + Cell(cells, kept[i]);
            if (!kept.empty())
                line += sep;
            // A value column's heading becomes a cell value, stored as the mode stores one.
            out.push_back(line + Stored(m, Readable(m, head[size_t(v)])) + sep + cell);
        }
    }
    if (lastEmpty)
        out.push_back(u"");
    return out;
}

/// The hostile values a cell may hold (stored for the mode when used).
const std::u16string KeyValues[] = {
    u"a", u"A", u"b", u"\u00E9", u"e\u0301", u"x\u0000y"s, u"x", u"\xD800", u"\xDC00z", u"",
    u" a", u"a ", u"p,q", u"q\"r", u"t\tu", u"::", u"\\", u"\u00A0", u"\U0001F600", u"\uFEFFa",
};
const std::u16string NumberValues[] = {
    u"12",  u"-5",     u"+3",       u"1,234",  u"1e3",       u"2.5E-1", u"-0",  u" 7",  u"\t8",   u"nan",
    u"inf", u"NaN",    u"Infinity", u"1e309",  u"-1e309",    u"1.7976931348623157e308", u"999999999999999999",
    u"9999999999999999999", u"-999999999999999999", u"",  u"abc",  u"12abc", u"0x10", u"1.5.6", u"--3", u"e5",
    u".",   u"\"5\"",  u"5\u0000"s,  u"\u0661", u"1\u00A0000", u"0.1",    u"-.5", u"1e-400", u"00012", u"\uFF11",
};

/// A table of the model: lines of cells in a mode, sometimes ragged, sometimes a quoted
/// line break (two document lines), sometimes very many distinct keys.
struct CTable {
    const CModel* model = nullptr;
    uint8_t mode = 0;
    Lines lines;
    bool lastEmpty = false;
    int32_t columns = 0;
    /// A quoted cell holds a line break.
    bool broken = false;
};

/// A value the mode can hold: a tab in a tab mode, or a backslash before a separator of an
/// escaped mode would change the cells, so those are left out there.
std::u16string Holdable(const CModel& m, std::u16string v)
{
    if (!m.quoted && !m.escape) {
        std::u16string out;
        for (size_t i = 0; i < v.size(); ++i)
            if (v.compare(i, std::u16string_view(m.sep).size(), m.sep) != 0)
                out += v[i];
        return out;
    }
    if (m.escape && !v.empty() && v.back() == u'\\')
        v += u'.';
    return v;
}

CTable MakeTable(std::mt19937& rng, const CModesScope& modes)
{
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    CTable t;
    const size_t mi = pick(std::size(Models));
    t.model = &Models[mi];
    t.mode = modes.m_anModes[mi];
    t.columns = int32_t(2 + pick(4));
    const bool many = pick(12) == 0;
    const size_t lines = many ? 2500 + pick(800) : pick(25);
    const int keyPool = int(1 + pick(std::size(KeyValues)));
    for (size_t y = 0; y < lines + 2; ++y) {
        Row row;
        int32_t cells = t.columns;
        if (pick(60) == 0)
            cells += pick(2) ? 1 : -1;  // a ragged line
        for (int32_t c = 0; c < cells; ++c) {
            std::u16string v;
            if (many && c == 0)
                v = u"k" + Ascii(std::to_string(rng() % (lines / 2 + 1)));
            else if (c % 2 == 0)
                v = KeyValues[pick(size_t(keyPool))];
            else
                v = NumberValues[pick(std::size(NumberValues))];
            v = Holdable(*t.model, v);
            std::u16string stored = Stored(*t.model, v);
            // Sometimes a value quoted that needs no quotes, a different key than the bare one.
            if (t.model->quoted && pick(10) == 0 && stored == v)
                stored = u"\"" + v + u"\"";
            row.push_back(stored);
        }
        std::u16string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += (c ? std::u16string(t.model->sep) : u"") + row[c];
        t.lines.push_back(line);
    }
    // A quoted cell with a line break in it: two lines of the document.
    if (t.model->quoted && pick(25) == 0 && t.lines.size() > 3) {
        const size_t cut = t.lines[2].find(t.model->sep);
        t.lines[2] = u"\"a\nb\"" + t.lines[2].substr(cut == std::u16string::npos ? t.lines[2].size() : cut);
        t.broken = true;
    }
    t.lastEmpty = pick(3) == 0;
    return t;
}

std::u16string Joined(const CTable& t)
{
    std::u16string text;
    for (size_t i = 0; i < t.lines.size(); ++i)
        text += t.lines[i] + (i + 1 < t.lines.size() || t.lastEmpty ? u"\r\n" : u"");
    return text;
}

/// Every line has as many cells as the first (the empty last line aside).
bool SameCellCounts(const CModel& m, const Lines& doc)
{
    const bool lastEmpty = !doc.empty() && doc.back().empty();
    const size_t end = doc.size() - (lastEmpty ? 1 : 0);
    for (size_t y = 1; y < end; ++y)
        if (CellsOf(m, doc[y]).size() != CellsOf(m, doc[0]).size())
            return false;
    return true;
}

void Copy(char16_t (&to)[80], const std::u16string& from)
{
    std::memset(to, 0, sizeof to);
    std::char_traits<char16_t>::copy(to, from.data(), std::min<size_t>(from.size(), 79));
}

/// The lines for a trace, non-ASCII units as \\x escapes.
std::string Shown(const Lines& lines)
{
    std::string out;
    for (const std::u16string& line : lines) {
        for (const char16_t c : line) {
            if (c >= 32 && c < 127) {
                out += char(c);
            } else {
                char hex[12];
                std::snprintf(hex, sizeof hex, "\\x%X", unsigned(c));
                out += hex;
            }
        }
        out += '\n';
    }
    return out;
}

/// The table's records, one line each: the lines a layout makes of a table whose quoted
/// cells hold line breaks (the command's first run joins them and goes on over them). The
/// document's lines (split at the breaks, as read from the storage) are joined again with
/// the breaks the records hold.
Lines RecordsOf(const CTable& t, const Lines& split)
{
    Lines out;
    size_t at = 0;
    for (const std::u16string& record : t.lines) {
        std::u16string joined;
        size_t i = 0;
        while (at < split.size()) {
            joined += split[at++];
            size_t brk = i;
            while (brk < record.size() && record[brk] != u'\r' && record[brk] != u'\n')
                ++brk;
            if (brk >= record.size())
                break;
            const size_t after = record[brk] == u'\r' && brk + 1 < record.size() && record[brk + 1] == u'\n' ? brk + 2
                                                                                                          : brk + 1;
            joined += record.substr(brk, after - brk);
            i = after;
        }
        out.push_back(joined);
    }
    while (at < split.size())
        out.push_back(split[at++]);
    return out;
}

/// What the user sees of a document outside its text.
struct CSeen {
    uint8_t mode;
    bool modified;
    /// The steps Undo and Redo offer.
    int64_t undo, redo;
    bool operator==(const CSeen&) const = default;
};
CSeen SeenOf(CDocCore& doc)
{
    return {doc.m_nCsvMode, doc.m_bModified != 0, doc.GetUndoGroupCount(false, -1), doc.GetUndoGroupCount(true, -1)};
}

/// A command as the view starts one: a step of its own.
template <class TCommand>
ov::HRESULT AsStep(CDocCore& doc, TCommand&& command)
{
    doc.GetEditState().m_bNewUndoGroup = true;
    return command();
}

/// The text a save writes.
std::u16string SavedText(CDocCore& doc)
{
    std::u16string out;
    for (const std::u16string& line : SavedLines(doc))
        out += line;
    return out;
}

/// After a command that changed the document: one undo step gives the lines and the seen
/// state of before back, its redo the new lines; the caret of each lies inside the text.
/// A table whose lines were joined at a quoted line break gets its text back in lines as
/// a read would make them: there only the saved text is compared.
void CheckUndoRedo(CDocCore& doc, const Lines& before, const CSeen& seenBefore, const Lines& after, bool joined)
{
    const CSeen seenAfter = SeenOf(doc);
    const std::u16string savedAfter = SavedText(doc);
    EXPECT_EQ(seenAfter.mode, seenBefore.mode);
    EXPECT_TRUE(seenAfter.modified);
    EXPECT_EQ(seenAfter.undo, seenBefore.undo + 1);
    EXPECT_EQ(seenAfter.redo, 0);
    CPointU caret{-1, -1};
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    if (!joined) {
        EXPECT_EQ(LinesOf(doc), before);
    }
    // Records joined at quoted line breaks stay marked modified, as the layout marked them.
    EXPECT_EQ(SeenOf(doc), (CSeen{seenBefore.mode, seenBefore.modified || joined, seenBefore.undo, 1}));
    EXPECT_TRUE(caret.y >= 0 && caret.y < doc.GetLineCount()) << caret.y;
    if (caret.y >= 0 && caret.y < doc.GetLineCount()) {
        EXPECT_LE(caret.x, doc.GetLineLength(caret.y, true));
    }
    ASSERT_TRUE(UndoOnce(doc, true, &caret));
    EXPECT_EQ(SeenOf(doc), seenAfter);
    if (joined) {
        EXPECT_EQ(SavedText(doc), savedAfter);
        return;
    }
    EXPECT_EQ(LinesOf(doc), after);
    EXPECT_TRUE(caret.y >= 0 && caret.y < doc.GetLineCount()) << caret.y;
}

/// After a refused command: nothing a save writes changed (records joined at their quoted
/// line breaks are the same text), nor, unless the table was joined so, the lines read
/// (`split`) and the seen state. A joined table's layout joined lines at quotes as any look
/// at the columns does (marking the document modified): nothing Undo or Redo offers came
/// of it.
void CheckRefusal(CDocCore& doc, const Lines& split, const std::u16string& savedBefore, const CSeen& seenBefore,
                  bool joined)
{
    EXPECT_EQ(SavedText(doc), savedBefore);
    if (!joined) {
        EXPECT_EQ(LinesOf(doc), split);
        EXPECT_EQ(SeenOf(doc), seenBefore);
        return;
    }
    const CSeen seen = SeenOf(doc);
    EXPECT_EQ(seen.mode, seenBefore.mode);
    EXPECT_EQ(seen.undo, seenBefore.undo);
    EXPECT_EQ(seen.redo, seenBefore.redo);
}

/// A table whose rows or columns were ordered by value holds the reference table's lines
/// and cells in another order: every body line is a line of the reference (found by its
/// row key), its cells moved as the heading's column keys moved; heading and totals lines
/// keep their places.
void ExpectReordered(const CModel& m, const Lines& after, const Lines& reference, size_t headingLines, size_t bodyLines,
                     bool columns)
{
    ASSERT_EQ(after.size(), reference.size());
    const size_t h = headingLines;
    std::vector<size_t> perm;
    const Row outHead = CellsOf(m, after[h - 1]), refHead = CellsOf(m, reference[h - 1]);
    ASSERT_EQ(outHead.size(), refHead.size()) << Shown(after);
    for (size_t c = 0; c < outHead.size(); ++c) {
        if (!columns || c == 0) {
            perm.push_back(c);
            continue;
        }
        const auto at = std::find(refHead.begin() + 1, refHead.end(), outHead[c]);
        ASSERT_NE(at, refHead.end()) << "column " << c << "\n" << Shown(after);
        perm.push_back(size_t(at - refHead.begin()));
    }
    std::vector<size_t> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a column key twice\n" << Shown(after);
    std::map<std::u16string, Row> refBody;
    for (size_t y = h; y < h + bodyLines; ++y) {
        const Row cells = CellsOf(m, reference[y]);
        refBody[cells[0]] = cells;
    }
    for (size_t y = 0; y < after.size(); ++y) {
        const Row cells = CellsOf(m, after[y]);
        Row want;
        if (y >= h && y < h + bodyLines) {
            ASSERT_EQ(refBody.count(cells[0]), 1u) << "line " << y << "\n" << Shown(after);
            want = refBody[cells[0]];
        } else if (y + 1 == h || y >= h + bodyLines) {
            want = CellsOf(m, reference[y]);
        } else {
            EXPECT_EQ(after[y], reference[y]);
            continue;
        }
        ASSERT_EQ(cells.size(), want.size()) << "line " << y << "\n" << Shown(after);
        for (size_t c = 0; c < cells.size(); ++c)
            EXPECT_EQ(cells[c], want[perm[c]]) << "line " << y << " cell " << c << "\n" << Shown(after);
    }
}

struct CRun {
    EDocStorage storage;
    bool workers;
};
constexpr CRun Runs[] = {{EDocStorage::Memory, false}, {EDocStorage::Memory, true}, {EDocStorage::TempFile, true},
                         {EDocStorage::Utf16File, false}, {EDocStorage::Utf8File, true}};

class HostileModelTest : public ::testing::TestWithParam<size_t> {};

bool Fill(CHostileDoc& doc, const CTable& t, const CRun& run, std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, run.storage, Joined(t), file))
        return false;
    if (run.storage == EDocStorage::Utf16File)
        doc.m_nCodePage = 65537;
    doc.m_nCsvMode = t.mode;
    if (run.workers) {
        doc.m_nPivotForceSlots = 5;
        doc.m_nPivotMinLines = 2;
    }
    return true;
}

TEST_P(HostileModelTest, PivotTableGivesTheReferenceTable)
{
    const CRun& run = Runs[GetParam()];
    CModesScope modes;
    std::mt19937 rng(20270103u + unsigned(GetParam()));
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    int made = 0;
    for (int round = 0; round < 120; ++round) {
        const CTable t = MakeTable(rng, modes);
        const bool grouping = pick(2) == 0;
        SetBasicNumberLocale(u"en-US", grouping);
        CHostileDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, t, run, file));
        CPivotRequest r;
        r.row = pick(8) == 0 ? -1 : int32_t(pick(size_t(t.columns)));
        r.col = pick(3) == 0 ? -1 : int32_t(pick(size_t(t.columns)));
        r.value = pick(4) == 0 ? -1 : int32_t(pick(size_t(t.columns)));
        r.type = uint8_t(pick(5));
        if (r.col < 0 && r.value < 0)
            r.type = PivotCount;
        const int32_t decimals[] = {0, 0, 2, 1, 16, -1};
        r.decimals = decimals[pick(std::size(decimals))];
        r.heading = int32_t(pick(3));
        r.totalCols = pick(2);
        r.totalRows = pick(2);
        const std::u16string rowLabel = pick(4) ? u"All" : u"Gr,and \"all\"";
        const std::u16string colLabel = pick(4) ? u"Total" : u"T\u0000x"s;
        CPivotData data;
        data.m_nRowColumn = r.row;
        data.m_nColColumn = r.col;
        data.m_nValueColumn = r.value;
        data.m_nType = r.type;
        data.m_nDecimals = r.decimals;
        data.m_nHeadingLines = r.heading;
        data.m_bTotalCols = r.totalCols;
        data.m_bTotalRows = r.totalRows;
        Copy(data.m_szTotalRowLabel, rowLabel);
        Copy(data.m_szTotalColLabel, colLabel);
        // Sometimes the row keys, the column keys or both ordered by value (as text or as
        // numbers, up or down).
        const uint32_t sortKinds[] = {0u, ov::SortAscendingBit, SortTypeNumber | ov::SortAscendingBit, SortTypeNumber};
        const bool sortRows = r.row >= 0 && pick(4) == 0, sortCols = r.row >= 0 && r.col >= 0 && pick(4) == 0;
        if (sortRows)
            data.m_dwRowSort = SortListByType | ov::ovSortStable | sortKinds[pick(4)];
        if (sortCols)
            data.m_dwColSort = SortListByType | ov::ovSortStable | sortKinds[pick(4)];
        const std::u16string colLabelSeen(colLabel.c_str());  // up to its NUL
        Lines before = LinesOf(doc);
        const std::u16string savedBefore = SavedText(doc);
        const Lines split = before;
        if (t.broken)
            before = RecordsOf(t, split);
        const CSeen seenBefore = SeenOf(doc);
        const ov::HRESULT status = AsStep(doc, [&] { return doc.PivotTable(data); });
        const bool lastEmpty = !before.empty() && before.back().empty();
        const int64_t end = int64_t(before.size()) - (lastEmpty ? 1 : 0);
        SCOPED_TRACE(testing::Message() << "round " << round << " " << t.model->name << " row " << r.row << " col "
                                        << r.col << " value " << r.value << " type " << int(r.type) << " decimals "
                                        << r.decimals << " heading " << r.heading << " totals " << r.totalCols
                                        << r.totalRows << " grouping " << grouping << " sort " << data.m_dwRowSort
                                        << " " << data.m_dwColSort << "\n" << Shown(before));
        ov::HRESULT expected = 0;
        if (!SameCellCounts(*t.model, before))
            expected = ov::HRESULT(0xA0000014u);
        else if (end <= r.heading)
            expected = ov::HRESULT(0x80004005u);
        ASSERT_EQ(status, expected);
        if (expected != 0) {
            CheckRefusal(doc, split, savedBefore, seenBefore, t.broken);
            continue;
        }
        ++made;
        const Lines reference = RefPivot(*t.model, before, r, grouping ? u',' : 0, rowLabel.c_str(),
                                         colLabelSeen.c_str());
        const Lines after = LinesOf(doc);
        if (sortRows || sortCols) {
            const size_t h = size_t(std::max(r.heading, 1));
            const size_t body = reference.size() - h - (r.totalCols ? 1 : 0) - (lastEmpty ? 1 : 0);
            ExpectReordered(*t.model, after, reference, h, body, sortCols);
            if (HasFailure())
                return;
        } else {
            ASSERT_EQ(after, reference);
        }
        CheckUndoRedo(doc, before, seenBefore, after, t.broken);
        if (HasFatalFailure() || HasFailure())
            return;
    }
    SetBasicNumberLocale(u"", false);
    EXPECT_GE(made, 50) << "most tables give a pivot table";
}

TEST_P(HostileModelTest, UnpivotGivesTheReferenceTable)
{
    const CRun& run = Runs[GetParam()];
    CModesScope modes;
    std::mt19937 rng(20270104u + unsigned(GetParam()));
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    const std::u16string Labels[] = {u"attr", u"value", u"a,b", u"q\"", u"", u"x::y", u"l\u0000m"s, u"\xD800"};
    int made = 0;
    for (int round = 0; round < 120; ++round) {
        const CTable t = MakeTable(rng, modes);
        CHostileDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, t, run, file));
        std::vector<bool> flags(size_t(t.columns));
        for (size_t i = 0; i < flags.size(); ++i)
            flags[i] = pick(2);
        if (pick(10) == 0)
            flags.push_back(true);  // more flags than heading cells
        const int32_t heading = int32_t(1 + pick(2));
        const int32_t footer = int32_t(pick(3));
        const std::u16string attr = Labels[pick(std::size(Labels))];
        const std::u16string value = Labels[pick(std::size(Labels))];
        CUnpivotData data;
        data.m_vColumns = flags;
        data.m_nHeadingLines = heading;
        data.m_nFooterLines = footer;
        Copy(data.m_szAttrLabel, attr);
        Copy(data.m_szValueLabel, value);
        const std::u16string attrSeen(attr.c_str()), valueSeen(value.c_str());
        Lines before = LinesOf(doc);
        const std::u16string savedBefore = SavedText(doc);
        const Lines split = before;
        if (t.broken)
            before = RecordsOf(t, split);
        const CSeen seenBefore = SeenOf(doc);
        const ov::HRESULT status = AsStep(doc, [&] { return doc.Unpivot(&data); });
        SCOPED_TRACE(testing::Message() << "round " << round << " " << t.model->name << " heading " << heading
                                        << " footer " << footer << " flags " << flags.size() << "\n"
                                        << Shown(before));
        const bool lastEmpty = !before.empty() && before.back().empty();
        const int64_t end = int64_t(before.size()) - (lastEmpty ? 1 : 0);
        std::optional<Lines> reference;
        ov::HRESULT expected = 0;
        if (!SameCellCounts(*t.model, before) || end < heading) {
            expected = ov::HRESULT(0xA0000014u);
        } else {
            reference = RefUnpivot(*t.model, before, flags, heading, footer, attrSeen, valueSeen);
            if (!reference)
                expected = ov::HRESULT(0xA0000014u);
        }
        ASSERT_EQ(status, expected);
        if (expected != 0) {
            CheckRefusal(doc, split, savedBefore, seenBefore, t.broken);
            continue;
        }
        ++made;
        const Lines after = LinesOf(doc);
        ASSERT_EQ(after, *reference);
        CheckUndoRedo(doc, before, seenBefore, after, t.broken);
        if (HasFatalFailure() || HasFailure())
            return;
    }
    EXPECT_GE(made, 50) << "most tables unpivot";
}

// Another program changes the file a document reads in place after the open: cut to half,
// or rewritten with other bytes of the same size. Pivot Table and Unpivot fail with the
// file-changed status (whose words tell the user) and change nothing: not the lines, the
// layout, the modified flag nor what Undo and Redo offer.
TEST(PivotSourceChanged, AFileChangedUnderTheDocumentFailsInWordsAndChangesNothing)
{
    std::u16string text = u"k,c,v\r\n";
    for (int i = 0; i < 3000; ++i)
        text += u"r" + std::u16string(1, char16_t(u'a' + i % 20)) + u",c" + std::u16string(1, char16_t(u'a' + i % 3)) +
                u"," + Ascii(std::to_string(i % 10)) + u"\r\n";
    struct CChange {
        const char* name;
        bool cut;
    } changes[] = {{"cut to half", true}, {"same size, other bytes", false}};
    for (const EDocStorage storage : {EDocStorage::Utf8File, EDocStorage::Utf16File})
        for (const CChange& change : changes)
            for (const bool unpivot : {false, true})
                for (const bool workers : {false, true})
                    for (const bool during : {false, true}) {
                        SCOPED_TRACE(testing::Message() << DocStorageName(storage) << ", " << change.name
                                                        << (unpivot ? ", unpivot" : ", pivot")
                                                        << (workers ? ", several workers" : "")
                                                        << (during ? ", at the first worker's start" : ", before"));
                        CHostileDoc doc;
                        std::unique_ptr<CTempTestFile> file;
                        ASSERT_TRUE(FillDocument(doc, storage, text, file));
                        if (storage == EDocStorage::Utf16File)
                            doc.m_nCodePage = 65537;
                        doc.m_nCsvMode = 1;
                        if (workers) {
                            doc.m_nPivotForceSlots = 4;
                            doc.m_nPivotMinLines = 50;
                        }
                        doc.m_anSepPos = {3, 7, 11};
                        const int64_t lines = doc.GetLineCount();
                        const CSeen seen = SeenOf(doc);
                        const std::string path(file->m_path.begin(), file->m_path.end());
                        const std::string bytes =
                            storage == EDocStorage::Utf8File ? ToUtf8Bytes(text) : ToUtf16LeBytes(text);
                        const auto changeFile = [&] {
                            if (change.cut)
                                ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
                            else
                                ov::test::RewriteInPlace(path, std::string(bytes.size(), 'Q'));
                        };
                        bool changed = false;
                        if (during) {
                            // Once the command has begun: past its first look at the file.
                            doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
                                if (!changed) {
                                    changed = true;
                                    changeFile();
                                }
                            };
                        } else {
                            changeFile();
                            changed = true;
                        }
                        ov::HRESULT status;
                        if (unpivot) {
                            CUnpivotData data;
                            data.m_vColumns = {false, true, true};
                            status = AsStep(doc, [&] { return doc.Unpivot(&data); });
                        } else {
                            CPivotData data;
                            data.m_nColColumn = 1;
                            data.m_nValueColumn = 2;
                            data.m_nType = PivotSum;
                            data.m_nHeadingLines = 1;
                            status = AsStep(doc, [&] { return doc.PivotTable(data); });
                        }
                        ASSERT_TRUE(changed);
                        EXPECT_EQ(uint32_t(status), 0x8007001Eu);
                        EXPECT_EQ(doc.GetLineCount(), lines);
                        EXPECT_EQ(SeenOf(doc), seen);
                        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
                    }
}

// The store a test cuts once the command opens its update frame: past the layout and the
// undo text, before the first line of the table is read.
CStrLineFile* g_pStoreToCut = nullptr;
bool g_bStoreCut = false;

void CutStore(CStrLineFile& store)
{
    store.Flush(true);
    ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), 0), 0);
    g_bStoreCut = true;
}

void CutStoreAtFrameBegin()
{
    if (g_pStoreToCut && !g_bStoreCut)
        CutStore(*g_pStoreToCut);
}

// The editor's temporary line file loses the lines it held (cut to nothing by another
// program) before Pivot Table or Unpivot begins, once its first worker starts, or once it
// has laid the table out and begins to make it: the command fails with the words of an
// unreadable temporary file (never the bare "operation failed") and changes nothing: not
// the lines, the layout, the modified flag nor what Undo and Redo offer.
TEST(PivotTempFileLost, ALostTemporaryLineFileFailsInItsWordsAndChangesNothing)
{
    std::u16string text = u"k,c,v\r\n";
    for (int i = 0; i < 3000; ++i)
        text += u"r" + std::u16string(1, char16_t(u'a' + i % 20)) + u",c" + std::u16string(1, char16_t(u'a' + i % 3)) +
                u"," + Ascii(std::to_string(i % 10)) + u"\r\n";
    enum EMoment { Before, FirstWorker, FrameBegin };
    static const char* const MomentNames[] = {"before", "at the first worker's start", "once the table is begun"};
    for (const bool unpivot : {false, true})
        for (const bool workers : {false, true})
            for (const EMoment moment : {Before, FirstWorker, FrameBegin}) {
                SCOPED_TRACE(testing::Message() << (unpivot ? "unpivot" : "pivot") << (workers ? ", several workers" : "")
                                                << ", " << MomentNames[moment]);
                CHostileDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
                doc.m_nCsvMode = 1;
                if (workers) {
                    doc.m_nPivotForceSlots = 4;
                    doc.m_nPivotMinLines = 50;
                }
                doc.m_anSepPos = {3, 7, 11};
                const int64_t lines = doc.GetLineCount();
                const CSeen seen = SeenOf(doc);
                g_bStoreCut = false;
                g_pStoreToCut = nullptr;
                const PFN_UPDATE_FRAME_BEGIN frameBefore = g_pfnBasicUpdateFrameBegin.load();
                if (moment == Before) {
                    CutStore(doc.m_TempLineFile);
                } else if (moment == FirstWorker) {
                    doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
                        if (!g_bStoreCut)
                            CutStore(doc.m_TempLineFile);
                    };
                } else {
                    g_pStoreToCut = &doc.m_TempLineFile;
                    g_pfnBasicUpdateFrameBegin = &CutStoreAtFrameBegin;
                }
                ov::HRESULT status;
                if (unpivot) {
                    CUnpivotData data;
                    data.m_vColumns = {false, true, true};
                    status = AsStep(doc, [&] { return doc.Unpivot(&data); });
                } else {
                    CPivotData data;
                    data.m_nColColumn = 1;
                    data.m_nValueColumn = 2;
                    data.m_nType = PivotSum;
                    data.m_nHeadingLines = 1;
                    status = AsStep(doc, [&] { return doc.PivotTable(data); });
                }
                g_pfnBasicUpdateFrameBegin = frameBefore;
                g_pStoreToCut = nullptr;
                ASSERT_TRUE(g_bStoreCut);
                EXPECT_EQ(uint32_t(status), 0xA0000084u);
                EXPECT_EQ(doc.GetLineCount(), lines);
                EXPECT_EQ(SeenOf(doc), seen);
                EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
            }
}

// A zero page read for another file while Pivot Table or Unpivot runs over a document read
// in place (the fault count is the whole process's) is no change of this document's file:
// the command makes its table as without the fault.
TEST(PivotSourceChanged, AFaultInAnotherFileLeavesThisDocumentsAnswer)
{
    std::u16string text = u"k,c,v\r\n";
    for (int i = 0; i < 400; ++i)
        text += u"r" + std::u16string(1, char16_t(u'a' + i % 20)) + u",c" + std::u16string(1, char16_t(u'a' + i % 3)) +
                u"," + Ascii(std::to_string(i % 10)) + u"\r\n";
    for (const bool unpivot : {false, true}) {
        SCOPED_TRACE(unpivot ? "unpivot" : "pivot");
        // The other file: mapped, then cut under its view.
        ov::FileHandle other = ov::InvalidFileHandle();
        const std::u16string folder = std::filesystem::temp_directory_path().u16string();
        ASSERT_EQ(ov::CreateTempFile(folder.c_str(), other, true), ov::S_OK);
        const std::string bytes(3 << 20, 'a');
        ASSERT_TRUE(ov::WriteFileAll(other, bytes.data(), bytes.size()));
        void* map = ov::CreateFileMapRO(other, 0);
        ASSERT_NE(map, nullptr);
        const char* view = static_cast<const char*>(ov::MapViewRangeRO(map, 0, 0));
        ASSERT_NE(view, nullptr);

        CHostileDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, text, file));
        doc.m_nCsvMode = 1;
        doc.m_nPivotForceSlots = 4;
        doc.m_nPivotMinLines = 50;
        const uint64_t faultsBefore = ov::posix::MapFaultsZeroed();
        bool faulted = false;
        doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
            if (faulted)
                return;
            faulted = true;
            ASSERT_EQ(::ftruncate(ov::FileDescriptor(other), 4096), 0);
            struct CRead {
                const char* at;
                static void Run(void* self)
                {
                    (void)*static_cast<const volatile char*>(static_cast<CRead*>(self)->at);
                }
            } read{view + (2 << 20)};
            ov::RunOutsideMapFaultGuard(&CRead::Run, &read);
        };
        ov::HRESULT status;
        if (unpivot) {
            CUnpivotData data;
            data.m_vColumns = {false, true, true};
            status = AsStep(doc, [&] { return doc.Unpivot(&data); });
        } else {
            CPivotData data;
            data.m_nColColumn = 1;
            data.m_nValueColumn = 2;
            data.m_nType = PivotSum;
            data.m_nHeadingLines = 1;
            status = AsStep(doc, [&] { return doc.PivotTable(data); });
        }
        EXPECT_TRUE(faulted);
        EXPECT_GT(ov::posix::MapFaultsZeroed(), faultsBefore) << "no zero page was read";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(SeenOf(doc).undo, 1);
        EXPECT_EQ(ov::UnmapView(const_cast<char*>(view)), ov::S_OK);
        ov::CloseMap(map);
        ov::CloseFile(other);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, HostileModelTest, ::testing::Range(size_t(0), std::size(Runs)),
                         [](const auto& info) {
                             return DocStorageId(Runs[info.param].storage) +
                                    (Runs[info.param].workers ? "_several_workers" : "_one_worker");
                         });

}  // namespace

namespace {

// Column keys holding U+0000, in order of first appearance and ordered by value: the
// heading names every key whole, as its cells stand.
// Keys ordered by value compare whole past a U+0000: x<NUL>b, x<NUL>a, x and x<NUL>a<NUL>c
// (first seen in that order) come out x, x<NUL>a, x<NUL>a<NUL>c, x<NUL>b up, the other way
// down, as rows and as column keys.
TEST(PivotHostileKeys, KeysOrderedByValueCompareWholePastU0000)
{
    using namespace std::string_literals;
    const std::u16string keys[] = {u"x\0b"s, u"x\0a"s, u"x", u"x\0a\0c"s};
    std::u16string text = u"r,c,v\r\n";
    for (const std::u16string& k : keys)
        text += k + u"," + k + u",1\r\n";
    const std::vector<std::u16string> up = {keys[2], keys[1], keys[3], keys[0]};
    const std::vector<std::u16string> down(up.rbegin(), up.rend());
    for (const bool columns : {false, true})
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << (columns ? "column keys" : "rows") << (ascending ? " up" : " down"));
            CHostileDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
            doc.m_nCsvMode = 1;
            CPivotData data;
            data.m_nRowColumn = 0;
            data.m_nColColumn = columns ? 1 : -1;
            data.m_nValueColumn = 2;
            data.m_nType = PivotSum;
            data.m_nHeadingLines = 1;
            const uint32_t sort = SortListByType | ov::ovSortStable | (ascending ? ov::SortAscendingBit : 0u);
            (columns ? data.m_dwColSort : data.m_dwRowSort) = sort;
            ASSERT_EQ(AsStep(doc, [&] { return doc.PivotTable(data); }), 0);
            const Lines lines = LinesOf(doc);
            std::vector<std::u16string> seen;
            if (columns) {
                const Row heading = CellsOf(Models[0], lines[0]);
                seen.assign(heading.begin() + 1, heading.end());
            } else {
                for (size_t y = 1; y < lines.size() && !lines[y].empty(); ++y)
                    seen.push_back(CellsOf(Models[0], lines[y])[0]);
            }
            EXPECT_EQ(seen, ascending ? up : down) << Shown(lines);
        }
}

TEST(PivotHostileKeys, ColumnKeysHoldingU0000AreNamedWholeInTheHeading)
{
    const std::u16string text = std::u16string(u"r,c,v\r\na,x\0y,1\r\nb,x,2\r\na,\0,3\r\n", 29);
    for (const uint32_t sort : {0u, 0x4000000u | 0x80000000u}) {
        SCOPED_TRACE(sort);
        CHostileDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        doc.m_nCsvMode = 1;
        CPivotData data;
        data.m_nColColumn = 1;
        data.m_nValueColumn = 2;
        data.m_nType = PivotSum;
        data.m_nHeadingLines = 1;
        data.m_dwColSort = sort;
        ASSERT_EQ(AsStep(doc, [&] { return doc.PivotTable(data); }), 0);
        const Lines lines = LinesOf(doc);
        ASSERT_EQ(lines.size(), 4u) << Shown(lines);
        const Row heading = CellsOf(Models[0], lines[0]);
        ASSERT_EQ(heading.size(), 4u) << Shown(lines);
        std::vector<std::u16string> keys(heading.begin() + 1, heading.end());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::u16string>{std::u16string(1, u'\0'), u"x", std::u16string(u"x\0y", 3)}))
            << Shown(lines);
    }
}

}  // namespace

#include "tests/document/join/alloc_countdown.h"

#include <climits>

namespace {

// Memory runs out at each allocation of Pivot Table and of Unpivot in turn (on the calling
// thread), over a document whose Undo and Redo both offer a step: no std::bad_alloc leaves
// the command; it fails with out of memory having changed nothing (lines, layout, modified
// flag, what Undo and Redo offer), or tells in words that only Redo's step went, or makes
// the whole table (its undo step recorded, or undo given up and told in words).
TEST(PivotHostileMemory, OutOfMemoryAtAnyAllocationLeavesNoExceptionAndNoHalfTable)
{
    const Lines table = {u"r,c,v", u"a,x,1", u"\"b,c\",y,2", u"a,y,3", u"d,x,"};
    std::u16string text;
    for (const std::u16string& line : table)
        text += line + u"\r\n";
    for (const bool unpivot : {false, true}) {
        Lines made;
        bool done = false;
        for (int64_t k = 0; !done && k < 5000; ++k) {
            SCOPED_TRACE(testing::Message() << (unpivot ? "unpivot" : "pivot") << ", allocation " << k);
            CHostileDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
            doc.m_nCsvMode = 1;
            // History present: two typed steps, one undone (Undo and Redo both offer one).
            for (const char16_t* typed : {u"w", u"q"}) {
                CPointU at{5, 0};
                doc.GetEditState().m_bNewUndoGroup = true;
                TypeText(doc, at, typed);
            }
            ASSERT_TRUE(UndoOnce(doc, false));
            doc.m_anSepPos = {3, 7, 11};
            const Lines before = LinesOf(doc);
            const CSeen seen = SeenOf(doc);
            ASSERT_EQ(seen.undo, 1);
            ASSERT_EQ(seen.redo, 1);
            ov::HRESULT status = 0;
            bool fired = false;
            bool escaped = false;
            CUnpivotData unpivotData;
            unpivotData.m_vColumns = {false, true, true};
            try {
                // Round 0 makes the table with memory enough.
                CAllocationCountdown countdown(k == 0 ? INT64_MAX : k);
                if (unpivot) {
                    status = AsStep(doc, [&] { return doc.Unpivot(&unpivotData); });
                } else {
                    CPivotData data;
                    data.m_nColColumn = 1;
                    data.m_nValueColumn = 2;
                    data.m_nType = PivotSum;
                    data.m_nHeadingLines = 1;
                    data.m_bTotalCols = data.m_bTotalRows = true;
                    status = AsStep(doc, [&] { return doc.PivotTable(data); });
                }
                fired = countdown.Fired();
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            ASSERT_FALSE(escaped) << "std::bad_alloc left the command";
            if (k == 0) {
                ASSERT_EQ(status, 0);
                made = LinesOf(doc);
                continue;
            }
            if (!fired) {
                ASSERT_EQ(status, 0);
                done = true;
                continue;
            }
            if (status == 0) {
                // The allocation that failed was one a fallback stood in for.
                EXPECT_EQ(LinesOf(doc), made);
                std::string asked;
                for (const std::string& a : doc.m_prompt.m_asked)
                    asked += a + "; ";
                // With its undo step, or undo given up with the user told.
                if (asked.find("ConfirmNoUndo") != std::string::npos) {
                    EXPECT_EQ(SeenOf(doc).undo, 0) << asked;  // the older history went with it
                }
                else
                    EXPECT_EQ(SeenOf(doc).undo, seen.undo + 1) << asked;
                continue;
            }
            if (uint32_t(status) == 0xA0000090u) {
                // The table stands, undo given up with the older history (the words tell).
                EXPECT_EQ(LinesOf(doc), made);
                EXPECT_TRUE(doc.m_bModified);
                EXPECT_EQ(SeenOf(doc).undo, 0);
                EXPECT_EQ(SeenOf(doc).redo, 0);
                continue;
            }
            if (uint32_t(status) == 0xA0000091u) {
                // Nothing made; only what Redo offered went (the words tell).
                EXPECT_EQ(LinesOf(doc), before);
                EXPECT_EQ(SeenOf(doc), (CSeen{seen.mode, seen.modified, seen.undo, 0}));
                EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
                continue;
            }
            EXPECT_EQ(uint32_t(status), 0x8007000Eu);
            EXPECT_EQ(LinesOf(doc), before);
            EXPECT_EQ(SeenOf(doc), seen);
            EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(done);
    }
}

}  // namespace
