// A seeded model check of the pane's numbering over hostile documents (tabs, surrogate
// pairs and lone surrogates, combining marks, U+0000, CR LF and lone CR line ends, a long
// line, empty lines, a last line without an end), on lines held in memory, on the
// temporary line file and read in place from UTF-16 and UTF-8 files. Each run numbers
// several times through the pane object (a block of lines at the caret, over a plain
// selection, in a box reaching past line ends, at several carets) with random choices of
// every option the dialog offers and hostile values (negative and zero steps, values at
// the ends of the 64-bit range, wide paddings, characters at the end of Unicode, counts the
// document cannot hold), each compared with a plainly written reference; after every
// step, Undo and Redo, the text, caret, selection, modified flag and what Undo and Redo
// offer are compared with what the user saw.

#include "core/runtime/host/host_settings.h"
#include "core/view/numbering.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t NotDone = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
/// The most digits a number is padded to.
constexpr int WidestPadding = 1024;

std::string Show(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out.size() > 400 ? out.substr(0, 400) + "..." : out;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- The reference, written plainly ------------------------------------------------------

/// One line of the model: its text and its end ("" for the last line without one).
struct CLine {
    std::u16string text, end;
};

std::u16string Joined(const std::vector<CLine>& lines)
{
    std::u16string out;
    for (const CLine& l : lines)
        out += l.text + l.end;
    return out;
}

/// value in base (2, 8, 10, 16): "-" and the magnitude when negative, else the digits
/// padded with "0" to width.
std::u16string Digits(int64_t value, int base, int width, bool upper)
{
    const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    uint64_t m = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    std::u16string d;
    do {
        d.insert(d.begin(), char16_t(table[m % uint64_t(base)]));
        m /= uint64_t(base);
    } while (m != 0);
    if (value < 0)
        return u"-" + d;
    while (int(d.size()) < width)
        d.insert(d.begin(), u'0');
    return d;
}

/// The code point v as UTF-16.
std::u16string Character(uint64_t v)
{
    if (v < 0x10000)
        return std::u16string(1, char16_t(v));
    return {char16_t(0xD800 + ((v - 0x10000) >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
}

/// A request as the user types it, and what it means.
struct CRequest {
    std::u16string start, increment;
    uint32_t flags = 0;
    int64_t lines = 1;
    // The meaning: the parse the reference makes of it.
    bool valid = true;
    int base = 10;
    bool characters = false;
    int64_t first = 0, step = 0;
    int width = 1;
    std::u16string prefix, suffix;
};

/// The text of the i-th number of the request (values wrap in 64 bits).
std::u16string NumberText(const CRequest& r, uint64_t counter)
{
    if (r.characters)
        return Character(counter);
    return r.prefix + Digits(int64_t(counter), r.base, r.width, (r.flags & ovNumCapitalLetters) != 0) + r.suffix;
}

// ---- What the user sees ------------------------------------------------------------------

struct CSeen {
    std::u16string text;
    CPointU caret, selStart, selEnd;
    bool sel = false, box = false, modified = false, canUndo = false, canRedo = false;
    /// The multi-selection's positions (start, end, caret of each, bottom first).
    std::vector<int64_t> sels;
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << s.caret.x << "," << s.caret.y << " sel " << s.sel << s.box << " " << s.selStart.x << ","
        << s.selStart.y << "-" << s.selEnd.x << "," << s.selEnd.y << " sels " << s.sels.size() / 6;
    for (size_t k = 0; k + 5 < s.sels.size() && k < 60; k += 6)
        out << " [" << s.sels[k + 1] << "," << s.sels[k] << "-" << s.sels[k + 3] << "," << s.sels[k + 2] << "^"
            << s.sels[k + 5] << "," << s.sels[k + 4] << "]";
    out << " modified "
        << s.modified << " undo " << s.canUndo << " redo " << s.canRedo << " text " << Show(s.text);
    return out.str();
}

void ExpectSame(const CSeen& a, const CSeen& b, const std::string& what)
{
    EXPECT_EQ(Show(a.text), Show(b.text)) << what;
    EXPECT_EQ(a.text == b.text, true) << what;
    // With a multi-selection its selections are what the user sees.
    const bool same = PosEqual(a.caret, b.caret) && a.sel == b.sel &&
                      (!a.sel || !a.sels.empty() ||
                       (a.box == b.box && PosEqual(a.selStart, b.selStart) && PosEqual(a.selEnd, b.selEnd))) &&
                      a.sels == b.sels && a.modified == b.modified && a.canUndo == b.canUndo &&
                      a.canRedo == b.canRedo;
    EXPECT_TRUE(same) << what << "\n  seen " << Describe(a) << "\n  want " << Describe(b);
}

enum class EWhere { Caret, Selection, Box, Carets };

class CNumberingRun {
public:
    CNumberingRun(EDocStorage storage, uint32_t seed) : m_storage(storage), m_rng(seed) {}

    void Run(int steps)
    {
        CPaneSettingsGuard settings;
        MakeLines();
        // A third of the runs lower the longest line a box row may make to just above the
        // longest line (one of a few thousand units), so rows there reach the limit.
        m_nLineLimit = INT32_MAX;
        if (m_rng() % 3 == 0) {
            m_lines[m_rng() % m_lines.size()].text = std::u16string(3000, u'w');
            size_t longest = 0;
            for (const CLine& l : m_lines)
                longest = std::max(longest, l.text.size());
            m_nLineLimit = int64_t(longest + m_rng() % 16);
        }
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, m_storage, Joined(m_lines), file));
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        pane.view.m_tuning.m_nMaxBoxTextUnits = m_nLineLimit;
        m_doc = &doc;
        m_pane = &pane;
        m_nDone = 0;
        ASSERT_EQ(Show(Text()), Show(Joined(m_lines))) << "the document holds the text";
        for (int i = 0; i < steps; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            Step();
            if (::testing::Test::HasFailure())
                return;
        }
    }

    int Written() const { return m_nWritten; }

private:
    std::u16string Text() const { return m_doc->GetText(); }

    CSeen Seen() const
    {
        const CViewData& d = m_pane->data();
        return {Text(),
                d.m_ptLogicalCaret,
                d.m_ptSelStart,
                d.m_ptSelEnd,
                d.m_bSel != 0,
                d.m_bBox != 0,
                m_doc->m_bModified != 0,
                !m_doc->m_UndoList.Empty(),
                !m_doc->m_RedoList.Empty(),
                Sels()};
    }

    std::vector<int64_t> Sels() const
    {
        std::vector<int64_t> out;
        if (const std::vector<CSel>* a = m_pane->data().m_pSelArray)
            for (const CSel& s : *a)
                out.insert(out.end(), {s.m_nStartLine, s.m_nStartPos, s.m_nEndLine, s.m_nEndPos, s.m_nCaretLine,
                                       s.m_nCaretPos});
        return out;
    }

    bool Utf8() const { return m_storage == EDocStorage::Utf8File; }


    /// Hostile line texts; lone surrogates only where the storage can hold them.
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> t = {u"",
                                          u"a\tb",
                                          u"\t\t",
                                          u"\xD83D\xDE00x",
                                          u"e\x0301\x0301",
                                          std::u16string(u"x\0y", 3),
                                          std::u16string(1, u'\0'),
                                          u"abc",
                                          std::u16string(3000, u'w'),
                                          u"\xFEFF",
                                          u"\x3042\x3044"};
        if (!Utf8()) {
            t.push_back(u"\xD800");
            t.push_back(u"\xDC00z");
            t.push_back(u"q\xDBFF");
        }
        return t;
    }

    void MakeLines()
    {
        const std::vector<std::u16string> texts = Texts();
        const std::u16string ends[] = {u"\r\n", u"\r", u"\n"};
        const int n = 6 + int(m_rng() % 8);
        m_lines.clear();
        for (int i = 0; i < n; ++i) {
            // An ASCII head where boxes and carets stand, then a hostile tail.
            const std::u16string head(m_rng() % 7, char16_t(u'k' + m_rng() % 3));
            std::u16string text = m_rng() % 4 == 0 ? texts[m_rng() % texts.size()] : head + texts[m_rng() % texts.size()];
            m_lines.push_back({text, ends[m_rng() % 3]});
        }
        if (m_rng() % 2)
            m_lines.back().end.clear();
        else
            m_lines.push_back({u"", u""});
    }

    /// The model's lines, read back from what the document holds after a step the
    /// reference predicted as text only (line ends of inserted lines come from the
    /// document's own rule).
    std::vector<CLine> DocLines() const
    {
        std::vector<CLine> out;
        const std::u16string t = Text();
        size_t i = 0;
        CLine cur;
        while (i < t.size()) {
            if (t[i] == u'\r' || t[i] == u'\n') {
                const size_t n = t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n' ? 2 : 1;
                cur.end = t.substr(i, n);
                out.push_back(cur);
                cur = {};
                i += n;
            } else {
                cur.text += t[i++];
            }
        }
        out.push_back(cur);
        return out;
    }

    /// The ASCII head of line y: where the reference's columns equal the view's.
    size_t Head(int64_t y) const
    {
        const std::u16string& t = m_lines[size_t(y)].text;
        size_t h = 0;
        while (h < t.size() && t[h] >= u'a' && t[h] <= u'z')
            ++h;
        // A letter a combining mark follows is one column with it.
        if (h > 0 && h < t.size() && t[h] >= 0x300 && t[h] < 0x370)
            --h;
        return h;
    }

    CRequest RandomRequest()
    {
        CRequest r;
        // Formats 0 to 4 (decimal, hexadecimal, octal, binary, characters); 5 to 7 are read
        // as decimal.
        r.flags = uint32_t(m_rng() % 8) << 8;
        if (m_rng() % 3 == 0)
            r.flags |= ovNumCapitalLetters;
        if (m_rng() % 3 == 0)
            r.flags |= ovNumSkipEmptyLines;
        if (m_rng() % 3 == 0)
            r.flags |= ovNumRestartNumEmpty;
        // The dialog's restart at a discontinuous selection: the writers read no such bit.
        if (m_rng() % 4 == 0)
            r.flags |= 0x10;
        const uint32_t format = (r.flags >> 8) & 7;
        r.characters = format == 4;
        r.base = format == 1 ? 16 : format == 2 ? 8 : format == 3 ? 2 : 10;
        static const int64_t steps[] = {1, 0, -1, -7, 3, INT64_MAX, INT64_MIN, 1000000007};
        r.step = steps[m_rng() % 8];
        r.increment = Widen(std::to_string(r.step));
        if (r.step == INT64_MIN && m_rng() % 2) {
            // Past the range: saturates.
            r.increment = u"-99999999999999999999";
        }
        if (r.characters) {
            static const uint64_t chars[] = {u'A', 0x3041, 0xFFFF, 0x1F600, 0x10FFFF, 0x10FFFE, 0xD7FF};
            const uint64_t c = chars[m_rng() % 7];
            r.first = int64_t(c);
            r.start = Character(c);
            r.step = int64_t(m_rng() % 3) - 1;
            r.increment = Widen(std::to_string(r.step));
            if (m_rng() % 8 == 0) {
                r.start += u"x";  // more than one character
                r.valid = false;
            }
            return r;
        }
        static const std::u16string prefixes[] = {u"", u"No. ", u"\t", u"\xD83D\xDE00", u"-", u"e\x0301 "};
        static const std::u16string suffixes[] = {u"", u":", u"\t|", u"\xD83D\xDE00", u" z"};
        // Prefix and suffix must hold no digit of the base (the parse takes the first run).
        auto clean = [&](std::u16string s) {
            std::u16string out;
            for (char16_t c : s) {
                const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
                if (!(c >= u'0' && c <= u'9') && !(r.base == 16 && hex))
                    out += c;
            }
            return out;
        };
        r.prefix = clean(prefixes[m_rng() % 6]);
        r.suffix = clean(suffixes[m_rng() % 5]);
        static const uint64_t values[] = {0, 1, 7, 255, 2147483647, 2147483648ull, 4294967295ull,
                                          9223372036854775807ull, 9223372036854775806ull};
        uint64_t v = values[m_rng() % 9];
        std::u16string digits = Digits(int64_t(v), r.base, 1, m_rng() % 2 == 0);
        if (m_rng() % 4 == 0)
            digits = std::u16string(1 + m_rng() % 3, u'0') + digits;
        if (m_rng() % 12 == 0) {
            // Past 64 bits: saturates.
            digits = std::u16string(70, char16_t(r.base == 2 ? u'1' : u'7'));
            v = INT64_MAX;
        } else if (m_rng() % 10 == 0) {
            // Padded to a width at the most digits, or one past it.
            digits = std::u16string(size_t(WidestPadding - 2 + int(m_rng() % 3)), u'0') + u"1";
            v = 1;
        }
        r.first = int64_t(v);
        r.width = digits[0] == u'0' ? int(digits.size()) : 1;
        r.start = r.prefix + digits + r.suffix;
        if (m_rng() % 12 == 0) {
            r.increment = m_rng() % 2 ? u"+1" : u" 1";
            r.valid = false;
        }
        return r;
    }

    /// A row's selection after the step: its start and its caret (also its end).
    struct CRowEnd {
        CPointU start, caret;
    };

    /// The reference of one step: the lines after it, or nullopt when nothing changes,
    /// with the status and (stream) the caret after it.
    struct CExpect {
        std::optional<std::vector<CLine>> lines;
        int32_t status = 0;
        std::optional<CPointU> caret;
        /// Box or carets: where each row's selection goes, top down.
        std::vector<CRowEnd> rowCarets;
        /// The numbered lines of a stream, whose one end comes from the document.
        int64_t insertedFrom = -1, insertedTo = -1;
    };

    CExpect StreamModel(const CRequest& r, CPointU a, CPointU b)
    {
        CExpect e;
        if (!r.valid) {
            e.status = BadArgument;
            return e;
        }
        if (r.lines < 1)
            return e;
        if (r.width > WidestPadding) {
            e.status = BadArgument;
            return e;
        }
        if (r.lines > 0xFFFFFFFFFE - int64_t(m_lines.size())) {
            e.status = NotDone;
            return e;
        }
        if (r.characters) {
            const __int128 last = __int128(r.first) + __int128(r.step) * (r.lines - 1);
            if (last < 0 || last > 0x10FFFF) {
                e.status = BadArgument;
                return e;
            }
        }
        if (b.y < a.y || (b.y == a.y && b.x < a.x))
            std::swap(a, b);
        std::vector<CLine> out(m_lines.begin(), m_lines.begin() + a.y);
        const std::u16string head = m_lines[size_t(a.y)].text.substr(0, size_t(a.x));
        const CLine tail{m_lines[size_t(b.y)].text.substr(size_t(b.x)), m_lines[size_t(b.y)].end};
        // The numbered lines end alike, with the end the document gives new lines (read
        // from the document after the step: see Step).
        const std::u16string end = u"\n";
        uint64_t counter = uint64_t(r.first);
        for (int64_t i = 0; i < r.lines; ++i, counter += uint64_t(r.step))
            out.push_back({(i == 0 ? head : u"") + NumberText(r, counter), end});
        out.push_back(tail);
        out.insert(out.end(), m_lines.begin() + b.y + 1, m_lines.end());
        e.insertedFrom = a.y;
        e.insertedTo = a.y + r.lines;
        e.caret = CPointU{0, a.y + r.lines};
        e.lines = out;
        return e;
    }

    /// Box or carets: one number per row; rows (top down) with the column where the
    /// number goes and how far the box reaches on that line.
    struct CRow {
        int64_t y;
        size_t from, to;
    };

    CExpect RowModel(const CRequest& r, const std::vector<CRow>& rows)
    {
        CExpect e;
        if (!r.valid) {
            e.status = BadArgument;
            return e;
        }
        // A count below 1 numbers nothing, whatever the selection; above it the count is
        // not used.
        if (r.lines < 1)
            return e;
        if (r.width > WidestPadding) {
            e.status = BadArgument;
            return e;
        }
        std::vector<CLine> out = m_lines;
        // Where each row's selection goes: a caret just after its number. A row that gets
        // nothing (an empty line skipped at column 0) keeps its selection, from the box's
        // left column to its right one.
        std::vector<CRowEnd> carets;
        uint64_t counter = uint64_t(r.first) - uint64_t(r.step);
        bool numbered = false, changed = false;
        std::vector<std::u16string> texts;
        for (const CRow& row : rows) {
            const bool empty = m_lines[size_t(row.y)].text.empty();
            if ((r.flags & ovNumRestartNumEmpty) && empty)
                counter = uint64_t(r.first) - uint64_t(r.step);
            std::u16string text;
            if (!((r.flags & ovNumSkipEmptyLines) && empty)) {
                counter += uint64_t(r.step);
                if (r.characters && (int64_t(counter) < 0 || int64_t(counter) > 0x10FFFF)) {
                    e.status = BadArgument;
                    return e;
                }
                text = NumberText(r, counter);
                numbered = true;
            }
            std::u16string& line = out[size_t(row.y)].text;
            const std::u16string before = line;
            if (line.size() < row.from)
                line.append(row.from - line.size(), u' ');
            const size_t to = std::min(row.to, line.size());
            line = line.substr(0, row.from) + text + line.substr(to);
            // A line longer than a line may be is refused whole.
            if (int64_t(line.size()) > m_nLineLimit) {
                e.status = NotDone;
                return e;
            }
            changed |= line != before;
            if (text.empty() && row.from == 0 && before.empty())
                carets.push_back({{int64_t(row.from), row.y}, {int64_t(row.to), row.y}});
            else
                carets.push_back({{int64_t(row.from + text.size()), row.y}, {int64_t(row.from + text.size()), row.y}});
        }
        (void)numbered;
        if (!changed) {
            e.status = NotDone;
            return e;
        }
        e.lines = out;
        e.rowCarets = carets;
        return e;
    }

    void Step()
    {
        CRequest r = RandomRequest();
        const int64_t n = int64_t(m_lines.size());
        static const int64_t counts[] = {1, 2, 5, 0, -3, 0xFFFFFFFFFF, INT64_MAX, 40};
        r.lines = counts[m_rng() % 8];
        CViewData& d = m_pane->data();
        // A fresh selection state each step, as the user makes it.
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        d.m_bSel = 0;
        d.m_bBox = 0;
        const EWhere where = EWhere(m_rng() % 4);
        CExpect e;
        std::ostringstream log;
        log << "where " << int(where) << " start '" << Show(r.start) << "' increment '" << Show(r.increment)
            << "' lines " << r.lines << " flags " << std::hex << r.flags << std::dec;
        switch (where) {
        case EWhere::Caret:
        case EWhere::Selection: {
            const int64_t y = int64_t(m_rng() % uint64_t(n));
            const CPointU a{int32_t(m_rng() % (Head(y) + 1)), y};
            CPointU b = a;
            if (where == EWhere::Selection) {
                b.y = std::min<int64_t>(n - 1, y + int64_t(m_rng() % 3));
                b.x = int32_t(m_rng() % (Head(b.y) + 1));
                d.m_bSel = 1;
                d.m_ptSelStart = a;
                d.m_ptSelEnd = b;
                if (PosEqual(a, b))
                    d.m_bSel = 0;
            }
            m_pane->view.SetLogicalCaretData(b, false);
            log << " at " << a.x << "," << a.y << "-" << b.x << "," << b.y;
            e = StreamModel(r, a, b);
            break;
        }
        case EWhere::Box: {
            const int64_t top = int64_t(m_rng() % uint64_t(n));
            const int64_t bottom = std::min<int64_t>(n - 1, top + int64_t(m_rng() % 5));
            // Columns within every row's ASCII head, or past the line's end where the head
            // is the whole line.
            size_t limit = 12;
            for (int64_t y = top; y <= bottom; ++y)
                if (Head(y) < m_lines[size_t(y)].text.size())
                    limit = std::min(limit, Head(y));
            const size_t left = m_rng() % (limit + 1);
            const size_t right = left + m_rng() % (limit - left + 1);
            d.m_bSel = 1;
            d.m_bBox = 1;
            d.m_ptSelStart = {int32_t(left), top};
            d.m_ptSelEnd = {int32_t(right), bottom};
            m_pane->view.SetLogicalCaretData(d.m_ptSelEnd, false);
            log << " box " << left << "," << top << "-" << right << "," << bottom;
            std::vector<CRow> rows;
            for (int64_t y = top; y <= bottom; ++y)
                rows.push_back({y, left, right});
            e = RowModel(r, rows);
            break;
        }
        case EWhere::Carets: {
            std::vector<CRow> rows;
            for (int64_t y = 0; y < n; ++y)
                if (m_rng() % 2) {
                    const size_t x = m_rng() % (Head(y) + 1);
                    rows.push_back({y, x, x});
                }
            if (rows.empty())
                rows.push_back({0, 0, 0});
            d.m_pSelArray = new std::vector<CSel>;
            for (size_t k = rows.size(); k-- > 0;) {
                const CPointU p{int32_t(rows[k].from), rows[k].y};
                d.m_pSelArray->push_back(MakeSel(p, p, p));
            }
            d.m_bSel = 1;
            m_pane->view.SetLogicalCaretData({int32_t(rows.back().from), rows.back().y}, false);
            log << " carets " << rows.size();
            e = RowModel(r, rows);
            break;
        }
        }
        SCOPED_TRACE(log.str());
        const CSeen before = Seen();
        const int32_t status = m_pane->view.InsertNumbering(r.start.c_str(), r.increment.c_str(), r.lines, r.flags);
        const CSeen after = Seen();
        if (!e.lines) {
            EXPECT_EQ(status, e.status);
            ExpectSame(after, before, "a refusal changes nothing");
            return;
        }
        ASSERT_GE(status, 0);
        std::vector<CLine> got = DocLines();
        std::vector<CLine> want = *e.lines;
        // Every numbered line ends with the same line end (CR LF, CR or LF).
        if (e.insertedFrom >= 0 && size_t(e.insertedFrom) < got.size()) {
            const std::u16string end = got[size_t(e.insertedFrom)].end;
            EXPECT_TRUE(end == u"\r\n" || end == u"\r" || end == u"\n") << Show(end);
            for (int64_t y = e.insertedFrom; y < e.insertedTo && size_t(y) < want.size(); ++y)
                want[size_t(y)].end = end;
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t y = 0; y < got.size(); ++y) {
            ASSERT_EQ(Show(got[y].text + got[y].end), Show(want[y].text + want[y].end)) << "line " << y;
            ASSERT_TRUE(got[y].text == want[y].text && got[y].end == want[y].end) << "line " << y;
        }
        // What the user sees after the step, from the reference: the text, modified, one
        // more Undo and no Redo; the caret after the numbered lines (a stream), or each
        // row's caret just after its number (a box collapses to a column of carets from its
        // top row's to its bottom row's; several carets each move, the bottom one the caret).
        CSeen wantAfter = after;
        wantAfter.text = Joined(want);
        wantAfter.modified = true;
        wantAfter.canUndo = true;
        wantAfter.canRedo = false;
        wantAfter.sels.clear();
        if (e.caret) {
            wantAfter.caret = *e.caret;
            wantAfter.sel = false;
        } else if (where == EWhere::Box && !g_HostSettings.m_bEnableMultiSel) {
            wantAfter.selStart = e.rowCarets.front().caret;
            wantAfter.selEnd = e.rowCarets.back().caret;
            wantAfter.caret = e.rowCarets.back().caret;
        } else {
            // With several selections on, a box is made one selection per row first; the
            // selection runs from the top row's start to the bottom row's caret.
            if (where == EWhere::Box) {
                wantAfter.selStart = e.rowCarets.front().start;
                wantAfter.selEnd = e.rowCarets.back().caret;
            }
            for (size_t k = e.rowCarets.size(); k-- > 0;) {
                const CPointU a = e.rowCarets[k].start, c = e.rowCarets[k].caret;
                wantAfter.sels.insert(wantAfter.sels.end(), {a.y, a.x, c.y, c.x, c.y, c.x});
            }
            wantAfter.caret = e.rowCarets.back().caret;
        }
        ExpectSame(after, wantAfter, "after the numbering");
        if (::testing::Test::HasFailure())
            return;

        // Undo gives back what the user saw before (Redo offered, Undo as the earlier
        // numberings left it); Redo what they saw after.
        ASSERT_EQ(m_pane->view.UndoRedo(false), 1);
        CSeen wantUndone = before;
        wantUndone.canUndo = m_nDone > 0;
        wantUndone.canRedo = true;
        // A box without width or height selects nothing: Undo gives back the caret alone,
        // and a box corner past a short line's end comes back as a caret at that end.
        if (before.box && PosEqual(before.selStart, before.selEnd)) {
            wantUndone.sel = false;
            const int64_t length = int64_t(m_lines[size_t(before.caret.y)].text.size());
            wantUndone.caret.x = std::min<int64_t>(before.caret.x, length);
        }
        ExpectSame(Seen(), wantUndone, "after Undo");
        ASSERT_EQ(m_pane->view.UndoRedo(true), 1);
        ExpectSame(Seen(), wantAfter, "after Redo");
        ++m_nDone;
        // The model follows the document.
        m_lines = got;
        ++m_nWritten;
    }

    EDocStorage m_storage;
    std::mt19937_64 m_rng;
    std::vector<CLine> m_lines;
    CPaneDoc* m_doc = nullptr;
    CTestPaneView* m_pane = nullptr;
    int m_nWritten = 0;
    /// The longest line a box row may make.
    int64_t m_nLineLimit = INT32_MAX;
    /// The numberings done in this run: what Undo offers.
    int m_nDone = 0;
};

class NumberingHostileModel : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(NumberingHostileModel, EveryStepMatchesTheReference)
{
    int written = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CNumberingRun run(GetParam(), seed * 104729u);
        run.Run(12);
        written += run.Written();
        if (HasFailure())
            return;
    }
    EXPECT_GT(written, 24) << "most runs numbered something";
}

INSTANTIATE_TEST_SUITE_P(Storages, NumberingHostileModel, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
