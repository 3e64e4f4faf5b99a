// A seeded model check of the whole join over hostile content, against a reference
// written out plainly: the cells of every line read by the mode's rules (quotes that
// open a section only at a cell's start, doubled quotes, open and stray quotes), every
// first line compared with every second line by whole key values (NUL units, lone
// surrogates and 70,000-unit cells among them), the pairs settled in first-line order
// under the flags, and the rows written cell by cell. A second line claimed by a key is
// claimed for every later key of the whole document, whatever task settles it: the pairs
// are those of one task on every machine (deliberate; the reference settles in first-line
// order). Each document of a round has its own storage: in memory, in the temporary line
// file, read in place from UTF-16 and UTF-8 files, or opened from such files, a UTF-16BE
// file or a byte page file by the editor's own reader; each with typed-in (pasted) lines
// after what was read; lines end in LF, CR LF or CR, the last with or without its end;
// rows shorter than the key column past the headings on both sides. Half the rounds count
// the lists before they grow. A larger product of repeated keys is joined apart. Every document's lines are
// checked against the generated text (with the reader's substitutions). After the join,
// the result's text, mode and marks, every row read back as its cells (the rows a mode
// cannot hold counted), and what its Undo and Redo offer; the sources against twins that
// were never joined: text, modified flag, what Undo and Redo offer, and the caret,
// selection and text after an Undo and a Redo of the pasted lines.
// OV_JOIN_MODEL_ROUNDS raises the rounds of each case.

#include "core/document/basic_doc.h"
#include "core/document/join/join_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/document/join/join_reference.h"
#include "tests/document/join/join_test_text.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using join_test_text::Lines;
using join_test_text::Show;
using join_test_text::SplitText;
constexpr uint32_t Out = JoinColumnOutput, Second = JoinColumnSecond, Combine = JoinColumnCombine,
                   Coalesce = JoinColumnCoalesce;
constexpr char16_t Quote = u'"';
constexpr size_t LongCell = 70000;

// ---- The reference ----------------------------------------------------------------------

/// A mode's cell rules, written out: the separator, whether quotes protect it.
struct CRefMode {
    std::u16string sep;
    bool quoted = false;
    bool escape = false;  ///< a backslash before a separator keeps it in the cell

    bool SepAt(const std::u16string& line, size_t pos) const
    {
        return pos + sep.size() <= line.size() && line.compare(pos, sep.size(), sep) == 0;
    }
    /// The first separator at or after from (found left to right, never overlapping).
    int64_t NextSep(const std::u16string& line, size_t from) const
    {
        for (size_t p = from; p + sep.size() <= line.size(); ++p)
            if (SepAt(line, p))
                return int64_t(p);
        return -1;
    }
    int64_t NextQuote(const std::u16string& line, size_t from) const
    {
        const size_t at = line.find(Quote, from);
        return at == std::u16string::npos ? -1 : int64_t(at);
    }
    /// Where the scan goes on after a quoted section opened at open: after its closing
    /// quote when a separator or the line's end follows it, at the next separator when other
    /// text follows it; an unterminated section is no section (its quote is text).
    int64_t PastSection(const std::u16string& line, size_t open) const
    {
        for (size_t from = open + 1;;) {
            const int64_t close = NextQuote(line, from);
            if (close < 0)
                return int64_t(open) + 1;
            const size_t after = size_t(close) + 1;
            if (after >= line.size() || SepAt(line, after))
                return int64_t(after);
            if (line[after] == Quote) {
                from = after + 1;
                continue;
            }
            const int64_t s = NextSep(line, after);
            return s >= 0 ? s : int64_t(after);
        }
    }
    /// The separator that ends the cell starting at start, or -1 (the line's end).
    int64_t CellEnd(const std::u16string& line, size_t start) const
    {
        if (escape) {
            // Only the one unit before a separator is looked at.
            for (int64_t s = NextSep(line, start); s >= 0; s = NextSep(line, size_t(s) + 1))
                if (s == 0 || line[size_t(s) - 1] != u'\\')
                    return s;
            return -1;
        }
        if (!quoted)
            return NextSep(line, start);
        for (size_t pos = start;;) {
            const int64_t q = NextQuote(line, pos);
            const int64_t s = NextSep(line, pos);
            if (q < 0 || (s >= 0 && s < q))
                return s;
            // A quote at the scan position opens a section; elsewhere it is text.
            pos = size_t(q) == pos ? size_t(PastSection(line, size_t(q))) : size_t(q) + 1;
        }
    }
    /// The raw cells of a line; an empty line has one empty cell.
    Lines Cells(const std::u16string& line) const
    {
        Lines out;
        for (size_t start = 0;;) {
            const int64_t end = CellEnd(line, start);
            if (end < 0) {
                out.push_back(line.substr(start));
                return out;
            }
            out.push_back(line.substr(start, size_t(end) - start));
            start = size_t(end) + sep.size();
        }
    }
    std::u16string Raw(const std::u16string& line, int32_t column) const
    {
        const Lines cells = Cells(line);
        return column >= 0 && size_t(column) < cells.size() ? cells[size_t(column)] : std::u16string();
    }
    /// The text a user reads in a raw cell; converted tells whether it was unquoted. A
    /// quoted mode drops the enclosing quotes and halves doubled ones, and keeps the raw
    /// cell when a quote inside is not doubled; a plain mode drops one enclosing pair.
    std::u16string Unquoted(const std::u16string& raw, bool* converted = nullptr) const
    {
        if (converted)
            *converted = false;
        if (escape) {
            // A backslash stands for the unit after it; one that ends the cell stays.
            if (raw.size() < 2 || raw.find(u'\\') == std::u16string::npos)
                return raw;
            std::u16string out;
            for (size_t i = 0; i < raw.size(); ++i)
                out += raw[i] == u'\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
            if (converted)
                *converted = true;
            return out;
        }
        if (raw.size() < 2 || raw.front() != Quote || raw.back() != Quote)
            return raw;
        const std::u16string inner = raw.substr(1, raw.size() - 2);
        std::u16string out;
        for (size_t i = 0; quoted && i < inner.size(); ++i) {
            if (inner[i] != Quote) {
                out += inner[i];
                continue;
            }
            if (i + 1 >= inner.size() || inner[i + 1] != Quote)
                return raw;  // a lone quote inside: no conversion
            out += Quote;
            ++i;
        }
        if (converted)
            *converted = true;
        return quoted ? out : inner;
    }
    /// The units at the end of t that the separator after it would complete into one
    /// ("a:" before "::"); 0 when none.
    size_t SepStartAtEnd(const std::u16string& t) const
    {
        size_t longest = 0;
        for (size_t k = 1; k < sep.size() && k <= t.size(); ++k)
            if (t.compare(t.size() - k, k, sep, 0, k) == 0 && sep.compare(k, sep.size() - k, sep, 0, sep.size() - k) == 0)
                longest = k;
        return longest;
    }
    /// A concatenated cell that must be quoted to stay one cell.
    bool NeedsQuoting(const std::u16string& t) const
    {
        if (escape)
            return t.find(sep) != std::u16string::npos || t.find(u'\\') != std::u16string::npos ||
                   SepStartAtEnd(t) > 0;
        if (quoted)
            return t.find(sep) != std::u16string::npos || t.find(Quote) != std::u16string::npos ||
                   SepStartAtEnd(t) > 0;
        // A plain mode: an enclosed text, or one ending in the start of the separator after
        // it (the pair holds it; read back, the pair comes off).
        return (t.size() >= 2 && t.front() == Quote && t.back() == Quote) || SepStartAtEnd(t) > 0;
    }
    /// The cell written for a text that needs it; last: no separator follows. Before a
    /// separator an escape mode leaves a text that ends in a backslash as it is (escaped, it
    /// would take the separator in) and escapes an end the separator would complete.
    std::u16string Quoted(const std::u16string& t, bool last) const
    {
        if (escape) {
            if (!last && !t.empty() && t.back() == u'\\')
                return t;
            const size_t endFrom = t.size() - (last ? 0 : SepStartAtEnd(t));
            std::u16string out;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == u'\\' || SepAt(t, i) || i >= endFrom)
                    out += u'\\';
                out += t[i];
            }
            return out;
        }
        std::u16string out(1, Quote);
        for (char16_t u : t) {
            out += u;
            if (quoted && u == Quote)
                out += Quote;
        }
        return out + Quote;
    }
};

std::u16string Folded(std::u16string s)
{
    if (!s.empty())
        ov::scalar::MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}

/// The non-empty values of a cell split at sep as given (a folded cell is split after its
/// folding), at most limit of them when limit is above 0.
Lines SplitValues(const std::u16string& cell, const std::u16string& sep, int32_t limit)
{
    Lines out;
    for (size_t at = 0; at < cell.size();) {
        const size_t hit = cell.find(sep, at);
        const size_t end = hit == std::u16string::npos ? cell.size() : hit;
        if (end > at) {
            out.push_back(cell.substr(at, end - at));
            if (int32_t(out.size()) == limit)
                break;
        }
        if (hit == std::u16string::npos)
            break;
        at = hit + sep.size();
    }
    return out;
}

/// One seeded join.
struct CHostileJoin {
    Lines lines1, lines2;  ///< the documents' lines as they hold them
    bool selfJoin = false;
    int64_t headings1 = 0, headings2 = 0;
    int32_t key1 = 0, key2 = 0;
    uint32_t flags = 0;
    std::u16string splitSep;
    int32_t limit = 0;
    std::vector<CSortInfo> columns;
};

int64_t UsedLines(const Lines& lines)
{
    return !lines.empty() && lines.back().empty() ? int64_t(lines.size()) - 1 : int64_t(lines.size());
}

int64_t ColumnCount(const CRefMode& mode, const Lines& lines)
{
    size_t most = 0;
    for (const std::u16string& l : lines)
        most = std::max(most, mode.Cells(l).size());
    return int64_t(most);
}

/// The candidates of one first key among the second keys: (line, value index) of every
/// record that matches, in the order the join pairs them.
std::vector<int64_t> Candidates(uint8_t kind, bool matchCase, const std::u16string& key1,
                                const std::vector<Lines>& values2, const Lines& keys2)
{
    std::vector<int64_t> out;
    if (key1.empty())
        return out;  // an empty key never matches
    if (kind == JoinKindFuzzy || kind == JoinKindFuzzyContain || kind == JoinKindFuzzyStart) {
        // Fuzzy settings without differences or treatment: the texts compared exactly,
        // both lowered without match case; the second keys tried shortest first, then by
        // their units, then by line.
        std::vector<size_t> order(keys2.size());
        for (size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::sort(order.begin(), order.end(), [&](size_t l, size_t r) {
            return std::make_tuple(keys2[l].size(), keys2[l], l) < std::make_tuple(keys2[r].size(), keys2[r], r);
        });
        const std::u16string t = matchCase ? key1 : Folded(key1);
        for (size_t j : order) {
            const std::u16string k = matchCase ? keys2[j] : Folded(keys2[j]);
            if (k.empty())
                continue;
            const bool pass = kind == JoinKindFuzzy          ? t == k
                              : kind == JoinKindFuzzyContain ? t.find(k) != std::u16string::npos
                                                             : t.compare(0, k.size(), k) == 0;
            if (pass)
                out.push_back(int64_t(j));
        }
        return out;
    }
    if (kind == JoinKindEqual || kind == JoinKindSplitOne || kind == JoinKindSplitBoth) {
        for (size_t j = 0; j < values2.size(); ++j)
            for (const std::u16string& v : values2[j])
                if (v == key1)
                    out.push_back(int64_t(j));  // a line once for every value that matches
        return out;
    }
    // Text kinds: by key length, then (contains) the key's first place, then line.
    std::vector<std::tuple<size_t, size_t, int64_t>> hits;
    for (size_t j = 0; j < keys2.size(); ++j) {
        const std::u16string& k = keys2[j];
        if (k.empty() || k.size() > key1.size())
            continue;
        size_t place = std::u16string::npos;
        if (kind == JoinKindContain)
            place = key1.find(k);
        else if (kind == JoinKindStartWith)
            place = key1.compare(0, k.size(), k) == 0 ? 0 : std::u16string::npos;
        else if (kind == JoinKindEndWith)
            place = key1.compare(key1.size() - k.size(), k.size(), k) == 0 ? 0 : std::u16string::npos;
        if (place != std::u16string::npos)
            hits.emplace_back(k.size(), place, int64_t(j));
    }
    std::sort(hits.begin(), hits.end());
    for (const auto& h : hits)
        out.push_back(std::get<2>(h));
    return out;
}

/// One row the join must write: its text, what each of its cells must read back as, and
/// whether it holds a cell the mode cannot keep apart from the next (a cell copied as it
/// stands, or in an escape mode a text ending in a backslash, before a separator; in a mode
/// without quoting a text with the separator in it).
struct CRefRow {
    std::u16string text;
    Lines read;
    bool unheld = false;
};

/// A cell copied as it stands that reads alike wherever it stands.
bool PlainCell(const CRefMode& mode, const std::u16string& raw)
{
    return raw.find(Quote) == std::u16string::npos && raw.find(u'\\') == std::u16string::npos &&
           raw.find(mode.sep[0]) == std::u16string::npos;
}

/// The rows the join must write.
std::vector<CRefRow> ReferenceRows(CHostileJoin j, const CRefMode& mode)
{
    const Lines* d1 = &j.lines1;
    const Lines* d2 = j.selfJoin ? &j.lines1 : &j.lines2;
    int64_t h1in = j.headings1, h2in = j.selfJoin ? j.headings1 : j.headings2;
    if (j.flags & ovJoinSwap) {
        // The documents exchanged: their keys, headings, the columns' document and every
        // flag that names one of them.
        std::swap(d1, d2);
        std::swap(j.key1, j.key2);
        std::swap(h1in, h2in);
        for (CSortInfo& e : j.columns)
            e.m_dwFlags ^= Second;
        const uint32_t given = j.flags;
        j.flags &= ~(ovJoinSwap | ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll1 | ovJoinIncludeAll2 |
                     ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2);
        const std::pair<uint32_t, uint32_t> pairs[] = {{ovJoinUniqueKey1, ovJoinUniqueKey2},
                                                       {ovJoinIncludeAll1, ovJoinIncludeAll2},
                                                       {ovJoinIgnoreHeadings1, ovJoinIgnoreHeadings2}};
        for (const auto& [one, two] : pairs)
            j.flags |= ((given & one) ? two : 0) | ((given & two) ? one : 0);
    }
    const uint32_t f = j.flags;
    // The kind of match, from the kind field and the fuzzy bit.
    const uint32_t field = f & (ovJoinSimpleMerge | ovJoinContain | ovJoinStartWith | ovJoinMatchSplitBoth);
    const bool fuzzyBit = (f & ovJoinFuzzy) != 0;
    const uint8_t kind = field == ovJoinSimpleMerge      ? JoinKindSimpleMerge
                         : field == ovJoinMatchSplitBoth ? JoinKindSplitBoth
                         : field == ovJoinMatchSplitOne  ? JoinKindSplitOne
                         : field == ovJoinContain        ? (fuzzyBit ? JoinKindFuzzyContain : JoinKindContain)
                         : field == ovJoinStartWith      ? (fuzzyBit ? JoinKindFuzzyStart : JoinKindStartWith)
                         : field == ovJoinEndWith        ? JoinKindEndWith
                         : fuzzyBit                      ? JoinKindFuzzy
                                                         : JoinKindEqual;
    const bool text = kind >= JoinKindContain;
    // The key passes fold unless case matters or the matcher is fuzzy (it folds itself).
    const bool fold = !(f & (ovJoinMatchCase | ovJoinFuzzy));
    const int64_t lines1 = UsedLines(*d1), lines2 = UsedLines(*d2);
    const int64_t h1 = (f & ovJoinIgnoreHeadings1) ? std::min(h1in, lines1) : 0;
    const int64_t h2 = (f & ovJoinIgnoreHeadings2) ? std::min(h2in, lines2) : 0;
    const int64_t c1 = ColumnCount(mode, *d1), c2 = ColumnCount(mode, *d2);

    JoinPairs pairs;
    const int64_t m1 = kind == JoinKindSimpleMerge ? lines1 : h1, m2 = kind == JoinKindSimpleMerge ? lines2 : h2;
    for (int64_t i = 0; i < std::max(m1, m2); ++i)
        pairs.emplace_back(i < m1 ? i : -1, i < m2 ? i : -1);
    if (kind != JoinKindSimpleMerge && lines2 > h2) {
        const auto key = [&](const Lines& d, int64_t line, int32_t column) {
            return mode.Unquoted(mode.Raw(d[size_t(line)], column));
        };
        // The second document's values (one per line but for split cells) and text keys.
        std::vector<Lines> values2;
        Lines keys2;
        for (int64_t i = h2; i < lines2; ++i) {
            const std::u16string k = key(*d2, i, j.key2);
            keys2.push_back(fold ? Folded(k) : k);
            Lines values;
            if (kind == JoinKindSplitOne || kind == JoinKindSplitBoth)
                values = SplitValues(keys2.back(), j.splitSep, j.limit);
            else
                values.push_back(keys2.back());
            values2.push_back(values);
        }
        // The first document's keys in line order: one a line, or one a value of a split
        // cell (an empty cell is one empty key; a cell of separators alone has none).
        std::vector<std::pair<int64_t, std::u16string>> keys1;
        for (int64_t i = h1; i < lines1; ++i) {
            const std::u16string k = key(*d1, i, j.key1);
            if (kind != JoinKindSplitBoth || k.empty()) {
                keys1.emplace_back(i, fold ? Folded(k) : k);
                continue;
            }
            for (const std::u16string& v : SplitValues(fold ? Folded(k) : k, j.splitSep, j.limit))
                keys1.emplace_back(i, v);
        }
        const bool u1 = f & ovJoinUniqueKey1, u2 = f & ovJoinUniqueKey2, all1 = f & ovJoinIncludeAll1;
        std::vector<bool> claimed(size_t(lines2 - h2), false);
        for (const auto& [line, k] : keys1) {
            std::vector<int64_t> cand = Candidates(kind, (f & ovJoinMatchCase) != 0, k, values2, keys2);
            bool took = false;
            const auto take = [&](int64_t m) {
                pairs.emplace_back(line, m + h2);
                claimed[size_t(m)] = true;
                took = true;
            };
            if (!u1) {
                if (u2 && cand.size() > 1)
                    cand.resize(1);
                for (int64_t m : cand)
                    take(m);
            } else if (text && u2) {
                // The one partner found: when it is claimed already, the key gives nothing.
                if (!cand.empty()) {
                    if (claimed[size_t(cand[0])])
                        continue;
                    take(cand[0]);
                }
            } else {
                for (int64_t m : cand) {
                    if (claimed[size_t(m)])
                        continue;
                    take(m);
                    if (text || u2)
                        break;
                }
            }
            if (!took && all1)
                pairs.emplace_back(line, -1);
        }
        if (f & ovJoinIncludeAll2)
            for (int64_t i = h2; i < lines2; ++i)
                if (!claimed[size_t(i - h2)] && !(*d2)[size_t(i)].empty())
                    pairs.emplace_back(-1, i);
    }

    // Whole lines for a list of every column in order, none combined, nothing after.
    const int64_t named = d1 != d2 ? c1 + c2 : c1;
    const bool selectAll = join_reference::WritesWholeLines(j.columns, named, c1);
    const std::vector<bool> group = join_reference::ConcatenatedMembers(j.columns);
    const auto seps = [&](int64_t n) {
        std::u16string s;
        for (int64_t i = 0; i < n; ++i)
            s += mode.sep;
        return s;
    };
    std::vector<CRefRow> rows;
    for (const JoinPair& p : pairs) {
        const std::u16string t1 = p.first >= 0 ? (*d1)[size_t(p.first)] : u"";
        const std::u16string t2 = p.second >= 0 ? (*d2)[size_t(p.second)] : u"";
        CRefRow out;
        if (selectAll) {
            std::u16string row = !t1.empty() ? t1 : seps(c1 - 1);
            if (d1 != d2)
                row += mode.sep + (!t2.empty() ? t2 : seps(c2 - 1));
            out.text = row;
            Lines raws = mode.Cells(!t1.empty() ? t1 : seps(c1 - 1));
            if (d1 != d2)
                for (const std::u16string& r : mode.Cells(!t2.empty() ? t2 : seps(c2 - 1)))
                    raws.push_back(r);
            for (size_t i = 0; i < raws.size(); ++i) {
                out.read.push_back(mode.Unquoted(raws[i]));
                out.unheld = out.unheld || (i + 1 < raws.size() && !PlainCell(mode, raws[i]));
            }
            rows.push_back(out);
            continue;
        }
        Lines cells;
        std::u16string cell;
        bool written = false, cellEmpty = true, groupText = false, quotedMember = false;
        const auto finish = [&](bool last) {
            if (groupText) {
                out.read.push_back(cell);
                const bool plainMode = !mode.quoted && !mode.escape;
                out.unheld = out.unheld || (!last && mode.escape && !cell.empty() && cell.back() == u'\\') ||
                             (plainMode && cell.find(mode.sep) != std::u16string::npos);
                if (quotedMember || mode.NeedsQuoting(cell))
                    cell = mode.Quoted(cell, last);
            } else {
                out.read.push_back(mode.Unquoted(cell));
                out.unheld = out.unheld || (!last && !PlainCell(mode, cell));
            }
            cells.push_back(cell);
            cell.clear();
        };
        for (size_t i = 0; i < j.columns.size(); ++i) {
            const CSortInfo& e = j.columns[i];
            if (!(e.m_dwFlags & Out))
                continue;
            const bool coalesce = (e.m_dwFlags & Combine) && (e.m_dwFlags & Coalesce);
            if (written && coalesce && !cellEmpty)
                continue;
            if (written && !(e.m_dwFlags & Combine)) {
                finish(false);
                cellEmpty = true;
                groupText = quotedMember = false;
            }
            const std::u16string raw = mode.Raw((e.m_dwFlags & Second) ? t2 : t1, e.m_nColumn);
            if (group[i]) {
                bool converted = false;
                const std::u16string readable = mode.Unquoted(raw, &converted);
                quotedMember = quotedMember || converted;
                cell += readable;
                if (!readable.empty())
                    cellEmpty = false, groupText = true;
            } else {
                if (coalesce)
                    cell.clear();
                cell += raw;
                cellEmpty = raw.empty() || raw == u"\"\"";
            }
            written = true;
        }
        finish(true);
        for (size_t i = 0; written && i < cells.size(); ++i)
            out.text += (i ? mode.sep : u"") + cells[i];
        rows.push_back(out);
    }
    return rows;
}

// ---- The seeded content ------------------------------------------------------------------

/// Cells that read alike up to a NUL, lone surrogates, case pairs beyond ASCII (one of
/// them a surrogate pair), quoted cells, doubled, open and stray quotes, split values (and
/// cased forms of a split separator), numbers, spaces, backslashes and the start of a
/// two-unit separator.
const std::u16string_view HostileCells[] = {
    u"a"sv,        u"A"sv,           u"ab"sv,           u"a\0b"sv,        u"a\0c"sv,  u"A\0B"sv,    u"\0"sv,
    u"\xD800"sv,   u"\xDC00"sv,      u"a\xD800"sv,      u"\xD801\xDC00"sv, u"\xD801\xDC28"sv,         u"\x00C9"sv,
    u"\x00E9"sv,   u""sv,            u"\"a\""sv,        u"\"a\"\"b\""sv,  u"\"\""sv,  u"\"open"sv,  u"close\""sv,
    u"x\"y"sv,     u"\"a\"b"sv,      u"a;b"sv,          u"b;;a;"sv,       u";;"sv,    u"a;a"sv,     u"1"sv,
    u"01"sv,       u"1.0"sv,         u" a "sv,          u"a|b"sv,         u"ab|"sv,   u"a\0;b"sv,   u"xaby"sv,
    u"a\\,b"sv,   u"a\\\\"sv,   u"\\"sv,   u"x\\"sv,   u"\\\"q\\\""sv, u"xABy"sv, u"aB"sv, u"a:"sv,
};

const std::u16string_view LineEnds[] = {u"\n"sv, u"\r\n"sv, u"\r"sv};

struct CRng {
    std::mt19937 gen;
    size_t Pick(size_t n) { return size_t(gen() % uint32_t(n)); }
    bool OneIn(size_t n) { return Pick(n) == 0; }
};

/// One cell: from the table, or quoted around the separator, or a cased form of a split
/// separator, or a quoted cell with a line break inside (its line ends in an open quote,
/// the next line begins with the rest), or one of the round's long cells.
std::u16string MakeCell(CRng& rng, const CRefMode& mode, const Lines& longCells)
{
    if (!longCells.empty() && rng.OneIn(6))
        return longCells[rng.Pick(longCells.size())];
    if (rng.OneIn(10))
        return u"\"p" + mode.sep + u"q\"";
    // Cells with a split separator in either case, often enough that folded split keys
    // meet them every few rounds.
    static const char16_t* const Cased[] = {u"xABy", u"aB", u"ab", u"xaby", u"AB;x"};
    if (rng.OneIn(8))
        return Cased[rng.Pick(std::size(Cased))];
    if (rng.OneIn(25))
        return u"\"p" + std::u16string(LineEnds[rng.Pick(3)]) + u"q" + mode.sep + u"r\"";
    return std::u16string(HostileCells[rng.Pick(std::size(HostileCells))]);
}

/// A document's text: lines of cells, empty lines, mixed line ends, the last line with or
/// without its end. A CR end is never followed by an empty line's LF (the pair would be
/// one CR LF end).
std::u16string MakeText(CRng& rng, const CRefMode& mode, const Lines& longCells, size_t lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines; ++i) {
        if (!rng.OneIn(9)) {
            const size_t cells = 1 + rng.Pick(4);
            for (size_t c = 0; c < cells; ++c)
                text += (c ? mode.sep : u"") + MakeCell(rng, mode, longCells);
        }
        if (i + 1 < lines || rng.OneIn(2))
            text += LineEnds[rng.Pick(3)];
    }
    return text;
}

/// Three lines of as many cells as the key column's number (so none reaches it), of the
/// table's cells (no line break inside): more lines than the headings take; nothing for key
/// column 0.
std::u16string ShortRows(CRng& rng, const CRefMode& mode, int32_t key)
{
    std::u16string text;
    for (int line = 0; key > 0 && line < 3; ++line) {
        for (int32_t c = 0; c < key; ++c)
            text += (c ? mode.sep : u"") + std::u16string(HostileCells[rng.Pick(std::size(HostileCells))]);
        text += u"\n";
    }
    return text;
}

/// The text cut at a line end, so that the second part can be pasted at the end of the
/// first as the user's typing.
std::pair<std::u16string, std::u16string> CutAtALineEnd(CRng& rng, const std::u16string& text)
{
    std::vector<size_t> cuts = {0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            cuts.push_back(i + 1);
    const size_t cut = cuts[rng.Pick(cuts.size())];
    std::u16string head = text.substr(0, cut), tail = text.substr(cut);
    // A CR at the cut with an LF after it would read as one end once pasted.
    if (!head.empty() && head.back() == u'\r' && !tail.empty() && tail.front() == u'\n')
        head.back() = u'\n';
    return {head, tail};
}

// ---- The documents -----------------------------------------------------------------------

/// The lines of a document read through its line readers.
Lines DocLines(CDocCore& doc)
{
    Lines out;
    CLineBuf buf;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        CStrPtrT<char16_t> text;
        doc.RecordAt(i)->GetStrPtrBuf(&doc, text, buf);
        out.push_back(text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : std::u16string(u"<unread>"));
    }
    return out;
}

/// What the user sees of a source document.
struct CSeen {
    Lines text;  ///< lines with their ends
    bool modified = false, undo = false, redo = false;
    bool operator==(const CSeen&) const = default;
};

CSeen SeenOf(CDocCore& doc)
{
    return {TextLines(doc), doc.m_bModified != 0, !doc.m_UndoList.Empty(), !doc.m_RedoList.Empty()};
}

std::string Describe(const CSeen& s)
{
    return Show(s.text) + (s.modified ? " modified" : "") + (s.undo ? " undo" : "") + (s.redo ? " redo" : "");
}

/// One Undo or Redo as the pane runs it: the caret and selection it leaves, and whether
/// anything was replayed.
struct CReplay {
    bool done = false;
    CPointU caret, selStart, selEnd;
};

CReplay Replay(CDocCore& doc, bool redo)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    CReplay r;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    r.done = doc.UndoRedo(r.caret, redo, r.selStart, r.selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                          cell);
    delete sels;
    return r;
}

std::string Pos(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

/// The configuration of the source documents (with it they keep undo steps).
const CConfigCore& Config()
{
    static const CConfigCore config = [] {
        CConfigCore c;
        ov::MakeDefaultCustomizeInfo(-1, c.m_CustomizeInfo);
        c.m_CustomizeInfo.m_bAutoIndent = 0;
        return c;
    }();
    return config;
}

/// Where a document's file part is held: a storage filled by the tests' loader, or a
/// UTF-16 or UTF-8 file opened by the editor's own reader and read in place.
struct CStorage {
    EDocStorage storage;
    bool opened = false;
    /// An opened file's code page other than UTF-8 and UTF-16LE: 65538 (UTF-16BE, with the
    /// UTF-16 storage) or 1252 (a byte page, with the UTF-8 storage); 0 none.
    uint32_t page = 0;
};

constexpr uint32_t Utf16Be = 65538, BytePage = 1252;

const CStorage Storages[] = {{EDocStorage::Memory},          {EDocStorage::TempFile},
                             {EDocStorage::Utf16File},       {EDocStorage::Utf8File},
                             {EDocStorage::Utf16File, true}, {EDocStorage::Utf8File, true},
                             {EDocStorage::Utf16File, true, Utf16Be}, {EDocStorage::Utf8File, true, BytePage}};

std::string Name(const CStorage& s)
{
    if (s.page)
        return s.page == Utf16Be ? "opened UTF-16BE file" : "opened byte page " + std::to_string(s.page) + " file";
    return std::string(s.opened ? "opened " : "") + DocStorageName(s.storage);
}

/// Whether the unit at i starts a surrogate pair.
bool PairAt(const std::u16string& text, size_t i)
{
    return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
           text[i + 1] <= 0xDFFF;
}

/// Whether the byte page holds the unit as the byte of its number (its letters of Latin-1
/// but the ones it places elsewhere).
bool InBytePage(char16_t u)
{
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF);
}

/// The text a storage gives back of the file part: UTF-8 files hold a lone surrogate as
/// U+FFFD, the byte page a character it lacks as "?" (its bytes written so), and the
/// editor's reader turns every NUL into a space.
std::u16string AsStored(const CStorage& s, const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        const bool pair = PairAt(text, i);
        if (s.page == BytePage && (pair || !InBytePage(u)))
            out += u'?';
        else if (pair)
            out += text.substr(i, 2);
        else if (s.storage == EDocStorage::Utf8File && !s.page && u >= 0xD800 && u <= 0xDFFF)
            out += char16_t(0xFFFD);
        else if (s.opened && u == 0)
            out += u' ';
        else
            out += u;
        i += pair ? 1 : 0;
    }
    return out;
}

/// The bytes of a file of the storage's encoding holding the text.
std::string FileBytes(const CStorage& s, const std::u16string& text)
{
    if (s.page == BytePage) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool pair = PairAt(text, i);
            out += !pair && InBytePage(text[i]) ? char(uint8_t(text[i])) : '?';
            i += pair ? 1 : 0;
        }
        return out;
    }
    if (s.storage != EDocStorage::Utf16File)
        return ToUtf8Bytes(text);
    std::string out = ToUtf16LeBytes(text);
    if (s.page == Utf16Be)
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    return out;
}

/// Fills an empty document with the text in the storage; false when it could not be set up.
bool Store(CBasicDoc& doc, const CStorage& s, const std::u16string& text, std::unique_ptr<CTempTestFile>& file)
{
    if (s.storage != EDocStorage::Utf8File && !s.opened)
        return FillDocument(doc, s.storage, text, file);
    const bool wide = s.storage == EDocStorage::Utf16File;
    file = std::make_unique<CTempTestFile>(FileBytes(s, text));
    if (!s.opened) {
        doc.NewDocument(LineEndLf);
        doc.m_aLines.SetCount(0);
        doc.m_bUntitled = 0;
        if (ov::Failed(LoadLinesInPlace(doc, file->Path(), 65001)))
            return false;
        doc.m_bModified = 0;
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        return true;
    }
    // The editor's open of a file, its lines read in place.
    doc.NewDocument(LineEndLf);
    const bool keep = g_bUseTempFileRead;
    g_bUseTempFileRead = true;
    const int64_t read = doc.OpenFile(file->Path(), s.page ? s.page : wide ? 65537 : 65001, 1, 0, ~uint64_t(0));
    g_bUseTempFileRead = keep;
    return read >= 0;
}

/// A source document: its file part filled in a storage, then the rest pasted at its end
/// (one undo step). Its twin gets the same and is never joined.
class CSource {
public:
    CSource(const CStorage& storage, uint8_t mode, int64_t headings, const std::u16string& head,
            const std::u16string& tail)
    {
        for (int i = 0; i < 2; ++i) {
            m_docs[i] = std::make_unique<CBasicDoc>(&Config(), nullptr);
            CBasicDoc& doc = *m_docs[i];
            EXPECT_TRUE(Store(doc, storage, head, m_files[i])) << Name(storage);
            doc.m_nCsvMode = mode;
            doc.m_nHeadingLines = headings;
            if (tail.empty())
                continue;
            CPointU at{0, doc.GetLineCount() - 1};
            at.x = int64_t(DocLines(doc).back().size());
            CDocCore::CInsertOptions options;
            options.m_pEnd = tail.data() + tail.size();
            doc.GetEditState().m_bNewUndoGroup = true;
            EXPECT_EQ(doc.InsertStringLogical(at, tail.data(), false, true, false, 0, 0, options), 0);
            doc.SetModifiedFlag(true);
        }
    }
    CBasicDoc& Doc() { return *m_docs[0]; }
    CBasicDoc& Twin() { return *m_docs[1]; }

private:
    std::unique_ptr<CBasicDoc> m_docs[2];
    std::unique_ptr<CTempTestFile> m_files[2];
};

// ---- Cells that read alike up to a NUL -----------------------------------------------------

struct CNulCase {
    const char* name;
    std::u16string_view first, second;  ///< the documents' texts
    uint32_t flags;
    std::vector<CSortInfo> columns;
    Lines rows;
};

const CNulCase NulCases[] = {
    {"equal_keys_differ_after_a_nul", u"a\0b,1\na\0c,2"sv, u"a\0c,x"sv, 0, {}, {u"a\0c,2,a\0c,x"s}},
    {"a_nul_alone_is_no_empty_key", u"\0,1"sv, u"\0,x\n,y"sv, 0, {}, {u"\0,1,\0,x"s}},
    {"split_values_differ_after_a_nul", u"q\0r;s,1"sv, u"q\0t;s,x\nq\0r,y"sv, ovJoinMatchSplitBoth, {},
     {u"q\0r;s,1,q\0r,y"s, u"q\0r;s,1,q\0t;s,x"s}},
    {"whole_key_against_split_values", u"q\0r,1"sv, u"s;q\0r,x\nq;s,y"sv, ovJoinMatchSplitOne, {},
     {u"q\0r,1,s;q\0r,x"s}},
    {"contains_reads_past_a_nul", u"xa\0by,1"sv, u"a\0c,x\na\0b,y"sv, ovJoinContain, {}, {u"xa\0by,1,a\0b,y"s}},
    {"starts_with_reads_past_a_nul", u"a\0bc,1"sv, u"a\0c,x\na\0b,y"sv, ovJoinStartWith, {}, {u"a\0bc,1,a\0b,y"s}},
    {"ends_with_reads_past_a_nul", u"ca\0b,1"sv, u"a\0c,x\na\0b,y"sv, ovJoinEndWith, {}, {u"ca\0b,1,a\0b,y"s}},
    {"case_folds_after_a_nul", u"a\0B,1"sv, u"A\0b,x\nA\0c,y"sv, 0, {}, {u"a\0B,1,A\0b,x"s}},
    {"match_case_keeps_case_after_a_nul", u"a\0B,1"sv, u"a\0b,x\na\0B,y"sv, ovJoinMatchCase, {},
     {u"a\0B,1,a\0B,y"s}},
    {"chosen_cells_keep_their_nul", u"k,a\0b"sv, u"k,c\0d"sv, 0, {{1, Out}, {1, Out | Second}}, {u"a\0b,c\0d"s}},
    {"concatenated_cells_keep_their_nul", u"k,a\0b,\"c\0d\""sv, u"k"sv, 0, {{1, Out}, {2, Out | Combine}},
     {u"\"a\0bc\0d\""s}},
    {"coalesced_cell_keeps_its_nul", u"k,,\0x"sv, u"k"sv, 0, {{1, Out}, {2, Out | Combine | Coalesce}}, {u"\0x"s}},
};

class JoinNulTest : public ::testing::TestWithParam<CNulCase> {};

TEST_P(JoinNulTest, KeysAndCellsAreTakenWhole)
{
    const CNulCase& c = GetParam();
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    CSource first({EDocStorage::Memory}, mode, 0, u"", std::u16string(c.first));
    CSource second({EDocStorage::Memory}, mode, 0, u"", std::u16string(c.second));
    ASSERT_EQ(DocLines(first.Doc()), SplitText(std::u16string(c.first)));
    CBasicDoc result(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> noFile;
    ASSERT_TRUE(FillDocument(result, EDocStorage::Memory, u"", noFile));
    ASSERT_EQ(first.Doc().JoinCsvTo(&second.Doc(), 0, 0, c.columns, result, c.flags, u";", 0, nullptr), 0);
    Lines rows = DocLines(result);
    ASSERT_FALSE(rows.empty());
    rows.pop_back();
    EXPECT_EQ(rows, c.rows) << Show(rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinNulTest, ::testing::ValuesIn(NulCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Concatenated cells in an escape mode ---------------------------------------------------

struct CEscapeCase {
    const char* name;
    std::u16string_view first;
    std::vector<CSortInfo> columns;
    std::u16string row;
    size_t cells = 0;  ///< cells the row reads back as when fewer than written
};

const CEscapeCase EscapeCases[] = {
    // A lone backslash is a cell no escape reads differently: written before "y" it must be
    // escaped, or the row would read "y".
    {"a_backslash_is_escaped", u"k,y,\\"sv, {{2, Out}, {1, Out | Combine}}, u"\\\\y"s},
    {"a_decoded_separator_is_escaped_again", u"k,a\\,b,c"sv, {{1, Out}, {2, Out | Combine}}, u"a\\,bc"s},
    {"plain_texts_stay_as_they_are", u"k,a,b"sv, {{1, Out}, {2, Out | Combine}}, u"ab"s},
    // The last cell of a row: no separator follows it, so a text ending in a backslash is
    // escaped too (the text a\b\ written as it stands read back as ab\).
    {"a_last_text_ending_in_a_backslash_is_escaped", u"k,a\\\\b,\\"sv, {{1, Out}, {2, Out | Combine}},
     u"a\\\\b\\\\"s},
    {"a_last_text_of_one_backslash_end_is_escaped", u"k,x,\\"sv, {{1, Out}, {2, Out | Combine}}, u"x\\\\"s},
    // Before a separator the mode cannot hold such a text: it is left as it stands, and the
    // row reads back as one cell fewer.
    {"a_text_ending_in_a_backslash_before_a_separator_is_left_alone", u"k,x,\\"sv,
     {{1, Out}, {2, Out | Combine}, {0, Out}}, u"x\\,k"s, 1},
};

class JoinEscapeTest : public ::testing::TestWithParam<CEscapeCase> {};

TEST_P(JoinEscapeTest, AConcatenatedCellReadsBackAsItsMembers)
{
    const CEscapeCase& c = GetParam();
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", false, false, true));
    CSource first({EDocStorage::Memory}, mode, 0, u"", std::u16string(c.first));
    CSource second({EDocStorage::Memory}, mode, 0, u"", u"k");
    CBasicDoc result(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> noFile;
    ASSERT_TRUE(FillDocument(result, EDocStorage::Memory, u"", noFile));
    ASSERT_EQ(first.Doc().JoinCsvTo(&second.Doc(), 0, 0, c.columns, result, 0, nullptr, 0, nullptr), 0);
    const Lines rows = DocLines(result);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], c.row) << Show(rows[0]);
    const CRefMode ref{u",", false, true};
    size_t written = 0;
    for (const CSortInfo& e : c.columns)
        written += (e.m_dwFlags & Out) && !(e.m_dwFlags & Combine) ? 1 : 0;
    EXPECT_EQ(ref.Cells(rows[0]).size(), c.cells ? c.cells : written);
    if (!c.cells) {
        // The members' texts run on in the one cell.
        std::u16string members;
        const Lines source = ref.Cells(std::u16string(c.first));
        for (const CSortInfo& e : c.columns)
            members += ref.Unquoted(source[size_t(e.m_nColumn)]);
        if (written == 1) {
            EXPECT_EQ(Show(ref.Unquoted(rows[0])), Show(members));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinEscapeTest, ::testing::ValuesIn(EscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CHostileCase {
    const char* name;
    EDocStorage storage;
    const char16_t* sep;
    bool quoted;
    bool escape = false;
    bool opened = false;  ///< the first document's storage: opened by the editor's reader
};

/// The fuzzy settings of a test: no differences allowed, no treatment (the fuzzy kinds then
/// compare texts exactly, lowered without match case); the old ones back after it.
struct CExactFuzzy {
    CExactFuzzy() : saved(g_HostFuzzy.m_nFlags) { g_HostFuzzy.m_nFlags = 0; }
    ~CExactFuzzy() { g_HostFuzzy.m_nFlags = saved; }
    uint32_t saved;
};

class JoinHostileModelTest : public ::testing::TestWithParam<CHostileCase> {};

/// The join's flags: a kind, any of the other bits, now and then a swap.
uint32_t MakeFlags(CRng& rng, bool selfJoin)
{
    static const uint32_t Kinds[] = {0,
                                     0,
                                     ovJoinMatchSplitBoth,
                                     ovJoinMatchSplitOne,
                                     ovJoinContain,
                                     ovJoinStartWith,
                                     ovJoinEndWith,
                                     ovJoinSimpleMerge,
                                     ovJoinFuzzy,
                                     ovJoinFuzzy | ovJoinContain,
                                     ovJoinFuzzy | ovJoinStartWith};
    static const uint32_t Bits[] = {ovJoinUniqueKey1, ovJoinUniqueKey2,      ovJoinIncludeAll1,    ovJoinIncludeAll2,
                                    ovJoinMatchCase,  ovJoinIgnoreHeadings1, ovJoinIgnoreHeadings2};
    uint32_t flags = Kinds[rng.Pick(std::size(Kinds))];
    for (uint32_t bit : Bits)
        if (rng.OneIn(3))
            flags |= bit;
    if (!selfJoin && rng.OneIn(4))
        flags |= ovJoinSwap;
    return flags;
}

std::vector<CSortInfo> MakeColumns(CRng& rng, bool selfJoin)
{
    std::vector<CSortInfo> columns;
    if (rng.OneIn(3))
        return columns;  // every column of both
    const size_t n = 1 + rng.Pick(5);
    for (size_t i = 0; i < n; ++i) {
        uint32_t f = rng.OneIn(6) ? 0 : Out;
        if (!selfJoin && rng.OneIn(2))
            f |= Second;
        if (i > 0 && rng.OneIn(3))
            f |= rng.OneIn(2) ? Combine : Combine | Coalesce;
        columns.push_back({int32_t(rng.Pick(4)), f});
    }
    return columns;
}

TEST_P(JoinHostileModelTest, ResultAndSourcesEqualTheReference)
{
    const CHostileCase& hc = GetParam();
    CModeScope modes;
    const CExactFuzzy fuzzy;
    ASSERT_FALSE(g_HostFuzzy.NeedTreat());
    const uint8_t mode = modes.AddMode(TestMode(hc.sep, hc.quoted, false, hc.escape));
    const CRefMode ref{hc.sep, hc.quoted, hc.escape};
    CRng rng{std::mt19937(7919u * (unsigned(hc.storage) + 1) + unsigned(hc.sep[0]) + (hc.quoted ? 101u : 0u) +
                          (hc.escape ? 211u : 0u))};
    const char* const more = std::getenv("OV_JOIN_MODEL_ROUNDS");
    const int rounds = more && std::atoi(more) > 0 ? std::atoi(more) : 80;
    int64_t unheldRows = 0, allRows = 0;
    const auto tell = [&] {
        RecordProperty("rows_the_mode_cannot_hold", std::to_string(unheldRows) + " of " + std::to_string(allRows));
    };
    for (int round = 0; round < rounds; ++round) {
        // Now and then long cells: two that differ only in their last unit, one of them
        // the same in both documents.
        Lines longCells;
        if (rng.OneIn(8))
            longCells = {std::u16string(LongCell, u'L') + std::u16string(1, u'\0') + u"1",
                         std::u16string(LongCell, u'L') + std::u16string(1, u'\0') + u"2"};
        CHostileJoin j;
        j.selfJoin = rng.OneIn(10);
        j.flags = MakeFlags(rng, j.selfJoin);
        j.columns = MakeColumns(rng, j.selfJoin);
        j.headings1 = int64_t(rng.Pick(3));
        j.headings2 = int64_t(rng.Pick(3));
        j.key1 = int32_t(rng.Pick(3));
        j.key2 = int32_t(rng.Pick(3));
        static const char16_t* const SplitSeps[] = {u";", u"|", u"ab", u"AB"};
        j.splitSep = SplitSeps[rng.Pick(std::size(SplitSeps))];
        j.limit = int32_t(rng.Pick(3));
        // Rows shorter than their key column on both sides, past the headings: their key is
        // empty and pairs with nothing.
        const std::u16string text1 = ShortRows(rng, ref, j.key1) + MakeText(rng, ref, longCells, rng.Pick(12));
        const std::u16string text2 = ShortRows(rng, ref, j.key2) + MakeText(rng, ref, longCells, rng.Pick(12));
        const auto [head1, tail1] = CutAtALineEnd(rng, text1);
        const auto [head2, tail2] = CutAtALineEnd(rng, text2);
        // The case's storage for the first document every other round; any storage else,
        // so that documents of different storages are joined.
        const CStorage store1 = round % 2 ? Storages[rng.Pick(std::size(Storages))] : CStorage{hc.storage, hc.opened};
        const CStorage store2 = Storages[rng.Pick(std::size(Storages))];
        CSource s1(store1, mode, j.headings1, head1, tail1);
        CSource s2(store2, mode, j.headings2, head2, tail2);
        CBasicDoc& a = s1.Doc();
        CBasicDoc& b = j.selfJoin ? a : s2.Doc();
        j.lines1 = DocLines(a);
        j.lines2 = DocLines(b);
        ASSERT_EQ(Show(DocLines(a)), Show(SplitText(AsStored(store1, head1) + tail1)))
            << "the documents hold the test's text: " << Name(store1);
        ASSERT_EQ(Show(DocLines(s2.Doc())), Show(SplitText(AsStored(store2, head2) + tail2))) << Name(store2);
        std::string what = Name(store1) + " with " + Name(store2) + ", round " + std::to_string(round) + " flags " +
                           std::to_string(j.flags) + " keys " +
                           std::to_string(j.key1) + "," + std::to_string(j.key2) + " headings " +
                           std::to_string(j.headings1) + "," + std::to_string(j.headings2) + " split " +
                           Show(j.splitSep) + " limit " + std::to_string(j.limit) + (j.selfJoin ? " self" : "") +
                           "\nfirst " + Show(j.lines1) + "\nsecond " + Show(j.lines2) + "\ncolumns";
        for (const CSortInfo& e : j.columns)
            what += " " + std::to_string(e.m_nColumn) + ":" + std::to_string(e.m_dwFlags);
        SCOPED_TRACE(what);

        // Half the rounds on several workers for every pass; half count the lists before
        // they grow.
        CSortKeySeams textSeams;
        CJoinSeams seams;
        seams.match.bCountFirst = rng.OneIn(2);
        a.m_pJoinSeams = &seams;
        if (rng.OneIn(2)) {
            textSeams.nForceSlots = 3;
            textSeams.nMinItems = 1;
            seams.match.nTasks = 3;
            seams.match.nMinItems = 1;
            seams.nKeySlots = 3;
            seams.nKeyMinLines = 1;
            seams.pTextKeys = &textSeams;
            seams.sort.nThreads = 3;
            seams.sort.nParallelCut = 2;
            a.m_pJoinSeams = &seams;
        }
        const CSeen before1 = SeenOf(a), before2 = SeenOf(b);
        CBasicDoc result(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> noFile;
        ASSERT_TRUE(FillDocument(result, EDocStorage::Memory, u"old", noFile));
        int64_t rows = -1;
        const ov::HRESULT status =
            a.JoinCsvTo(&b, j.key1, j.key2, j.columns, result, j.flags, j.splitSep.c_str(), j.limit, &rows);
        a.m_pJoinSeams = nullptr;
        ASSERT_EQ(status, 0);

        // The result: the rows, then one empty line; every row ends as new lines do.
        const std::vector<CRefRow> want = ReferenceRows(j, ref);
        Lines expected;
        for (const CRefRow& r : want)
            expected.push_back(r.text);
        Lines got = DocLines(result);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), u"") << "the result ends with an empty line";
        got.pop_back();
        ASSERT_EQ(got, expected) << "\ngot  " << Show(got) << "\nwant " << Show(expected);
        EXPECT_EQ(rows, int64_t(expected.size()));
        // Every row reads back as its cells, but for the rows the mode cannot hold.
        for (size_t i = 0; i < got.size(); ++i) {
            Lines read;
            for (const std::u16string& c : ref.Cells(got[i]))
                read.push_back(ref.Unquoted(c));
            if (read == want[i].read)
                continue;
            if (want[i].unheld) {
                ++unheldRows;
                continue;
            }
            ADD_FAILURE() << "row " << i << " reads back as " << Show(read) << "\nnot as " << Show(want[i].read);
        }
        allRows += int64_t(got.size());
        const Lines ends = TextLines(result);
        for (size_t i = 0; i + 1 < ends.size(); ++i)
            EXPECT_EQ(ends[i].substr(got[i].size()), ends[0].substr(got[0].size())) << "row " << i;
        EXPECT_EQ(result.m_nCsvMode, mode);
        EXPECT_TRUE(result.m_bModified);
        // The encoding of the document that comes first after a swap.
        EXPECT_EQ(result.m_nCodePage, ((j.flags & ovJoinSwap) ? b : a).m_nCodePage);
        const CSeen made = SeenOf(result);
        EXPECT_FALSE(made.undo) << "no undo step: the rows are the new document's text";
        EXPECT_FALSE(made.redo);
        EXPECT_FALSE(Replay(result, false).done);
        EXPECT_FALSE(Replay(result, true).done);
        EXPECT_EQ(SeenOf(result), made) << "Undo and Redo change nothing";

        // The sources: as they were, and as their twins after an Undo and a Redo.
        EXPECT_EQ(SeenOf(a), before1) << Describe(SeenOf(a));
        EXPECT_EQ(SeenOf(b), before2) << Describe(SeenOf(b));
        EXPECT_EQ(SeenOf(a), SeenOf(s1.Twin()));
        for (CSource* s : {&s1, &s2}) {
            if (j.selfJoin && s == &s2)
                break;
            for (const bool redo : {false, true}) {
                const CReplay joined = Replay(s->Doc(), redo), twin = Replay(s->Twin(), redo);
                EXPECT_EQ(joined.done, twin.done) << (redo ? "redo" : "undo");
                EXPECT_EQ(Pos(joined.caret), Pos(twin.caret)) << (redo ? "redo" : "undo");
                EXPECT_EQ(Pos(joined.selStart) + Pos(joined.selEnd), Pos(twin.selStart) + Pos(twin.selEnd));
                EXPECT_EQ(SeenOf(s->Doc()), SeenOf(s->Twin())) << Describe(SeenOf(s->Doc()));
            }
        }
        if (HasFatalFailure() || HasFailure())
            return;
    }
    tell();
    std::printf("rows a mode cannot hold (read back otherwise): %lld of %lld\n", (long long)unheldRows,
                (long long)allRows);
}

// Keys repeated many times on both sides (in both cases, with empty keys and short rows
// among them): the product of their lines fits, and every kind joins it as the nested-loop
// reference does, counted before its lists grow or not, on one task or several; the sources
// stay as they were.
TEST(JoinHostileProductTest, ALargeProductOfRepeatedKeysEqualsTheReference)
{
    CModeScope modes;
    const CExactFuzzy fuzzy;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    const CRefMode ref{u",", true, false};
    std::u16string text1, text2;
    for (int i = 0; i < 60; ++i)
        text1 += (i % 2 ? u"k,"s : u"K,"s) + char16_t(u'0' + i % 10) + u"\n" + (i % 7 ? u"" : u",e\nshort\n");
    for (int i = 0; i < 45; ++i)
        text2 += u"\"k\",x\nkk,y\n"s + (i % 9 ? u"" : u",z\n");
    const uint32_t flagRows[] = {0,
                                 ovJoinIncludeAll1 | ovJoinIncludeAll2,
                                 ovJoinUniqueKey2,
                                 ovJoinUniqueKey1,
                                 ovJoinMatchCase | ovJoinUniqueKey1 | ovJoinUniqueKey2,
                                 ovJoinContain,
                                 ovJoinEndWith | ovJoinIncludeAll1,
                                 ovJoinFuzzy | ovJoinStartWith,
                                 ovJoinMatchSplitOne | ovJoinSwap};
    size_t most = 0;
    for (const uint32_t flags : flagRows)
        for (const bool counted : {false, true})
            for (const int tasks : {1, 3}) {
                const std::string what =
                    "flags " + std::to_string(flags) + (counted ? " counted" : "") + " tasks " + std::to_string(tasks);
                CSource s1({EDocStorage::Memory}, mode, 0, text1, u"");
                CSource s2({EDocStorage::TempFile}, mode, 0, text2, u"");
                CHostileJoin j;
                j.lines1 = DocLines(s1.Doc());
                j.lines2 = DocLines(s2.Doc());
                j.flags = flags;
                j.splitSep = u";";
                const CSeen before1 = SeenOf(s1.Doc()), before2 = SeenOf(s2.Doc());
                CJoinSeams seams;
                seams.match.bCountFirst = counted;
                seams.match.nTasks = tasks;
                seams.match.nMinItems = 1;
                seams.match.nRoomBytes = uint64_t(1) << 30;
                s1.Doc().m_pJoinSeams = &seams;
                CBasicDoc result(nullptr, nullptr);
                std::unique_ptr<CTempTestFile> noFile;
                ASSERT_TRUE(FillDocument(result, EDocStorage::Memory, u"old", noFile));
                int64_t rows = -1;
                ASSERT_EQ(s1.Doc().JoinCsvTo(&s2.Doc(), 0, 0, {}, result, flags, j.splitSep.c_str(), 0, &rows), 0)
                    << what;
                Lines expected;
                for (const CRefRow& r : ReferenceRows(j, ref))
                    expected.push_back(r.text);
                Lines got = DocLines(result);
                ASSERT_FALSE(got.empty()) << what;
                EXPECT_EQ(got.back(), u"") << what;
                got.pop_back();
                EXPECT_EQ(got, expected) << what;
                EXPECT_EQ(rows, int64_t(expected.size())) << what;
                EXPECT_TRUE(result.m_bModified) << what;
                EXPECT_EQ(SeenOf(s1.Doc()), before1) << what;
                EXPECT_EQ(SeenOf(s2.Doc()), before2) << what;
                most = std::max(most, got.size());
            }
    EXPECT_GT(most, size_t(2000)) << "the product of the repeated keys";
}

INSTANTIATE_TEST_SUITE_P(
    Storages, JoinHostileModelTest,
    ::testing::Values(CHostileCase{"memory_quoted_comma", EDocStorage::Memory, u",", true},
                      CHostileCase{"memory_comma", EDocStorage::Memory, u",", false},
                      CHostileCase{"memory_two_unit_separator", EDocStorage::Memory, u"::", false},
                      CHostileCase{"memory_quoted_tab", EDocStorage::Memory, u"\t", true},
                      CHostileCase{"memory_escaped_comma", EDocStorage::Memory, u",", false, true},
                      CHostileCase{"utf8_escaped_comma", EDocStorage::Utf8File, u",", false, true},
                      CHostileCase{"utf16_escaped_comma", EDocStorage::Utf16File, u",", false, true},
                      CHostileCase{"memory_escaped_two_unit_separator", EDocStorage::Memory, u"::", false, true},
                      CHostileCase{"opened_utf8_quoted_comma", EDocStorage::Utf8File, u",", true, false, true},
                      CHostileCase{"opened_utf16_escaped_comma", EDocStorage::Utf16File, u",", false, true, true},
                      CHostileCase{"utf16_quoted_comma", EDocStorage::Utf16File, u",", true},
                      CHostileCase{"utf16_tab", EDocStorage::Utf16File, u"\t", false},
                      CHostileCase{"utf8_quoted_comma", EDocStorage::Utf8File, u",", true},
                      CHostileCase{"utf8_two_unit_separator", EDocStorage::Utf8File, u"::", false},
                      CHostileCase{"temp_file_quoted_comma", EDocStorage::TempFile, u",", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
