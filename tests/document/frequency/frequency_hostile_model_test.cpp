// Frequent items over hostile text: a seeded model check of the collecting pass, the count
// and the written list against a reference written from the rules (words by the word
// classes, cells of a quoting mode, dotted quads, colon groups, URIs, mail addresses, whole
// lines, case folded by a small table of its own), over NULs, lone surrogates, combining
// marks, emoji sequences, case pairs beyond ASCII, every separator class, very long lines,
// empty lines and mixed line ends, on every storage and on one and several workers; the
// list read back in each output mode; the source left as it was.

#include "core/document/basic_doc.h"

#include "core/document/frequency/collect_words.h"
#include "core/document/frequency/frequency_engine.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/list_doc.h"
#include "tests/support/document/source_change_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using V = std::vector<std::u16string>;
using S = std::u16string;

// ---- The reference ------------------------------------------------------------------------

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// Lower case of the letters the vocabulary holds, one code point to one (U+0130 has no
/// lower case of one unit and stays).
S RefLower(const S& s)
{
    S out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
            const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            uint32_t low = cp;
            if (cp >= 0x10400 && cp <= 0x10427)  // Deseret capitals
                low = cp + 0x28;
            out += char16_t(0xD800 + ((low - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((low - 0x10000) & 0x3FF));
            ++i;
            continue;
        }
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
            (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
            c = char16_t(c + 32);
        out += c;
    }
    return out;
}

int Class(char16_t c)
{
    return g_abBasicWordType[c];
}

V RefWords(const S& t)
{
    V out;
    size_t i = 0;
    while (i < t.size()) {
        if (Class(t[i]) == 1) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < t.size() && Class(t[j]) == Class(t[i]))
            ++j;
        out.push_back(t.substr(i, j - i));
        i = j;
    }
    return out;
}

bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool Hex(char16_t c)
{
    return Digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool Alnum(char16_t c)
{
    return Digit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool CanStart(const S& t, size_t i)
{
    return i == 0 || (t[i - 1] != u'.' && Class(t[i - 1]) != 0);
}

V RefIPv4(const S& t)
{
    V out;
    size_t i = 0;
    while (i < t.size()) {
        size_t j = i;
        bool ok = CanStart(t, i) && Digit(t[i]);
        for (int octet = 0; ok && octet < 4; ++octet) {
            if (octet > 0) {
                if (j >= t.size() || t[j] != u'.') {
                    ok = false;
                    break;
                }
                ++j;
            }
            const size_t from = j;
            while (j < t.size() && Digit(t[j]))
                ++j;
            const size_t digits = j - from;
            ok = digits >= 1 && digits <= 3 && !(digits > 1 && t[from] == u'0') &&
                 std::stoi(std::string(t.begin() + ptrdiff_t(from), t.begin() + ptrdiff_t(j))) <= 255;
        }
        if (ok && (j == t.size() || (t[j] != u'.' && Class(t[j]) != 0))) {
            out.push_back(t.substr(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

V RefIPv6(const S& t)
{
    V out;
    size_t i = 0;
    while (i < t.size()) {
        if (!CanStart(t, i) || !(Hex(t[i]) || t[i] == u':')) {
            ++i;
            continue;
        }
        size_t j = i;
        int colons = 0, run = 0, doubles = 0, digits = 0;
        bool zero = false, broken = false;
        for (; j < t.size() && j - i < 40 && (Hex(t[j]) || t[j] == u':'); ++j) {
            if (t[j] == u':') {
                ++colons;
                digits = 0;
                if (++run == 3 || (run == 2 && ++doubles > 1)) {
                    broken = true;
                    break;
                }
                continue;
            }
            run = 0;
            if (digits == 0)
                zero = t[j] == u'0';
            else if (zero || digits == 4) {
                broken = true;
                break;
            }
            ++digits;
        }
        const size_t length = j - i;
        if (!broken && length >= 3 && length <= 39 && colons >= 2 && colons <= 7 && (doubles == 1 || colons == 7) &&
            (j == t.size() || Class(t[j]) != 0))
            out.push_back(t.substr(i, length));
        i = j + 1;
    }
    return out;
}

const S Schemes[] = {u"http://", u"https://", u"ftp://"};

/// The URL class of an ASCII unit with no configuration: 1 printable but "<>[]`{|}, 2 for
/// !'(),.:;?, else 0; every other unit 0.
int UrlClass(char16_t c)
{
    if (c < 33 || c > 126 || S(u"\"<>[]`{|}").find(c) != S::npos)
        return 0;
    return S(u"!'(),.:;?").find(c) != S::npos ? 2 : 1;
}

size_t Step(const S& t, size_t i)
{
    return IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1]) ? 2 : 1;
}

V RefUris(const S& t, bool matchCase, const S& sep)
{
    V out;
    const S folded = matchCase ? t : RefLower(t);
    size_t i = 0;
    while (i < t.size()) {
        size_t len = 0;
        for (const S& scheme : Schemes)
            if (len == 0 && scheme.size() < t.size() - i &&
                (matchCase ? t : folded).compare(i, scheme.size(), scheme) == 0)
                len = scheme.size();
        const bool blocked = i > 0 && t[i - 1] < 0x80 && (Alnum(t[i - 1]) || t[i - 1] == u'_');
        if (len == 0 || blocked || UrlClass(t[i + len]) == 0) {
            i += Step(t, i);
            continue;
        }
        size_t j = i + len, mark = S::npos;
        bool first = true;
        while (j < t.size()) {
            if (!first && t.compare(j, sep.size(), sep) == 0)
                break;
            const int c = UrlClass(t[j]);
            if (c == 0)
                break;
            if (c == 2) {
                if (mark == S::npos)
                    mark = j;
            } else {
                mark = S::npos;
            }
            first = false;
            j += Step(t, j);
        }
        const size_t stop = mark != S::npos ? mark : j;
        out.push_back((matchCase ? t : folded).substr(i, stop - i));
        i = j < t.size() ? j + Step(t, j) : t.size();
    }
    return out;
}

bool LocalChar(char16_t c)
{
    return c < 0x80 && (Alnum(c) || S(u"!#$%&*+-./=?^_`{}~").find(c) != S::npos);
}
bool DomainChar(char16_t c)
{
    return c < 0x80 && (Alnum(c) || c == u'-' || c == u'.');
}

V RefMails(const S& t, bool matchCase)
{
    V out;
    const size_t n = t.size();
    size_t pos = 0;
    while (n >= 6 && n - pos >= 6) {
        const size_t at = t.find(u'@', pos);
        if (at == S::npos)
            break;
        size_t s = at;
        while (s > pos && LocalChar(t[s - 1]))
            --s;
        bool ok = s < at && !(s > 0 && (LocalChar(t[s - 1]) || t[s - 1] == u'@'));
        while (ok && s < at && !Alnum(t[s]))
            ++s;
        ok = ok && s < at;
        size_t d = at + 1;
        if (ok) {
            size_t lastDot = S::npos;
            while (d < n && DomainChar(t[d])) {
                if (t[d] == u'.' && d > at + 1)
                    lastDot = d;
                ++d;
            }
            if (lastDot != S::npos && d - lastDot - 1 >= 2 && d - s >= 6)
                out.push_back(matchCase ? t.substr(s, d - s) : RefLower(t.substr(s, d - s)));
        }
        pos = d > at + 1 ? d : at + 1;
    }
    return out;
}

/// The raw cells of a line in a one-unit quoting mode as [begin, end): a cell that starts
/// with the quote runs to the quote that is not doubled, then to the separator.
std::vector<std::pair<size_t, size_t>> RefCellRanges(const S& t, char16_t sep, char16_t q)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = 0;
    for (;;) {
        size_t j = i;
        if (j < t.size() && t[j] == q) {
            ++j;
            while (j < t.size()) {
                if (t[j] == q) {
                    if (j + 1 < t.size() && t[j + 1] == q) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        }
        while (j < t.size() && t[j] != sep)
            ++j;
        out.emplace_back(i, j);
        if (j >= t.size())
            return out;
        i = j + 1;
    }
}

V RefCells(const S& t, char16_t sep, char16_t q)
{
    V out;
    for (const auto& [b, e] : RefCellRanges(t, sep, q))
        out.push_back(t.substr(b, e - b));
    return out;
}

/// The items of a span of one line.
V RefItems(const S& span, uint8_t kind, bool matchCase)
{
    const S folded = matchCase ? span : RefLower(span);
    switch (kind) {
    case 1:
        return RefWords(folded);
    case 2:
        return RefCells(folded, u',', u'"');
    case 3:
        return RefIPv4(span);
    case 4:
        return RefIPv6(span);
    case 5:
        return RefUris(span, matchCase, u",");
    case 6:
        return RefMails(span, matchCase);
    default:
        return {folded};
    }
}

/// The reference list: count first, then code units; ignored words out; limit with ties.
std::vector<std::pair<S, int64_t>> RefList(const std::map<S, int64_t>& counts, const V& ignore, int32_t limit)
{
    std::vector<std::pair<S, int64_t>> pairs;
    for (const auto& [word, count] : counts)
        if (std::find(ignore.begin(), ignore.end(), word) == ignore.end())
            pairs.emplace_back(word, count);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    size_t keep = std::min(pairs.size(), size_t(limit));
    while (keep > 0 && keep < pairs.size() && pairs[keep].second == pairs[keep - 1].second)
        ++keep;
    pairs.resize(keep);
    return pairs;
}

// ---- Reading the list back -----------------------------------------------------------------

struct COutMode {
    const char* name;
    CSV mode;
};

/// Reads one list line back in its mode as a separated-values reader would: the first
/// cell's value and the text after its separator. False when the line holds no separator
/// after its first cell.
bool ReadBack(const S& line, const CSV& mode, S& value, S& rest)
{
    const S sep(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
    const char16_t q = mode.m_chQ;
    value.clear();
    size_t i = 0;
    if ((mode.m_bAllowDelimiter || mode.m_bAllowNL) && !line.empty() && line[0] == q) {
        for (i = 1; i < line.size(); ++i) {
            if (line[i] == q) {
                if (i + 1 < line.size() && line[i + 1] == q) {
                    value += q;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            value += line[i];
        }
        if (line.compare(i, sep.size(), sep) != 0)
            return false;
    } else if (mode.m_bEscape) {
        for (; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size()) {
                value += line[++i];
                continue;
            }
            if (line.compare(i, sep.size(), sep) == 0)
                break;
            value += line[i];
        }
        if (i >= line.size())
            return false;
    } else {
        const size_t at = line.find(sep);
        if (at == S::npos)
            return false;
        value = line.substr(0, at);
        i = at;
    }
    rest = line.substr(i + sep.size());
    return true;
}

S U(const std::string& s)
{
    return S(s.begin(), s.end());
}

/// What the list line of an item reads back as (`ReadBack`). Wherever the mode can hold the
/// item, the item itself. A cell item of a quoting mode that a reader takes, as it stands,
/// for one whole quoted cell stands as it was written in its line, so it reads back as that
/// cell's value. A plain mode cannot hold the separator (`ReadBack` then splits at the
/// first one) and no mode but a quoting one a line break in a cell (the list line keeps it).
S ReadsBackAs(const S& item, const CSV& mode, bool cellItem)
{
    const bool quoting = mode.m_bAllowDelimiter || mode.m_bAllowNL;
    if (cellItem && quoting && !item.empty() && item[0] == mode.m_chQ) {
        const S sep(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
        S value, rest;
        if (ReadBack(item + sep + u"1", mode, value, rest) && rest == u"1")
            return value;
    }
    return item;
}

// ---- The hostile text ----------------------------------------------------------------------

const S Tokens[] = {
    // case pairs beyond ASCII
    u"Stra\u00DFe", u"STRASSE", u"strasse", u"\u0130stanbul", u"istanbul", u"\u0131rmak", u"IRMAK",
    u"\u03A3\u039F\u03A6\u039F\u03A3", u"\u03C3\u03BF\u03C6\u03BF\u03C2", u"\u03C3\u03BF\u03C6\u03BF\u03C3",
    u"\U00010400\U00010401", u"\U00010428\U00010429", u"\u00C4rger", u"\u00E4rger", u"\u041C\u0418\u0420",
    u"\u043C\u0438\u0440",
    // combining marks and emoji sequences inside words
    u"cafe\u0301", u"caf\u00E9", u"a\U0001F44D\U0001F3FDb", u"x\U0001F468\u200D\U0001F469\u200Dy",
    u"\U0001F1EF\U0001F1F5", u"w\uFE0Fz",
    // lone surrogates and NULs
    u"lo\xD800ne", u"\xDC00tail", S(u"nu\0l", 4), S(u"\0lead", 5), u"end\xDBFF",
    // scripts
    u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8", u"\u3072\u3089\u30FC",
    // IPv4 at the edges
    u"1.2.3.4", u"01.2.3.4", u"1.2.3.04", u"255.255.255.255", u"256.1.1.1", u"1.2.3.4.", u"1.2.3.4.5", u"0.0.0.0",
    // IPv6 at the edges
    u"fe80::1%eth0", u"[::1]", u"2001:db8::1", u"2001:0db8::1", u"1:2:3:4:5:6:7:8", u"FE80::A", u"::", u"1::",
    u"1:2:3:4:5:6:7::8",
    // URIs at the edges
    u"http://a.org/x.", u"HTTP://B.org/Y", u"https://c.d/e),", u"http://", u"xhttp://y.z", u"ftp://h/p?q=1;",
    u"(http://p.q/r)", u"http://\u65E5",
    // mail addresses at the edges
    u"john@example.com", u"Ann.B@Ex.ORG.", u"a@b.c", u"x@y.zz", u"@no.com", u".dot@lead.org", u"two@@at.org",
    u"me@host.travel",
    // plain
    u"alpha", u"Alpha", u"ALPHA", u"beta", u"x_y", u"a1", u"\"quoted\"", u"say \"\"hi\"\"",
};

const char16_t* const Separators[] = {
    u" ", u"\t", u"_", u",", u".", u"-", u"\u3000", u"\u00A0", u"\x01", u"!", u"\u2014", u"\U0001F600", u"  ",
    u";", u"\"", u"\\", u"\x7F",
};

/// Cells of a comma quoting mode: plain, quoted with the separator and doubled quotes,
/// empty, quoted empty.
const char16_t* const CellTokens[] = {
    u"alpha", u"Alpha", u"\"a,b\"", u"\"say \"\"hi\"\"\"", u"", u"\"\"", u"\u00C4rger", u"\u00E4rger", u"x y",
    u"\"\u03A3,\u03C3\"", u"\"tab\there\"", u"1.2.3.4", u"back\\slash",
};

/// A text of lines: tokens joined by separators (cells: by commas), line ends mixed, some
/// lines empty, one now and then longer than a worker's piece and a lower-casing buffer.
S MakeText(std::mt19937& rng, bool cells)
{
    S text;
    const char16_t* const Ends[] = {u"\n", u"\r\n", u"\r"};
    const int lineCount = 10 + int(rng() % 40);
    for (int line = 0; line < lineCount; ++line) {
        const int shape = int(rng() % 12);
        if (shape == 0) {
            // empty line
        } else if (shape == 1 && !cells) {
            // a long line: many tokens (its items pass a piece of a worker's list)
            for (int k = 0; k < 3000; ++k) {
                text += Tokens[rng() % std::size(Tokens)];
                text += Separators[rng() % 3];
            }
        } else {
            const int tokens = 1 + int(rng() % 6);
            for (int k = 0; k < tokens; ++k) {
                if (k)
                    text += cells ? S(u",") : S(Separators[rng() % std::size(Separators)]);
                text += cells ? CellTokens[rng() % std::size(CellTokens)] : Tokens[rng() % std::size(Tokens)];
            }
        }
        if (line + 1 < lineCount || rng() % 2 == 0)
            text += Ends[rng() % 3];
    }
    return text;
}

/// Everything of the source a user sees that the count must not change.
struct CSeen {
    V lines;
    bool modified;
    int64_t lineCount;
    bool operator==(const CSeen&) const = default;
};
CSeen SeenOf(CBasicDoc& doc)
{
    return {ListDocLines(doc), doc.m_bModified != 0, doc.GetLineCount()};
}

}  // namespace

// Seeded runs over the hostile text: the storage, the item kind, match case, the workers,
// the piece size of a worker's list, the range (whole, from and to points inside lines, or
// the cells of a column range), the limit and the ignore strings (some duplicated, some in
// another case) vary by seed; the list (items, counts, order, ties), its lines read back in
// the output mode, and the source are compared with the reference.
TEST(FrequencyHostile, ModelCheckAgainstAReference)
{
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    const COutMode Outs[] = {{"tab", TestMode(u"\t", false, false, false)},
                             {"comma quoted", TestMode(u",", true, true, false)},
                             {"escaped", TestMode(u",", false, false, true)},
                             {"two-unit quoted", TestMode(u";;", true, false, false, u'\'')}};
    uint8_t outModes[std::size(Outs)];
    for (size_t k = 0; k < std::size(Outs); ++k)
        outModes[k] = scope.AddMode(Outs[k].mode);
    const CUriSchemesScope schemes({u"http://", u"https://", u"ftp://"});
    const int32_t Slots[] = {1, 4};
    int failures = 0;
    for (uint32_t seed = 1; seed <= 140 && failures < 3; ++seed) {
        std::mt19937 rng(seed);
        const EDocStorage storage = AllDocStorages[seed % 4];
        const uint8_t kind = uint8_t((seed / 4) % 7);
        const bool matchCase = (seed / 28) % 2 == 1;
        const int32_t slots = Slots[(seed / 56) % 2];
        const size_t out = rng() % std::size(Outs);
        const int rangeShape = int(rng() % 3);  // 0 whole, 1 points inside lines, 2 columns
        const std::string trace = std::string(DocStorageName(storage)) + " kind " + std::to_string(kind) +
                                  (matchCase ? " case" : " folded") + " slots " + std::to_string(slots) + " out " +
                                  Outs[out].name + " range " + std::to_string(rangeShape) + " seed " +
                                  std::to_string(seed);
        SCOPED_TRACE(trace);
        const S text = MakeText(rng, kind == 2 || rangeShape == 2);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        src.m_nCsvMode = comma;
        CCollectSeams seams{slots, 2, -1, -1};
        seams.nListPieceItems = rng() % 2 ? 7 : 0;
        src.m_pCollectSeamsForTest = &seams;
        src.m_FrequencyTuningForTest = {16, slots};
        const CSeen before = SeenOf(src);
        const int64_t lines = src.GetLineCount();
        const int64_t last = lines - 1;
        const V docLines = ListDocLines(src);

        // The reference's items.
        std::map<S, int64_t> counts;
        CWordHeap heap;
        CWordList words;
        ov::HRESULT collected = 0;
        std::string range = "columns";
        auto add = [&](const V& items) {
            for (const S& item : items)
                ++counts[item];
        };
        // The items of the span [from, to) of a line. An empty span adds nothing. Cells: each
        // cell of the line whose start is at or after from and whose end is at or before to;
        // with case matched an empty cell whose end is to is not taken. Other kinds: the
        // items of the span's text.
        auto spanItems = [&](const S& line, size_t from, size_t to) {
            if (to <= from)
                return;
            if (kind != 2)
                return add(RefItems(line.substr(from, to - from), kind, matchCase));
            const S folded = matchCase ? line : RefLower(line);
            for (const auto& [b, e] : RefCellRanges(line, u',', u'"')) {
                const bool emptyAtEnd = matchCase && b == e && e == to;
                if (b >= from && e <= to && !emptyAtEnd)
                    ++counts[folded.substr(b, e - b)];
            }
        };
        if (rangeShape == 2) {
            const int32_t first = int32_t(rng() % 3), lastColumn = first + int32_t(rng() % 2);
            for (const S& line : docLines) {
                const auto cells = RefCellRanges(line, u',', u'"');
                if (int32_t(cells.size()) <= first)
                    continue;
                // The span from the start of the range's first cell to the end of its last
                // cell the line has.
                const size_t to = cells[size_t(std::min<int32_t>(lastColumn, int32_t(cells.size()) - 1))].second;
                spanItems(line, cells[size_t(first)].first, to);
            }
            collected = src.GetColumnWords(nullptr, 0, last, first, lastColumn, false, &words, matchCase, kind,
                                           nullptr, heap);
        } else {
            CPointU start{0, 0}, end{int64_t(docLines[size_t(last)].size()), last};
            if (rangeShape == 1) {
                start = {int64_t(rng() % 6), int64_t(rng() % 3) % lines};
                const int64_t endLine = std::max<int64_t>(start.y, last - int64_t(rng() % 3));
                end = {int64_t(rng() % 8), endLine};
                // A point past a line's end stands at its end.
                start.x = std::min<int64_t>(start.x, int64_t(docLines[size_t(start.y)].size()));
                end.x = std::min<int64_t>(end.x, int64_t(docLines[size_t(end.y)].size()));
                if (end.y == start.y)
                    end.x = std::max(end.x, start.x);
            }
            if (start.y == end.y) {
                spanItems(docLines[size_t(start.y)], size_t(start.x), size_t(end.x));
            } else {
                int64_t firstWhole = start.y;
                if (start.x > 0) {
                    spanItems(docLines[size_t(start.y)], size_t(start.x), docLines[size_t(start.y)].size());
                    ++firstWhole;
                }
                if (end.x > 0)
                    spanItems(docLines[size_t(end.y)], 0, size_t(end.x));
                for (int64_t y = firstWhole; y < end.y; ++y)
                    add(RefItems(docLines[size_t(y)], kind, matchCase));
            }
            range = "from " + std::to_string(start.x) + "," + std::to_string(start.y) + " to " +
                    std::to_string(end.x) + "," + std::to_string(end.y);
            collected = src.GetSelWords(nullptr, start, end, false, &words, matchCase, kind, nullptr, heap);
        }
        SCOPED_TRACE(range);
        ASSERT_EQ(collected, 0);
        {
            // The items collected, as a multiset, are the reference's.
            std::map<S, int64_t> seen;
            for (const char16_t* w : words)
                ++seen[S(WordText(w))];
            if (seen != counts) {
                std::string diff;
                for (const auto& [w, c] : seen)
                    if (counts.count(w) == 0 || counts.at(w) != c)
                        diff += "\n  collected " + testing::PrintToString(w.substr(0, 50)) + " " + std::to_string(c);
                for (const auto& [w, c] : counts)
                    if (seen.count(w) == 0 || seen.at(w) != c)
                        diff += "\n  reference " + testing::PrintToString(w.substr(0, 50)) + " " + std::to_string(c);
                ADD_FAILURE() << "the items differ" << diff.substr(0, 3000);
                ++failures;
                continue;
            }
        }

        // The list.
        const int32_t limit = 1 + int32_t(rng() % 10);
        V ignore;
        S ignoreText;
        for (const auto& [word, count] : counts)
            if (!word.empty() && word.find(u'\0') == S::npos && word.find_first_of(u"\r\n") == S::npos &&
                rng() % 6 == 0) {
                ignore.push_back(word);
                // The ignore text: each word once or twice, without match case sometimes in
                // upper case (folded back by the list).
                S written = word;
                if (!matchCase && kind != 3 && kind != 4)
                    for (char16_t& c : written)
                        if (c >= u'a' && c <= u'z')
                            c = char16_t(c - 32);
                ignoreText += written + u"\n";
                if (rng() % 2)
                    ignoreText += written + u"\r\n";
            }
        // Addresses are listed as written, and so are the strings to ignore them by (the
        // pane's rule).
        const uint64_t flags = matchCase || kind == 3 || kind == 4 ? ovFindReplaceCase : 0;
        const bool useMap = rng() % 4 == 0;
        ov::HRESULT listed;
        if (useMap) {
            std::unordered_map<S, int64_t, CFrequentHash> map;
            for (const char16_t* w : words)
                ++map[S(WordText(w))];
            listed = src.ExtractFrequentInto(map, heap, flags, ignoreText.c_str(), limit, outModes[out], result);
        } else {
            listed = src.ExtractFrequentInto(words, heap, flags, ignoreText.c_str(), limit, outModes[out], result,
                                             nullptr, kind == 2);
        }
        ASSERT_EQ(listed, 0);
        const auto expected = RefList(counts, ignore, limit);
        const V got = ListDocLines(result);
        const CSV& mode = Outs[out].mode;
        const S sep(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
        if (got.size() != expected.size() + 1) {
            // The first place where the list and the reference part, shortened.
            size_t k = 0;
            while (k < expected.size() && k + 1 < got.size() &&
                   got[k].substr(0, std::min(got[k].size(), expected[k].first.size())) ==
                       expected[k].first.substr(0, got[k].size()))
                ++k;
            auto shorten = [](const S& t) { return testing::PrintToString(t.substr(0, 60)); };
            std::string all;
            for (size_t j = 0; j < std::max(got.size(), expected.size()) && j < 12; ++j)
                all += "\n  " + (j < got.size() ? shorten(got[j]) : "") + "  |  " +
                       (j < expected.size() ? shorten(expected[j].first) + " " + std::to_string(expected[j].second) : "");
            ADD_FAILURE() << got.size() - 1 << " lines, the reference " << expected.size() << "; at place " << k
                          << " the list " << (k < got.size() ? shorten(got[k]) : "")
                          << " the reference " << (k < expected.size() ? shorten(expected[k].first) : "") << all;
            ++failures;
            continue;
        }
        EXPECT_EQ(got.back(), u"");
        for (size_t k = 0; k < expected.size() && failures < 3; ++k) {
            const auto& [word, count] = expected[k];
            S value, rest;
            const bool plain = !mode.m_bAllowDelimiter && !mode.m_bAllowNL && !mode.m_bEscape;
            if (plain) {
                // A plain mode writes the word unchanged.
                EXPECT_EQ(got[k], word + sep + U(std::to_string(count))) << "place " << k;
                continue;
            }
            const bool read = ReadBack(got[k], mode, value, rest);
            // The pane lists cells as cell items; the map form knows no kind.
            const S want = ReadsBackAs(word, mode, kind == 2 && !useMap);
            EXPECT_TRUE(read && value == want && rest == U(std::to_string(count)))
                << "place " << k << " line " << testing::PrintToString(got[k]) << " item "
                << testing::PrintToString(word) << " count " << count;
            if (!(read && value == want && rest == U(std::to_string(count))))
                ++failures;
        }
        EXPECT_EQ(result.m_nCsvMode, outModes[out]);
        EXPECT_TRUE(SeenOf(src) == before);
        if (testing::Test::HasFailure())
            ++failures;
    }
}

// Items holding U+0000, a line break, the separator or quotes, through the vector form (as
// words and as cells) and the map form, in a plain, a quoting, an escape and a two-unit
// quoting mode: each line reads back as its item (a cell item that is one quoted cell as its
// value) and its count.
TEST(FrequencyHostile, EveryItemReadsBackAsItselfInEveryMode)
{
    using namespace std::string_literals;
    CModeScope scope;
    const COutMode Outs[] = {{"tab", TestMode(u"\t", false, false, false)},
                             {"comma quoted", TestMode(u",", true, true, false)},
                             {"escaped", TestMode(u",", false, false, true)},
                             {"two-unit quoted", TestMode(u";;", true, false, false, u'\'')}};
    const V Items = {u"n\0l"s,       u"\0"s,          u"a,b"s,        u"say \"hi\""s, u"\"a\",\"b\""s,
                     u"\"ok\""s,     u"\"x\"\"y\""s,  u"back\\slash"s, u"a;;b"s,       u"it's"s,
                     u"'q'"s,        u"line\nbreak"s, u"cr\rhere"s,   u""s,           u"\"open"s};
    const V ReadAsValue = {u"\"ok\""s, u"\"x\"\"y\""s};
    for (const COutMode& out : Outs)
        for (const int road : {0, 1, 2}) {
            const bool useMap = road == 2, cellItems = road == 1;
            SCOPED_TRACE(std::string(out.name) + (useMap ? " map" : cellItems ? " cells" : " words"));
            const uint8_t mode = scope.AddMode(out.mode);
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            CWordHeap heap;
            CWordStore store(heap);
            CWordList words;
            std::unordered_map<S, int64_t, CFrequentHash> map;
            // Item k occurs k + 1 times, so the list is in the reverse order of Items.
            for (size_t k = 0; k < Items.size(); ++k)
                for (size_t n = 0; n <= k; ++n) {
                    PushWord(words, Items[k].data(), int64_t(Items[k].size()), store);
                    ++map[Items[k]];
                }
            const ov::HRESULT listed =
                useMap ? src.ExtractFrequentInto(map, heap, ovFindReplaceCase, nullptr, 100, mode, result)
                       : src.ExtractFrequentInto(words, heap, ovFindReplaceCase, nullptr, 100, mode, result, nullptr,
                                                 cellItems);
            ASSERT_EQ(listed, 0);
            const V got = ListDocLines(result);
            const CSV& csv = out.mode;
            const bool plain = !csv.m_bAllowDelimiter && !csv.m_bAllowNL && !csv.m_bEscape;
            const S sep(csv.m_szDelimiter, size_t(csv.m_nDelimiterLen));
            // A line break is kept inside its line (the list has one line per item).
            ASSERT_EQ(got.size(), Items.size() + 1);
            for (size_t k = 0; k < Items.size(); ++k) {
                const S& item = Items[Items.size() - 1 - k];
                const S count = U(std::to_string(Items.size() - k));
                SCOPED_TRACE(testing::PrintToString(item));
                if (plain) {
                    EXPECT_EQ(got[k], item + sep + count);
                    continue;
                }
                S value, rest;
                EXPECT_TRUE(ReadBack(got[k], csv, value, rest)) << testing::PrintToString(got[k]);
                EXPECT_EQ(value, ReadsBackAs(item, csv, cellItems)) << testing::PrintToString(got[k]);
                EXPECT_EQ(rest, count);
                // Stated apart: in the comma quoting mode a quoted cell item reads back as its
                // value, every other item as itself.
                if (out.name == std::string("comma quoted")) {
                    const bool asValue = cellItems && std::find(ReadAsValue.begin(), ReadAsValue.end(), item) !=
                                                          ReadAsValue.end();
                    EXPECT_EQ(value == item, !asValue) << testing::PrintToString(got[k]);
                }
            }
        }
}

// A file read in place that another program changes (cut to half, cut to nothing, the same
// size with other bytes) after the open: every collecting road (the whole lines on the
// workers, a range inside one line, a column range, counting only) fails with the status
// of a changed file, never counting what it read as zeros, and leaves the caller's list
// and count as they were.
TEST(FrequencyHostile, AFileChangedUnderItsDocumentFailsTheCountAndKeepsTheList)
{
    constexpr ov::HRESULT Changed = static_cast<ov::HRESULT>(0x8007001Eu);
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    S text;
    for (int i = 0; i < 300; ++i)
        text += u"w" + U(std::to_string(i % 17)) + u",n\u00E9 " + U(std::to_string(i % 5)) + u"\n";
    struct CChange {
        const char* name;
        std::function<void(const std::string& path, size_t size)> apply;
    };
    const CChange Changes[] = {
        {"cut to half", [](const std::string& p, size_t size) { ASSERT_EQ(::truncate(p.c_str(), off_t(size / 2)), 0); }},
        {"cut to nothing", [](const std::string& p, size_t) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"same size, other bytes",
         [](const std::string& p, size_t size) { ov::test::RewriteInPlace(p, std::string(size, 'Q')); }},
    };
    struct CRoad {
        const char* name;
        std::function<ov::HRESULT(CBasicDoc&, CWordList*, int64_t*, CWordHeap&)> collect;
    };
    const CRoad Roads[] = {
        {"whole lines, words",
         [](CBasicDoc& d, CWordList* w, int64_t* c, CWordHeap& h) {
             return d.GetSelWords(nullptr, {0, 0}, {0, d.GetLineCount()}, false, w, false, 1, c, h);
         }},
        {"whole lines, cells",
         [](CBasicDoc& d, CWordList* w, int64_t* c, CWordHeap& h) {
             return d.GetSelWords(nullptr, {0, 0}, {0, d.GetLineCount()}, false, w, true, 2, c, h);
         }},
        {"inside one line",
         [](CBasicDoc& d, CWordList* w, int64_t* c, CWordHeap& h) {
             return d.GetSelWords(nullptr, {1, 200}, {6, 200}, false, w, true, 0, c, h);
         }},
        {"a column range",
         [](CBasicDoc& d, CWordList* w, int64_t* c, CWordHeap& h) {
             return d.GetColumnWords(nullptr, 0, d.GetLineCount() - 1, 1, 1, false, w, true, 1, c, h);
         }},
        {"counting only",
         [](CBasicDoc& d, CWordList*, int64_t* c, CWordHeap& h) {
             return d.GetSelWords(nullptr, {0, 0}, {0, d.GetLineCount()}, false, nullptr, true, 1, c, h);
         }},
    };
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File})
        for (const CChange& change : Changes)
            for (const CRoad& road : Roads)
                for (const int32_t slots : {1, 4}) {
                    SCOPED_TRACE(std::string(DocStorageName(storage)) + ", " + change.name + ", " + road.name + ", " +
                                 std::to_string(slots) + " workers");
                    CBasicDoc src(nullptr, nullptr);
                    std::unique_ptr<CTempTestFile> file;
                    ASSERT_TRUE(FillDocument(src, storage, text, file));
                    src.m_nCsvMode = comma;
                    const CCollectSeams seams{slots, 2, -1, -1};
                    src.m_pCollectSeamsForTest = &seams;
                    const std::string path(file->m_path.begin(), file->m_path.end());
                    struct stat st = {};
                    ASSERT_EQ(::stat(path.c_str(), &st), 0);
                    change.apply(path, size_t(st.st_size));
                    CWordHeap heap;
                    CWordStore store(heap);
                    CWordList words;
                    PushWord(words, u"before", 6, store);
                    int64_t count = 7;
                    EXPECT_EQ(road.collect(src, &words, &count, heap), Changed);
                    ASSERT_EQ(words.size(), 1u);
                    EXPECT_EQ(WordText(words[0]), u"before");
                    EXPECT_EQ(count, 7);
                }
}
