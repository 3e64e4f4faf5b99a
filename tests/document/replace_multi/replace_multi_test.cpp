// Batch replace in a document against a model: a list of lines rewritten by a naive
// left-to-right matcher (plain lists 0 to 3 with their word tests, then the ranges, then
// the expressions anchored at each position), on seeded documents in every line storage,
// over the whole document, a line range, a cell block and selection arrays; after each run
// the text, the count, one Undo and one Redo. Then the edge cases as tables, parallel
// against serial, and the faults (out of memory, unreadable lines, failing stores and
// builders, a cancel) checked line by line: every line is either as it was or as the model
// rewrites it, the count is that of the rewritten lines, and Undo brings the original back.

#include "core/document/replace_multi/replace_multi_driver.h"
#include "core/document/replace_multi/replace_multi_kernel.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/num_range.h"
#include "tests/support/document/comma_mode.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The batch and its model --------------------------------------------------------

struct CPlainSpec {
    std::u16string find, replace;
    // The two switches choose the list in Build: matchCase off adds 1 and word adds 2, so list 0
    // is exact text, 1 ignores case, 2 is exact whole words and 3 is whole words ignoring case.
    bool matchCase = true, word = false;
};
struct CItemSpec {
    std::u16string find, replace;
    uint64_t flags = 0;
};

/// A batch in the driver's form with the texts it points to, and the compiled items the
/// model matches with.
struct CBatch {
    std::vector<CPlainSpec> plain;
    std::vector<CItemSpec> regex, range;
    // Owns the find and replace texts that the entries of lists point to, two strings for each
    // entry. It must not grow past its reserve or change after Build, or those pointers dangle.
    std::vector<std::u16string> keep;
    std::vector<CReplaceSimple> lists[4];
    std::vector<CReplaceItem> regexItems, rangeItems;
    // Compiled expressions owned by the batch, at the same index as their specs in regex;
    // ModelRange takes the pattern from here and the replacement from there. The destructor hands
    // each one to DeleteRegexHost.
    std::vector<CRegex*> compiled;
    std::vector<std::unique_ptr<CNumRange>> parsed;

    ~CBatch()
    {
        for (CRegex* r : compiled)
            DeleteRegexHost(r);
    }
    // Turns the specs into what the driver takes (lists, regexItems, rangeItems) and what the
    // model matches with (compiled, parsed). The items point into the strings of regex and range,
    // so both vectors have to be complete before this call and stay as they are. Call it once for
    // a batch, as it appends to whatever is there. False means that a pattern or a range could not
    // be parsed.
    bool Build()
    {
        // The reserve keeps the strings from moving while pointers to them are handed out. A short
        // std::u16string holds its characters inside the object, so a reallocation would break
        // even the pointers of entries already made.
        keep.reserve(plain.size() * 2 + 8);
        for (const CPlainSpec& p : plain) {
            if (p.find.empty())
                continue;
            const int list = (p.matchCase ? 0 : 1) + (p.word ? 2 : 0);
            std::u16string find = p.find;
            // Lists 1 and 3 hold lower-case find texts, which ModelRange compares with a
            // lower-case copy of the line.
            if (!p.matchCase)
                MakeLowerFast(find.data(), find.data(), long(find.size()));
            auto& l = lists[list];
            // The first spec for a find text wins and later ones in the same list are dropped. The
            // test runs on the lowered text, so "A" and "a" are one entry when case is ignored but
            // two in list 0.
            const bool repeat = std::any_of(l.begin(), l.end(), [&](const CReplaceSimple& e) {
                return std::u16string_view(e.m_pszFind, size_t(e.m_nFind)) == find;
            });
            if (repeat)
                continue;
            keep.push_back(find);
            keep.push_back(p.replace);
            const std::u16string& f = keep[keep.size() - 2];
            const std::u16string& r = keep.back();
            l.push_back(CReplaceSimple{f.data(), r.data(), int32_t(f.size()), int32_t(r.size())});
        }
        // Sorted by length, then by text. ModelRange takes the first entry that fits, so this
        // order is what makes the shortest item win: with "a" and "ab" both in list 0, "ab" in a
        // line is matched by "a".
        for (auto& l : lists)
            std::stable_sort(l.begin(), l.end(), [](const CReplaceSimple& a, const CReplaceSimple& b) {
                if (a.m_nFind != b.m_nFind)
                    return a.m_nFind < b.m_nFind;
                return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)) <
                       std::u16string_view(b.m_pszFind, size_t(b.m_nFind));
            });
        for (const CItemSpec& r : regex) {
            regexItems.push_back(CReplaceItem{r.find.data(), int32_t(r.find.size()), r.replace.data(),
                                              int32_t(r.replace.size()), r.flags});
            uint32_t status = 0;
            CRegex* c = NewRegexItemHost(r.flags, r.find.c_str(), status);
            if (!c)
                return false;
            compiled.push_back(c);
        }
        for (const CItemSpec& r : range) {
            rangeItems.push_back(CReplaceItem{r.find.data(), int32_t(r.find.size()), r.replace.data(),
                                              int32_t(r.replace.size()), r.flags});
            auto n = std::make_unique<CNumRange>();
            // ParseStringChars returns 0 for text it cannot read as a range. The batch then fails
            // here, before a model with fewer ranges than specs could be used.
            if (n->ParseStringChars(r.find.c_str(), u'.', u',', r.flags) == 0)
                return false;
            parsed.push_back(std::move(n));
        }
        return true;
    }
};

/// The text of a line through the readers.
std::u16string LineTextOf(CDocCore& doc, int64_t line)
{
    // The buffer is declared ahead of the pointer and lives until the copy is made, because the
    // text may lie in it.
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    doc.RecordAt(line)->GetStrPtrBuf(&doc, text, buf);
    return text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : std::u16string(u"<none>");
}

bool IsWord(char16_t c)
{
    // The table holds 0 for word characters, so the test reads the opposite way from what one
    // might expect.
    return g_abBasicWordType[c] == 0;
}

/// The model's rewrite of [s, s + n) of a line: every match from the left, the plain lists
/// in order with their shortest item, then the ranges, then the expressions; after an empty
/// match one code point further. Returns the count; line and newEnd changed.
int64_t ModelRange(CBatch& batch, std::u16string& line, int32_t s, int32_t n, int32_t* newEnd = nullptr)
{
    // Matching sees only this cut-out, not the rest of the line. Its ends therefore count as line
    // ends for "^" and "$" and as word borders: in "xaby" the range [1, 3) gives "ab", which
    // matches as a whole word.
    const std::u16string t = line.substr(size_t(s), size_t(n));
    // The lower-case copy keeps the length, so a position found in it is also valid in t.
    std::u16string low = t;
    MakeLowerFast(low.data(), low.data(), long(low.size()));
    std::u16string out;
    int64_t count = 0;
    int32_t p = 0;
    // Gives the plain match at q, if there is one. Lists are tried from 0 to 3, so an exact-case
    // entry comes before one that ignores case, and a longer entry in list 0 still beats a shorter
    // one in list 1.
    auto plainAt = [&](int32_t q, int32_t& len, std::u16string& repl) {
        for (int list = 0; list < 4; ++list) {
            const std::u16string& text = (list & 1) ? low : t;
            // The left border holds at the start of the range, or when the unit before q or the
            // one at q is no word character. It depends on q alone, so a failure rules out the
            // whole list: "ab" as a word is not tried at position 1 of "xab".
            if ((list & 2) && !(q == 0 || !IsWord(t[size_t(q - 1)]) || (q < n && !IsWord(t[size_t(q)]))))
                continue;
            for (const CReplaceSimple& e : batch.lists[list]) {
                if (q + e.m_nFind > n || text.compare(size_t(q), size_t(e.m_nFind), e.m_pszFind, size_t(e.m_nFind)))
                    continue;
                const int32_t z = q + e.m_nFind;
                // The right border depends on the entry's length, so a failure moves on to the
                // next entry and not to the next list. The word "ab" fails in "abc" since "c"
                // follows, while a longer entry "abc" can still match there.
                if ((list & 2) && !(z == n || !IsWord(t[size_t(z)]) || !IsWord(t[size_t(z - 1)])))
                    continue;
                len = e.m_nFind;
                repl.assign(e.m_pszReplace, size_t(e.m_nReplace));
                return true;
            }
        }
        return false;
    };
    // Position n is included so that an empty match at the end counts: for "$" in "ab" the match
    // lies at 2, which is n.
    while (p <= n) {
        int32_t m = -1, len = 0;
        std::u16string repl;
        for (int32_t q = p; q <= n && m < 0; ++q) {
            if (plainAt(q, len, repl)) {
                m = q;
                break;
            }
            // Ranges need at least one unit to read, so they are left out at q == n; only an
            // expression can match there.
            for (size_t i = 0; i < batch.parsed.size() && q < n; ++i) {
                const int32_t l = NumRangeStartsAt(*batch.parsed[i], t.data(), n, q);
                if (l >= 0) {
                    m = q;
                    len = l;
                    const std::u16string matched = t.substr(size_t(q), size_t(l));
                    // The match is passed on with its column in the whole line, s + q, while q
                    // itself counts from the start of the range.
                    EXPECT_TRUE(MakeRegexReplaceString(nullptr, repl, nullptr, batch.range[i].replace.c_str(), false,
                                                       matched.c_str(), s + q, 0, true, nullptr, -1));
                    break;
                }
            }
            if (m >= 0)
                break;
            for (size_t i = 0; i < batch.compiled.size(); ++i) {
                const int32_t l = RegexStartsAt(*batch.compiled[i], t.data(), n, q);
                if (l >= 0) {
                    m = q;
                    len = l;
                    const std::u16string matched = t.substr(size_t(q), size_t(l));
                    EXPECT_TRUE(MakeRegexReplaceString(nullptr, repl, batch.compiled[i], batch.regex[i].replace.c_str(),
                                                       false, matched.c_str(), s + q, 0, true, nullptr, -1));
                    break;
                }
            }
        }
        if (m < 0)
            break;
        out += t.substr(size_t(p), size_t(m - p));
        out += repl;
        ++count;
        // An empty match would be found again at the same place for ever, so one code point is
        // copied and stepped over. For "x*" to "-" in "a\U0001F600xb": empty at 0, copy "a"; empty
        // at 1, copy the pair; "x" at 3 is replaced; empty at 4, copy "b"; empty at 5, the end.
        // That is "-a-\U0001F600--b-" with a count of 5.
        if (len == 0) {
            if (m >= n) {
                // One past n ends the outer loop and also keeps the copy of the remaining text
                // from running.
                p = n + 1;
                break;
            }
            // A surrogate pair is stepped over as a whole, so no replacement lands between its
            // halves. The check for m + 1 < n comes first: a lone high surrogate at the end of the
            // range counts as one unit.
            const bool pair = m + 1 < n && t[size_t(m)] >= 0xD800 && t[size_t(m)] <= 0xDBFF &&
                              t[size_t(m + 1)] >= 0xDC00 && t[size_t(m + 1)] <= 0xDFFF;
            out += t.substr(size_t(m), pair ? 2 : 1);
            p = m + (pair ? 2 : 1);
        } else {
            p = m + len;
        }
    }
    // Without a match neither line nor newEnd is written, so a caller has to look at the count
    // before it uses newEnd.
    if (!count)
        return 0;
    if (p < n)
        out += t.substr(size_t(p));
    if (newEnd)
        *newEnd = s + int32_t(out.size());
    // The text left and right of the range is put back unchanged around the result. For "abab"
    // with range [1, 3) and "ba" to "XYZ" this gives "a" + "XYZ" + "b", and newEnd is 1 + 3 = 4.
    line = line.substr(0, size_t(s)) + out + line.substr(size_t(s + n));
    return count;
}

// ---- Documents ----------------------------------------------------------------------

struct CSeamsScope {
    // Both globals are copied when the scope is made and put back when it ends, also when a failed
    // ASSERT leaves the test early. It has to be declared before the test changes either of them.
    CReplaceMultiSeams saved = g_ReplaceMultiSeams;
    CFindMultiWorkerRule rule = g_FindMultiWorkerRule;
    ~CSeamsScope()
    {
        g_ReplaceMultiSeams = saved;
        g_FindMultiWorkerRule = rule;
    }
};

/// Lines without their ends, and the ends.
struct CText {
    // Both vectors have one entry per line and go together by index. Keeping the ends apart lets
    // the model rewrite a line without ever matching its line end.
    std::vector<std::u16string> lines;
    std::vector<std::u16string> ends;
    std::u16string Joined() const
    {
        std::u16string s;
        for (size_t i = 0; i < lines.size(); ++i)
            s += lines[i] + ends[i];
        return s;
    }
    // The form that TextLines returns for a document, so a changed line end shows up as a
    // difference too.
    std::vector<std::u16string> WithEnds() const
    {
        std::vector<std::u16string> out;
        for (size_t i = 0; i < lines.size(); ++i)
            out.push_back(lines[i] + ends[i]);
        return out;
    }
};

// Everything comes from the generator passed in, so a seed always gives the same text. The order
// of the draws is part of that: one more draw here changes the batch, the mode and the ranges that
// a test takes from the same generator afterwards.
CText SeededText(std::mt19937& rng, int lines)
{
    // The pieces are made to meet the seeded batches: 7 and 22 lie inside the range [5,30] and 1
    // outside it, one date lies in 2020 and one after it, "é" and "É" test case folding, and the
    // emoji is a surrogate pair.
    static const std::u16string Pieces[] = {u"a",  u"b",  u"ab", u"A",  u"B", u" ",   u"x",  u"xx", u"1",
                                            u"22", u"7", u"2020/05/06", u"2021/01/01",  u"-",  u"é", u"É", u"\U0001F600", u"q", u",", u"c"};
    static const char16_t* Ends[] = {u"\n", u"\r\n", u"\r"};
    CText text;
    for (int i = 0; i < lines; ++i) {
        std::u16string line;
        // Zero to eight pieces, so empty lines occur as well.
        const int parts = int(rng() % 9);
        for (int k = 0; k < parts; ++k)
            line += Pieces[rng() % std::size(Pieces)];
        std::u16string end = i + 1 == lines ? u"" : Ends[rng() % 3];
        // A CR before an empty line ended by LF would read as one CR LF.
        if (line.empty() && end == u"\n" && !text.ends.empty() && text.ends.back() == u"\r")
            end = u"\r\n";
        text.lines.push_back(line);
        text.ends.push_back(end);
    }
    return text;
}

// Draws one to four plain items and, in five cases out of six, one expression or range. The same
// find text may be drawn twice; Build sorts that out.
void SeededBatch(std::mt19937& rng, CBatch& batch)
{
    static const std::u16string Finds[] = {u"a", u"ab", u"b", u"xx", u"é", u"A", u"\U0001F600", u"1", u" c", u"q,"};
    static const std::u16string Repls[] = {u"", u"Z", u"yy", u"\U0001F601", u"é", u"<>"};
    const int n = 1 + int(rng() % 4);
    for (int i = 0; i < n; ++i)
        batch.plain.push_back(CPlainSpec{Finds[rng() % std::size(Finds)], Repls[rng() % std::size(Repls)],
                                         rng() % 2 == 0, rng() % 3 == 0});
    switch (rng() % 6) {
    // The first two expressions can match without taking any text, which exercises the step after
    // an empty match. The third is tied to the end and uses its group: "abb" becomes "a<bb>".
    case 0: batch.regex.push_back({u"x*", u"-", ovFindReplaceRegExp | ovFindReplaceCase}); break;
    case 1: batch.regex.push_back({u"^", u"[", ovFindReplaceRegExp | ovFindReplaceCase}); break;
    case 2: batch.regex.push_back({u"(b+)$", u"<\\1>", ovFindReplaceRegExp | ovFindReplaceCase}); break;
    case 3: batch.range.push_back({u"[5,30]", u"#", ovExFindNumberRange}); break;
    case 4: batch.range.push_back({u"[2020/01/01,2020/12/31 \"yyyy/MM/dd\"]", u"D", ovExFindNumberRange}); break;
    default: break;
    }
}

struct CRun {
    ov::HRESULT status = 0;
    int64_t count = 0;
    int32_t threads = 0;
};

// The model test picks a mode with EMode(rng() % 4), so the values have to stay 0 to 3 without a
// gap, and a new mode needs a larger modulus there.
enum class EMode { Whole, Range, Cells, Selection };

/// The model's text of a run over a text, and its count.
int64_t ModelRun(CBatch& batch, CText& text, EMode mode, int64_t first, int64_t end, int32_t col1, int32_t col2,
                 std::vector<CSel>* sels)
{
    // Applies the batch to text in place, one range at a time through ModelRange. Selection mode
    // returns 0, so a caller that needs its count has to add it up separately; the other modes
    // return the sum over their lines.
    int64_t count = 0;
    if (mode == EMode::Selection) {
        // Records go from last to first. Two ranges of one line stand in ascending column order,
        // so the right one is rewritten first and the columns of the left one still fit the line.
        for (size_t i = sels->size(); i-- > 0;) {
            CSel& s = (*sels)[i];
            std::u16string& line = text.lines[size_t(s.m_nStartLine)];
            // Selection columns may lie past the end of the line and are cut back to it. A range
            // that is empty after that is skipped, so not even "^" inserts anything there.
            const int32_t a = std::clamp<int32_t>(s.m_nStartPos, 0, int32_t(line.size()));
            const int32_t b = std::clamp<int32_t>(s.m_nEndPos, 0, int32_t(line.size()));
            int32_t e = 0;
            if (b > a && ModelRange(batch, line, a, b - a, &e) > 0) {
                count += 0;
            }
        }
        return count;
    }
    for (int64_t y = first; y < end; ++y) {
        std::u16string& line = text.lines[size_t(y)];
        int32_t s = 0, n = int32_t(line.size());
        if (mode == EMode::Cells) {
            // Comma cells, no quotes: from the start of cell col1 to the end of cell col2.
            int32_t col = 0, start = -1;
            // Stays at the line's end when the last column is not there, so a short line is
            // rewritten from cell col1 to its end.
            int32_t stop = n;
            for (int32_t i = 0; i <= n; ++i) {
                // The start is noted before the separator is looked at, so an empty cell still
                // gets one. For "a,b,c" with both columns 1: the comma at 1 raises col to 1, start
                // becomes 2, and the comma at 3 sets stop to 3, which leaves "b".
                if (col == col1 && start < 0)
                    start = i;
                if (i == n || line[size_t(i)] == u',') {
                    if (col == col2) {
                        stop = i;
                        break;
                    }
                    ++col;
                }
            }
            // The line has too few cells to reach col1 and stays as it is.
            if (start < 0)
                continue;
            s = start;
            n = stop - start;
        }
        // Empty ranges are passed over, so "^" adds nothing to an empty line.
        if (n > 0)
            count += ModelRange(batch, line, s, n);
    }
    return count;
}

// Runs the batch on the document and gathers what the driver reports. Whole goes through
// GrepReplaceDocMF and ignores first and end; the other modes go through ReplaceDocMF2. In
// Selection mode the driver writes the moved columns back to sels, so a caller that needs the old
// ones keeps a copy.
CRun RunDoc(CDocCore& doc, CBatch& batch, EMode mode, int64_t first, int64_t end, int32_t col1, int32_t col2,
            std::vector<CSel>* sels)
{
    CRun run;
    uint64_t reserved = 0;
    // A null pointer stands for "no items of this kind"; an empty vector is not passed on.
    const auto* regexes = batch.regexItems.empty() ? nullptr : &batch.regexItems;
    const auto* ranges = batch.rangeItems.empty() ? nullptr : &batch.rangeItems;
    if (mode == EMode::Whole) {
        run.status = doc.GrepReplaceDocMF(batch.lists, 0, run.count, reserved, run.threads, regexes, ranges);
    } else {
        doc.GetEditState().m_bNewUndoGroup = true;
        // The corners hold column and line, and the lower one names the last line itself: end is
        // exclusive, so it becomes end - 1. The pair {-1, -1} means that there is no cell block.
        const CPointU c1 = mode == EMode::Cells ? CPointU{col1, first} : CPointU{-1, -1};
        const CPointU c2 = mode == EMode::Cells ? CPointU{col2, end - 1} : CPointU{-1, -1};
        run.status = doc.ReplaceDocMF2(batch.lists, 0, run.count, reserved, run.threads, first, end, c1, c2,
                                       mode == EMode::Selection ? sels : nullptr, regexes, ranges);
    }
    return run;
}

/// Selection records bottom-first as the view hands them: some lines with one range, some
/// with two in ascending column order.
std::vector<CSel> SeededSelections(std::mt19937& rng, const CText& text)
{
    std::vector<CSel> sels;
    for (int64_t y = 0; y < int64_t(text.lines.size()); ++y) {
        const int32_t len = int32_t(text.lines[size_t(y)].size());
        if (rng() % 3 == 0)
            continue;
        // Start lies in 0 to len and end in start to len + 1, so some ranges are empty and some
        // reach one unit past the line.
        const int32_t a = int32_t(rng() % uint32_t(len + 1));
        const int32_t b = a + int32_t(rng() % uint32_t(len - a + 2));
        if (rng() % 2 && b + 1 < len) {
            // The second range starts one unit after the first ends, so the two never overlap; its
            // end is at most len.
            const int32_t c = b + 1 + int32_t(rng() % uint32_t(len - b));
            sels.push_back(CSel{y, y, y, a, b, b, 0});
            sels.push_back(CSel{y, y, y, b + 1, c, c, 0});
        } else {
            sels.push_back(CSel{y, y, y, a, b, b, 0});
        }
    }
    return sels;
}

// ---- The model check ----------------------------------------------------------------

class ReplaceMultiModelTest : public testing::TestWithParam<EDocStorage> {};

// Each seed gives one document, batch and mode. The expected text is worked out first, then the
// driver runs, and then one Undo and one Redo are compared with the original and with the model.
TEST_P(ReplaceMultiModelTest, EveryModeEqualsTheModelAndUndoesAsOneStep)
{
    CSeamsScope seams;
    // The documents have only 3 to 22 lines, so the least number of lines per worker goes down to
    // 2; otherwise such small texts would hardly be split among workers.
    g_FindMultiWorkerRule.m_nWorkers = 4;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    CCommaMode comma;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const CText original = SeededText(rng, 3 + int(rng() % 20));
        CBatch batch;
        SeededBatch(rng, batch);
        ASSERT_TRUE(batch.Build());
        const EMode mode = EMode(rng() % 4);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), original.Joined(), file));
        // The model addresses lines by index, so the document has to break the joined text into
        // exactly the same lines.
        ASSERT_EQ(doc.GetLineCount(), int64_t(original.lines.size()));
        if (mode == EMode::Cells)
            doc.m_nCsvMode = comma.m_nMode;
        const int64_t lines = int64_t(original.lines.size());
        int64_t first = 0, end = lines;
        if (mode == EMode::Range || mode == EMode::Cells) {
            first = int64_t(rng() % uint32_t(lines));
            // The end is exclusive and lies at least one line after first: with 10 lines and first
            // = 7 it is 8, 9 or 10.
            end = first + 1 + int64_t(rng() % uint32_t(lines - first));
        }
        const int32_t col1 = int32_t(rng() % 3), col2 = col1 + int32_t(rng() % 2);
        std::vector<CSel> sels = SeededSelections(rng, original);
        // The model gets its own copy, so sels still holds the original columns for the recount
        // and for the driver.
        std::vector<CSel> modelSels = sels;
        CText model = original;
        const int64_t expected = ModelRun(batch, model, mode, first, end, col1, col2, &modelSels);
        int64_t modelCount = expected;
        if (mode == EMode::Selection) {
            // The count of selection runs: the model rewrote ranges; count them again.
            CText again = original;
            modelCount = 0;
            for (size_t i = sels.size(); i-- > 0;) {
                // The recount starts again from the original text and has to come before RunDoc,
                // which may move the columns in sels.
                const CSel& s = sels[i];
                std::u16string& line = again.lines[size_t(s.m_nStartLine)];
                const int32_t a = std::clamp<int32_t>(s.m_nStartPos, 0, int32_t(line.size()));
                const int32_t b = std::clamp<int32_t>(s.m_nEndPos, 0, int32_t(line.size()));
                if (b > a)
                    modelCount += ModelRange(batch, line, a, b - a);
            }
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << int(mode));
        const CRun run = RunDoc(doc, batch, mode, first, end, col1, col2, &sels);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.count, modelCount);
        EXPECT_EQ(TextLines(doc), model.WithEnds());
        // A run without a replacement must not leave an empty undo step behind; with nothing to
        // undo, the rest of the round is skipped.
        if (modelCount == 0) {
            EXPECT_TRUE(doc.IsUndoEmpty());
            continue;
        }
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), original.WithEnds()) << "one Undo restores the original";
        EXPECT_TRUE(doc.IsUndoEmpty());
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), model.WithEnds()) << "Redo reapplies";
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, ReplaceMultiModelTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Edge cases ---------------------------------------------------------------------

CBatch& PlainBatch(CBatch& batch, std::vector<CPlainSpec> plain)
{
    // The caller's batch is filled in place because its lists point into its own strings; those of
    // a copy would still point into the first batch.
    batch.plain = std::move(plain);
    EXPECT_TRUE(batch.Build());
    return batch;
}

TEST(ReplaceMultiEdgeTest, NineSelectionRecordsOnFourWorkers)
{
    CSeamsScope seams;
    g_FindMultiWorkerRule.m_nWorkers = 4;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::u16string text;
    for (int i = 0; i < 9; ++i)
        text += u"abab\n";
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    std::vector<CSel> sels;
    // Each record covers columns 1 to 3 of its line, the "ba" in the middle of "abab".
    for (int64_t y = 8; y >= 0; --y)
        sels.push_back(CSel{y, y, y, 1, 3, 3, 0});
    CBatch batch;
    PlainBatch(batch, {{u"ba", u"XYZ"}});
    // The hook below captures nothing, so what it writes to has to be static. Workers call it at
    // the same time, hence the mutex, and the clear keeps a repeated run of the test from seeing
    // old entries.
    static std::mutex mutex;
    static std::vector<std::pair<int32_t, int64_t>> seen;
    seen.clear();
    g_ReplaceMultiSeams.m_pfnRangeDone = [](const CFindMultiData&, int32_t worker, int64_t line) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(worker, line);
    };
    const CRun run = RunDoc(doc, batch, EMode::Selection, 0, 0, 0, 0, &sels);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.threads, 4);
    EXPECT_EQ(run.count, 9);
    // Workers finish in any order; sorted by worker and then line, the list can be compared with a
    // fixed one.
    std::sort(seen.begin(), seen.end());
    // Records are bottom-first: record i is line 8 - i. Worker 0 takes records 7 and 8,
    // worker 1 records 5 and 6, worker 2 records 3 and 4, worker 3 records 0 to 2.
    const std::vector<std::pair<int32_t, int64_t>> expected = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4},
                                                               {2, 5}, {3, 6}, {3, 7}, {3, 8}};
    EXPECT_EQ(seen, expected);
    for (const CSel& s : sels)
        EXPECT_EQ(s.m_nEndPos, 4) << "the range grew by one unit";
    EXPECT_EQ(LineTextOf(doc, 0), u"aXYZb");
}

struct CEdgeCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::vector<CPlainSpec> plain;
    std::vector<CItemSpec> regex;
    EMode mode;
    // Read only in Range mode; the rows for the whole document leave both at 0.
    int64_t first, end;
    std::vector<std::u16string> result;
    int64_t count;
    bool hideLine1 = false;
    bool readOnly = false;
    bool historyOff = false;
};

// Results are given without line ends. In the caret row the empty line gets no ">", so three lines
// give a count of 2. The NUL row builds its text with an explicit length of 4, because the
// constructor without a length would stop at the NUL and expect just "1".
const CEdgeCase EdgeCases[] = {
    {"nothing_found_keeps_everything", {u"abc", u"def"}, {{u"zz", u"y"}}, {}, EMode::Whole, 0, 0,
     {u"abc", u"def"}, 0},
    {"empty_range_changes_nothing", {u"abc", u"abc"}, {{u"a", u"y"}}, {}, EMode::Range, 1, 1, {u"abc", u"abc"}, 0},
    {"read_only_changes_nothing", {u"abc"}, {{u"a", u"y"}}, {}, EMode::Whole, 0, 0, {u"abc"}, 0, false, true},
    {"hidden_line_is_skipped", {u"ab", u"ab", u"ab"}, {{u"a", u"y"}}, {}, EMode::Whole, 0, 0,
     {u"yb", u"ab", u"yb"}, 2, true},
    {"caret_inserts_once", {u"ab", u"", u"c"}, {}, {{u"^", u">", ovFindReplaceRegExp}}, EMode::Whole, 0, 0,
     {u">ab", u"", u">c"}, 2},
    {"dollar_inserts_once", {u"ab"}, {}, {{u"$", u"<", ovFindReplaceRegExp}}, EMode::Whole, 0, 0, {u"ab<"}, 1},
    {"empty_matches_step_a_code_point", {u"a\U0001F600xb"}, {}, {{u"x*", u"-", ovFindReplaceRegExp}}, EMode::Whole,
     0, 0, {u"-a-\U0001F600--b-"}, 5},
    {"nul_in_a_replacement_is_kept", {u"ab"}, {}, {{u"a", u"1\\x00-", ovFindReplaceRegExp | ovFindReplaceEscSeq}},
     EMode::Whole, 0, 0, {std::u16string(u"1\0" u"-b", 4)}, 1},
    {"history_off_replaces_without_records", {u"aa"}, {{u"a", u"b"}}, {}, EMode::Whole, 0, 0, {u"bb"}, 2, false,
     false, true},
    {"ignore_case_and_word", {u"Ab ab abc"}, {{u"AB", u"x", false, true}}, {}, EMode::Whole, 0, 0, {u"x x abc"}, 2},
};

class ReplaceMultiEdgeTableTest : public testing::TestWithParam<CEdgeCase> {};

TEST_P(ReplaceMultiEdgeTableTest, GivesTheResultTheRulesSay)
{
    const CEdgeCase& c = GetParam();
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::u16string text;
    // No line end follows the last line, as it would add an empty line to the document and to the
    // result.
    for (size_t i = 0; i < c.lines.size(); ++i)
        text += c.lines[i] + (i + 1 < c.lines.size() ? u"\n" : u"");
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    if (c.hideLine1) {
        doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        SetFilterInForce(doc, true);
    }
    doc.m_bReadOnly = c.readOnly ? 1 : 0;
    doc.GetEditState().m_bHistoryOff = c.historyOff;
    CBatch batch;
    batch.plain = c.plain;
    batch.regex = c.regex;
    ASSERT_TRUE(batch.Build());
    const CRun run = RunDoc(doc, batch, c.mode, c.first, c.end, 0, 0, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.count, c.count);
    std::vector<std::u16string> got;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        got.push_back(LineTextOf(doc, i));
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(doc.m_bModified != 0, c.count > 0 && c.mode == EMode::Whole);
    // A row may count replacements and still leave no undo, when the history is off. Otherwise the
    // whole run is one group, however many lines it changed.
    if (c.count == 0 || c.historyOff)
        EXPECT_TRUE(doc.IsUndoEmpty());
    else
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
}

// The row's name becomes part of the test's name. GoogleTest takes only letters, digits and
// underscores there, and each name has to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceMultiEdgeTableTest, testing::ValuesIn(EdgeCases),
                         [](const testing::TestParamInfo<CEdgeCase>& info) { return std::string(info.param.name); });

TEST(ReplaceMultiEdgeTest, CellBlocksHonourQuotesAndEscapesAndShortLines)
{
    struct CCellCase {
        const char* name;
        bool quotes, escape;
        std::u16string line;
        int32_t first, last;
        std::u16string result;
    };
    // Every "a" inside the block turns into "X", so the result shows where the block began and
    // ended. With quotes on, cell 1 of a,"b,a",a is the whole quoted part; with escapes on, cell 0
    // of a\,a,a runs to the second comma.
    const CCellCase cases[] = {
        {"plain_middle_cell", false, false, u"a,a,a", 1, 1, u"a,X,a"},
        {"quoted_separator_stays_in_its_cell", true, false, u"a,\"b,a\",a", 1, 1, u"a,\"b,X\",a"},
        {"escaped_separator_stays_in_its_cell", false, true, u"a\\,a,a", 0, 0, u"X\\,X,a"},
        {"line_without_the_first_column", false, false, u"a", 1, 1, u"a"},
        {"line_without_the_last_column_runs_to_its_end", false, false, u"a,a", 1, 3, u"a,X"},
        {"two_columns", false, false, u"a,a,a,a", 1, 2, u"a,X,X,a"},
    };
    for (const CCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own mode to the global array, and the saved copy is put back at the
        // end of the round so that the modes do not pile up.
        const std::vector<CSV> saved = g_SVArray;
        g_SVArray.push_back(CSV(u"cells", -1, u",", -1, c.quotes, false, 0, 16, 1, 0, c.escape, 1, false, nullptr, 0));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"head\n" + c.line, file));
        // Modes are counted from 1, so the size after push_back is the number of the entry just
        // added.
        doc.m_nCsvMode = uint8_t(g_SVArray.size());
        CBatch batch;
        PlainBatch(batch, {{u"a", u"X"}});
        const CRun run = RunDoc(doc, batch, EMode::Cells, 1, 2, c.first, c.last, nullptr);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(LineTextOf(doc, 1), c.result);
        EXPECT_EQ(LineTextOf(doc, 0), u"head") << "lines before the block stay";
        g_SVArray = saved;
    }
}

TEST(ReplaceMultiEdgeTest, AShortRangeRunsOneWorkerAndCountsAddUp)
{
    CSeamsScope seams;
    // The default rule is set here on purpose: the test is about its least number of lines per
    // worker.
    g_FindMultiWorkerRule = CFindMultiWorkerRule{};
    CBatch batch;
    PlainBatch(batch, {{u"a", u"b"}});
    int64_t total = 0;
    for (int d = 0; d < 3; ++d) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a\naa\na\na\naaa\nx", file));
        uint64_t reserved = 0;
        // Starts at -1, so the 1 expected below must have been written by the call.
        int32_t threads = -1;
        ASSERT_EQ(doc.ReplaceDocMF2(batch.lists, 0, total, reserved, threads, 0, 5, {-1, -1}, {-1, -1}, nullptr, nullptr,
                                    nullptr),
                  0);
        EXPECT_EQ(threads, 1) << "5 lines are fewer than the least lines of a worker";
    }
    // The five lines hold 1 + 2 + 1 + 1 + 3 = 8 times "a", and total is not reset between the
    // three documents, which gives 24.
    EXPECT_EQ(total, 3 * 8) << "each document's replacements are added to the one count";
}

TEST(ReplaceMultiEdgeTest, BadItemsFailBeforeAnyLineIsTouched)
{
    struct CBad {
        CItemSpec regex, range;
        ov::HRESULT status;
    };
    const CBad cases[] = {
        {{u"(", u"x", ovFindReplaceRegExp}, {}, static_cast<ov::HRESULT>(0xA0000040u)},
        {{}, {u"[9,", u"x", ovExFindNumberRange}, static_cast<ov::HRESULT>(0xA0000039u)},
    };
    for (const CBad& c : cases) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a1\na2", file));
        std::vector<CReplaceItem> regex, range;
        // The items are made by hand because CBatch::Build would itself reject these patterns.
        // Their pointers lead into cases, which outlives the call.
        if (!c.regex.find.empty())
            regex.push_back({c.regex.find.data(), int32_t(c.regex.find.size()), c.regex.replace.data(), 1, c.regex.flags});
        if (!c.range.find.empty())
            range.push_back({c.range.find.data(), int32_t(c.range.find.size()), c.range.replace.data(), 1, c.range.flags});
        CBatch batch;
        PlainBatch(batch, {{u"a", u"b"}});
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        EXPECT_EQ(doc.GrepReplaceDocMF(batch.lists, 0, count, reserved, threads, regex.empty() ? nullptr : &regex,
                                       range.empty() ? nullptr : &range),
                  c.status);
        // The plain list does match "a", so a count of 0 and the old text show that the items are
        // checked before the first replacement.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(LineTextOf(doc, 0), u"a1");
    }
}

TEST(ReplaceMultiEdgeTest, ArgumentsThatDoNotFitTheDocumentAreRefused)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\nab", file));
    CBatch batch;
    PlainBatch(batch, {{u"a", u"b"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    // The document has two lines, so an end of 9 does not fit.
    EXPECT_EQ(doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 9, {-1, -1}, {-1, -1}, nullptr, nullptr,
                                nullptr),
              ov::E_INVALIDARG);
    std::vector<CSel> sels = {CSel{5, 5, 5, 0, 1, 1, 0}};
    EXPECT_EQ(doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1}, {-1, -1}, &sels, nullptr,
                                nullptr),
              ov::E_INVALIDARG);
    sels = {CSel{0, 1, 0, 0, 1, 1, 0}};
    EXPECT_EQ(doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1}, {-1, -1}, &sels, nullptr,
                                nullptr),
              ov::E_INVALIDARG);
    // Records out of the order the workers' runs rely on (a line's ranges apart, lines
    // going both ways, overlapping or reversed ranges) could give one line to two workers:
    // refused before anything is done.
    const std::vector<std::vector<CSel>> unordered = {
        {CSel{0, 0, 0, 0, 1, 1, 0}, CSel{1, 1, 1, 0, 1, 1, 0}, CSel{0, 0, 0, 1, 2, 2, 0}},
        {CSel{1, 1, 1, 0, 1, 1, 0}, CSel{0, 0, 0, 0, 1, 1, 0}, CSel{1, 1, 1, 1, 2, 2, 0}},
        {CSel{1, 1, 1, 0, 2, 2, 0}, CSel{1, 1, 1, 1, 2, 2, 0}},
        {CSel{1, 1, 1, 2, 1, 1, 0}},
    };
    for (const auto& bad : unordered) {
        sels = bad;
        EXPECT_EQ(doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1}, {-1, -1}, &sels,
                                    nullptr, nullptr),
                  ov::E_INVALIDARG);
    }
    // The count is shared by all the calls above, so this one check covers every refusal.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LineTextOf(doc, 0), u"ab");
}

TEST(ReplaceMultiEdgeTest, RangesRightOfALongerReplacementMoveWithIt)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a a x", file));
    CBatch batch;
    PlainBatch(batch, {{u"a", u"bbb"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    // Two ranges of one line in ascending column order, and one that matches nothing.
    std::vector<CSel> sels = {CSel{0, 0, 0, 0, 1, 1, 0}, CSel{0, 0, 0, 2, 3, 3, 0}, CSel{0, 0, 0, 4, 5, 5, 0}};
    ASSERT_EQ(doc.ReplaceDocMF2(batch.lists, 0, count, reserved, threads, 0, 0, {-1, -1}, {-1, -1}, &sels, nullptr,
                                nullptr),
              0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LineTextOf(doc, 0), u"bbb bbb x");
    ASSERT_EQ(sels.size(), 3u);
    // Each "a" to "bbb" adds 2 units to everything on its right. Range [0, 1) grows to [0, 3); [2,
    // 3) moves by 2 and grows by 2 to [4, 7); [4, 5) has no match and only moves by 4 to [8, 9).
    const std::pair<int32_t, int32_t> want[] = {{0, 3}, {4, 7}, {8, 9}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sels[i].m_nStartPos, want[i].first) << i;
        EXPECT_EQ(sels[i].m_nEndPos, want[i].second) << i;
    }
}

TEST(ReplaceMultiEdgeTest, BlockLimitOfTheLineFile)
{
    struct CCase {
        int64_t threads, memory;
        uint32_t limit;
    };
    // The expected limits stay between 4 and 128: one thread gives 4, zero threads with zero
    // memory also give 4, and 64 threads give 128.
    const CCase cases[] = {{1, int64_t(1) << 40, 4}, {16, int64_t(1) << 30, 64}, {64, int64_t(1) << 36, 128},
                           {8, int64_t(1) << 27, 8}, {0, 0, 4}};
    for (const CCase& c : cases)
        EXPECT_EQ(ReplaceMultiBlockLimit(c.threads, c.memory), c.limit) << c.threads << " " << c.memory;
}

// ---- Parallel against serial ---------------------------------------------------------

TEST(ReplaceMultiParallelTest, AnyWorkerCountGivesTheSameTextCountAndUndo)
{
    CSeamsScope seams;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    for (const EDocStorage storage : AllDocStorages) {
        // Seeded anew for each storage, so every storage gets the same text and the same batch.
        std::mt19937 rng(77);
        const CText original = SeededText(rng, 120);
        CBatch batch;
        SeededBatch(rng, batch);
        // Added before Build, which stores pointers into the vector's strings; a later push_back
        // could move them. It also makes sure that at least one expression takes part.
        batch.regex.push_back({u"(b+)$", u"<\\1>", ovFindReplaceRegExp | ovFindReplaceCase});
        ASSERT_TRUE(batch.Build());
        std::vector<std::u16string> serial;
        int64_t serialCount = -1;
        // The single worker has to come first: its text and count are what the others are compared
        // with. With 120 lines and at least 2 per worker, even 15 workers all get some.
        for (const int workers : {1, 2, 4, 15}) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " workers " << workers);
            g_FindMultiWorkerRule.m_nWorkers = workers;
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, original.Joined(), file));
            const CRun run = RunDoc(doc, batch, EMode::Whole, 0, 0, 0, 0, nullptr);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.threads, workers);
            if (serialCount < 0) {
                serial = TextLines(doc);
                serialCount = run.count;
                EXPECT_GT(serialCount, 0);
            }
            EXPECT_EQ(TextLines(doc), serial);
            EXPECT_EQ(run.count, serialCount);
            ASSERT_TRUE(UndoOnce(doc, false));
            const std::vector<std::u16string> undone = TextLines(doc), want = original.WithEnds();
            // Compared line by line first, so a failure names the line; the sizes are compared
            // after that because the loop stops at the shorter list.
            for (size_t i = 0; i < undone.size() && i < want.size(); ++i)
                ASSERT_EQ(undone[i], want[i]) << "line " << i << " after undo";
            EXPECT_EQ(undone.size(), want.size());
        }
    }
}

// ---- Faults ------------------------------------------------------------------------

/// After a failed run: every line is as it was or as the model rewrites it, the count is
/// that of the rewritten lines, and Undo restores the original (or there is no history).
void CheckPartial(CTestDoc& doc, CBatch& batch, const CText& original, const CRun& run)
{
    int64_t count = 0;
    const std::vector<std::u16string> got = TextLines(doc);
    ASSERT_EQ(got.size(), original.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
        std::u16string line = original.lines[i];
        const int64_t n = line.empty() ? 0 : ModelRange(batch, line, 0, int32_t(line.size()));
        // A line counts as rewritten only when it equals the model's full result. Anything else
        // has to equal the original, so a line rewritten halfway fails the check.
        if (got[i] == line + original.ends[i] && n > 0)
            count += n;
        else
            EXPECT_EQ(got[i], original.lines[i] + original.ends[i]) << "line " << i;
    }
    EXPECT_EQ(run.count, count);
    // Undo also proves that each stored line has its record: a line without one would keep the new
    // text.
    if (count > 0 && !doc.IsUndoEmpty()) {
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), original.WithEnds());
    }
}

struct CFault {
    const char* name;
    int kind;  // 0 no memory at worker 1's 3rd store, 1 read fails at line 7, 2 store fails at line 9, 3 builder
               // fails at line 11, 4 worker 2's record cannot be made
    ov::HRESULT status;
};

TEST(ReplaceMultiFaultTest, AFailureLeavesStoredLinesWithTheirRecordsOnly)
{
    const CFault faults[] = {
        {"no_memory", 0, ov::E_OUTOFMEMORY},
        {"read_fails", 1, static_cast<ov::HRESULT>(0x8007001Eu)},
        {"store_fails", 2, ov::E_FAIL},
        {"builder_fails", 3, static_cast<ov::HRESULT>(0x80004005u)},
        {"fewer_workers", 4, 0},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const CFault& f : faults) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " " << f.name);
            CSeamsScope seams;
            g_FindMultiWorkerRule.m_nWorkers = 4;
            g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
            // Each hook triggers for one fixed worker or line. Store numbers start at 0, so n == 2
            // is the third store.
            switch (f.kind) {
            case 0: g_ReplaceMultiSeams.m_pfnNoMemoryAt = [](int32_t w, int64_t n) { return w == 1 && n == 2; }; break;
            case 1: g_ReplaceMultiSeams.m_pfnReadFails = [](int64_t line) { return line == 7; }; break;
            case 2: g_ReplaceMultiSeams.m_pfnStoreFails = [](int64_t line) { return line == 9; }; break;
            case 3: g_ReplaceMultiSeams.m_pfnBuildFails = [](int64_t line) { return line == 11; }; break;
            default: g_ReplaceMultiSeams.m_pfnWorkerFails = [](int32_t w) { return w == 2; }; break;
            }
            CText original;
            for (int i = 0; i < 40; ++i) {
                // Every line has two matches, one plain and one by expression: "a b bb" becomes
                // "xy b <bb>". The "b" in the middle is left alone since the expression must reach
                // the end.
                original.lines.push_back(u"a b " + std::u16string(size_t(i % 3 + 1), u'b'));
                original.ends.push_back(i + 1 < 40 ? u"\n" : u"");
            }
            CBatch batch;
            batch.plain = {{u"a", u"xy"}};
            batch.regex = {{u"(b+)$", u"<\\1>", ovFindReplaceRegExp | ovFindReplaceCase}};
            ASSERT_TRUE(batch.Build());
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, original.Joined(), file));
            const CRun run = RunDoc(doc, batch, EMode::Whole, 0, 0, 0, 0, nullptr);
            EXPECT_EQ(run.status, f.status);
            // This fault is not an error: workers 0 and 1 exist already and do the whole job, so
            // the status is 0 and only the thread count tells.
            if (f.kind == 4) {
                EXPECT_EQ(run.threads, 2) << "the workers made before the failing one";
            }
            CheckPartial(doc, batch, original, run);
        }
    }
}

TEST(ReplaceMultiFaultTest, AResultLongerThanTheLongestLineFailsAndLeavesTheLine)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\naaaaaaaaaaaaaaaaaaaa", file));
    CReplaceTuning tuning;
    tuning.m_nMaxLineLength = 30;
    doc.m_pReplaceTuning = &tuning;
    CBatch batch;
    PlainBatch(batch, {{u"a", u"xyz"}});
    const CRun run = RunDoc(doc, batch, EMode::Whole, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
    EXPECT_EQ(LineTextOf(doc, 1), u"aaaaaaaaaaaaaaaaaaaa") << "the long result was never stored";
    EXPECT_EQ(LineTextOf(doc, 0), u"xyzb");
    // Only the stored line is counted, not the 20 matches of the line that failed.
    EXPECT_EQ(run.count, 1);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(LineTextOf(doc, 0), u"ab");
}

/// A progress object that refuses its k-th report after it is armed; reports before that
/// (the driver reports on a clock while it waits) go on and are not counted.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int k) : m_nAt(k) {}
    void Arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bArmed = true;
    }
    // With m_nAt = 3 the first two reports after Arm return true, and the third and all later ones
    // return false. The driver calls this while a worker waits in WaitReports, so the counter is
    // guarded by the mutex and each counted report wakes the waiter.
    bool ReportPos(int64_t, int64_t, bool) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bArmed)
            return true;
        ++m_nReports;
        m_cv.notify_all();
        return m_nReports < m_nAt;
    }
    // The condition is tested on the counter itself, so reports made before the wait began are not
    // missed.
    void WaitReports(int k)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_nReports >= k; });
    }
    int m_nAt;
    int m_nReports = 0;
    bool m_bArmed = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class CProgressDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return m_pProgress; }
    CDocProgress* m_pProgress = nullptr;
};

// The range hook captures nothing and reaches the test's local object through this pointer.
CCancelAt* g_pCancel = nullptr;

TEST(ReplaceMultiFaultTest, ACancelKeepsWhatWasStoredAndUndoesItAsOneStep)
{
    CSeamsScope seams;
    g_FindMultiWorkerRule.m_nWorkers = 3;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    // The driver reports between waits, so a step of 1 ms brings the three reports quickly.
    g_ReplaceMultiSeams.m_nWaitStepMs = 1;
    CCancelAt cancel(3);
    g_pCancel = &cancel;
    // Worker 0 waits after its line 12 until the driver has made the refused report and
    // told the workers to stop. The cancel is armed only then: a worker started late on a
    // busy machine must still reach line 12 before the refusal.
    g_ReplaceMultiSeams.m_pfnRangeDone = [](const CFindMultiData& data, int32_t worker, int64_t line) {
        if (worker == 0 && line == 12) {
            // Arming has to come first: reports are not counted until then, and the wait for three
            // of them would never end.
            g_pCancel->Arm();
            g_pCancel->WaitReports(3);
            while (!data.m_bStop.load())
                std::this_thread::yield();
        }
    };
    CText original;
    for (int i = 0; i < 60; ++i) {
        original.lines.push_back(u"aa");
        original.ends.push_back(i + 1 < 60 ? u"\r\n" : u"");
    }
    CBatch batch;
    PlainBatch(batch, {{u"a", u"b"}});
    CProgressDoc doc;
    doc.m_pProgress = &cancel;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, original.Joined(), file));
    const CRun run = RunDoc(doc, batch, EMode::Whole, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(run.status, ov::E_ABORT);
    EXPECT_EQ(LineTextOf(doc, 12), u"bb");
    EXPECT_EQ(LineTextOf(doc, 57), u"aa") << "worker 0 stopped after line 12";
    // How far the other workers got varies from run to run, so the rest is checked line by line
    // and not against a fixed text.
    CheckPartial(doc, batch, original, run);
}

TEST(ReplaceMultiFaultTest, HistoryGivenUpEmptiesBothListsAndTellsTheUser)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\nab\nab", file));
    CBatch older;
    PlainBatch(older, {{u"b", u"c"}});
    int64_t count = 0;
    uint64_t reserved = 0;
    int32_t threads = 0;
    // Leaves one undo step from an earlier run, so the test can show that giving up the history
    // removes that step too.
    ASSERT_EQ(doc.GrepReplaceDocMF(older.lists, 0, count, reserved, threads, nullptr, nullptr), 0);
    ASSERT_FALSE(doc.IsUndoEmpty());
    // A tiny record limit: the worker lists give up on their own.
    CReplaceTuning tuning;
    // Three lines change and need more than one record, so the limit is reached during the run.
    tuning.m_nUndoListLimit = 1;
    doc.m_pReplaceTuning = &tuning;
    CBatch batch;
    PlainBatch(batch, {{u"a", u"x"}});
    ASSERT_EQ(doc.GrepReplaceDocMF(batch.lists, 0, count, reserved, threads, nullptr, nullptr), 0);
    // Both runs show in the text: "ab" became "ac" and then "xc". Giving up the undo does not stop
    // the replacing.
    EXPECT_EQ(LineTextOf(doc, 2), u"xc");
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_TRUE(doc.IsRedoEmpty());
    EXPECT_NE(std::find(doc.m_prompt.m_asked.begin(), doc.m_prompt.m_asked.end(), "ConfirmNoUndo"),
              doc.m_prompt.m_asked.end());
}

}  // namespace
