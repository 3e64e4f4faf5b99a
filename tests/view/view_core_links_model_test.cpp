// A seeded model of the active string under a position: seeded documents of links, mail
// addresses, addresses, colour values, quoted strings (closed and open over line ends),
// comments, tabs, separators, brackets, wide characters, surrogate pairs and combining
// marks, held in memory and read in place from a file, are asked at seeded positions (in,
// at and past line ends) with seeded active-string masks, links-only flags and length
// limits, narrowed to some lines or not. The text, kind and range must equal those a simple reference gives by the rules
// on the whole line's colour runs: the kind by layers, the run over the kind and the
// inner kinds, quotes left out, an open quote joined over line ends up to the limit.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/replace/replace_run.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/view/view_core.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/text/hostile_text.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;

constexpr uint8_t QuoteSpansLines = 4;

bool IsInner(uint8_t k)
{
    return k == 4 || k == 8 || k == 9 || k == 45 || k == 46 || (k >= 48 && k <= 57);
}

bool IsLink(uint8_t k)
{
    return (k >= 5 && k <= 7) || (k >= 75 && k <= 77) || (k >= 83 && k <= 88);
}

/// The active-string bit of a kind, from the table of kinds (-1: not an active kind).
int BitOf(uint8_t k)
{
    static const struct {
        uint8_t first, last;
        int bit;
    } Table[] = {
        {4, 4, 21},   {5, 5, 0},    {6, 6, 1},    {7, 7, 2},    {8, 8, 5},    {9, 9, 6},
        {45, 45, 7},  {46, 46, 8},  {75, 75, 0},  {76, 76, 1},  {77, 77, 2},  {83, 84, 3},
        {85, 86, 4},  {87, 87, 9},  {88, 88, 10},
    };
    for (const auto& row : Table)
        if (k >= row.first && k <= row.last)
            return row.bit;
    return k >= 48 && k <= 57 ? 11 + (k - 48) : -1;  // the ten markers
}

/// What the reference gives: a text (empty: none), its kind and range, and the flags of
/// a quoted string (1 runs on past the line end, 2 began on an earlier line).
struct CRefLink {
    std::u16string text;
    uint8_t kind = 0;
    CPointU start, end;
    unsigned flags = 0;
};

class CLinkReference {
public:
    /// top and end: the narrowed lines [top, end), -1 for none.
    CLinkReference(CDocCore& doc, uint32_t mask, bool spans, int64_t top, int64_t end)
        : m_doc(doc), m_mask(mask), m_spans(spans), m_top(top), m_end(end)
    {
    }

    CRefLink OneLine(CPointU pos, bool linksOnly)
    {
        CRefLink r;
        if (pos.y < 0 || pos.y >= m_doc.GetLogicalLines() || (m_top >= 0 && (pos.y < m_top || pos.y >= m_end)))
            return r;
        const std::u16string& text = Text(pos.y);
        const std::vector<uint32_t>& cells = Cells(pos.y);
        const int32_t length = int32_t(text.size());
        if (pos.x < 0 || pos.x >= length)
            return r;
        int layer = 0;
        uint8_t kind = KindOf(cells[size_t(pos.x)], linksOnly, layer);
        if (!Active(kind) && !linksOnly)
            kind = KindOf(cells[size_t(pos.x)], true, layer);
        if (!Active(kind))
            return r;
        auto in = [&](int32_t i) {
            const uint8_t k = uint8_t(cells[size_t(i)] >> (8 * layer));
            return k == kind || IsInner(k);
        };
        int32_t runStart = int32_t(pos.x), runEnd = int32_t(pos.x) + 1;
        while (runStart > 0 && in(runStart - 1))
            --runStart;
        while (runEnd < length && in(runEnd))
            ++runEnd;
        r.kind = kind;
        if (kind == 8 || kind == 9) {
            const char16_t quote = kind == 8 ? u'\'' : u'"';
            int32_t textEnd = runEnd - 1, textStart = runStart + 1;
            if (runEnd == length && text.back() != quote) {
                if (!m_spans)
                    return {};
                r.flags |= 1;
                textEnd = length;
            }
            if (runStart == 0 && text.front() != quote) {
                if (!m_spans)
                    return {};
                r.flags |= 2;
                textStart = 0;
            }
            if (textEnd <= textStart)
                return {};
            r.text = text.substr(size_t(textStart), size_t(textEnd - textStart));
            r.start = {textStart, pos.y};
            r.end = {textEnd, pos.y};
            return r;
        }
        r.text = text.substr(size_t(runStart), size_t(runEnd - runStart));
        r.start = {runStart, pos.y};
        r.end = {runEnd, pos.y};
        return r;
    }

    CRefLink Joined(CPointU pos, bool linksOnly, int32_t limit)
    {
        CRefLink r = OneLine(pos, linksOnly);
        if (r.text.empty())
            return r;
        unsigned flags = r.flags;
        for (int64_t y = pos.y - 1; (flags & 2) && y >= 0 && int64_t(r.text.size()) <= limit; --y) {
            const int32_t length = int32_t(Text(y).size());
            const CRefLink part = OneLine({length > 0 ? length - 1 : 0, y}, linksOnly);
            if (part.text.empty())
                break;
            if (part.kind != r.kind)
                return r;
            r.start = part.start;
            r.text = part.text + LineEndText(m_doc.RecordAt(y)->GetLineEnd()) + r.text;
            flags = part.flags;
        }
        flags = r.flags;
        for (int64_t y = pos.y + 1; (flags & 1) && y < m_doc.GetLogicalLines(); ++y) {
            const CRefLink part = OneLine({0, y}, linksOnly);
            if (part.text.empty())
                break;
            if (part.kind != r.kind)
                return r;
            r.end = part.end;
            r.text += LineEndText(m_doc.RecordAt(y - 1)->GetLineEnd());
            r.text += part.text;
            if (int64_t(r.text.size()) > limit)
                return r;
            flags = part.flags;
        }
        return r;
    }

    const std::u16string& Text(int64_t y)
    {
        Fill(y);
        return m_texts[size_t(y)];
    }

private:
    static uint8_t KindOf(uint32_t attr, bool linksOnly, int& layer)
    {
        static const int Order[3] = {2, 0, 1};
        for (int pass = linksOnly ? 1 : 0; pass < 2; ++pass)
            for (const int l : Order) {
                const uint8_t k = uint8_t(attr >> (8 * l));
                if (pass == 0 ? IsInner(k) : IsLink(k)) {
                    layer = l;
                    return k;
                }
            }
        return 0;
    }
    bool Active(uint8_t k) const
    {
        const int bit = BitOf(k);
        return k != 0 && bit >= 0 && (m_mask >> bit & 1u) != 0;
    }
    const std::vector<uint32_t>& Cells(int64_t y)
    {
        Fill(y);
        return m_cells[size_t(y)];
    }
    void Fill(int64_t y)
    {
        if (m_texts.size() <= size_t(y)) {
            m_texts.resize(size_t(y) + 1);
            m_cells.resize(size_t(y) + 1);
            m_filled.resize(size_t(y) + 1, false);
        }
        if (m_filled[size_t(y)])
            return;
        m_filled[size_t(y)] = true;
        // The line's text and the whole line coloured at once, from its own start state.
        CStrLine* rec = m_doc.GetStrLine(y);
        ASSERT_NE(rec, nullptr) << "line " << y;
        m_texts[size_t(y)].assign(rec->GetText(), size_t(rec->GetLength()));
        const int32_t length = rec->GetLength();
        if (length == 0)
            return;
        CColorArrayInfo whole;
        const uint8_t state = m_doc.IsSmall() ? 0 : rec->GetCommentState(&m_doc);
        const uint8_t charClass = rec->m_pText ? rec->m_pText->m_byCharFlags : 0;
        m_doc.CalcColorPos(&whole, rec->GetText(), length, 0, length, state, 0, true, false, 0, 0, 0, charClass);
        m_cells[size_t(y)].assign(whole.m_adwColor.begin(), whole.m_adwColor.begin() + length);
    }

    CDocCore& m_doc;
    uint32_t m_mask;
    bool m_spans;
    int64_t m_top, m_end;
    std::vector<std::u16string> m_texts;
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<bool> m_filled;
};

// Pieces of seeded lines: each kind of active string, things around links, and text that
// is not ASCII.
const std::u16string Pieces[] = {
    u"http://a.org/b",    u"https://x.y/p?q=1&r=2#f", u"www.c.de/f",    u"me@ex.org",      u"mailto:n@m.op",
    u"10.1.2.3",          u"2001:db8::1",             u"#a0b1c2",       u"rgb(1,2,3)",     u"\"q",
    u"'",                 u"\"",                      u"\"s t\"",       u"'u'",            u"/*",
    u"*/",                u"// c",                    u"(http://p.q/r)", u"<https://l.m/n>", u"[http://b.c/d]",
    u"\"http://e.f/g\"",  u"\t",                      u",",             u" ",              u"  ",
    u"http://\u4F8B\u3048.jp/\u30D1\u30B9", u"http://s.t/\U0001F600x", u"http://e.org/e\u0301t", u"\u4E2D\u6587",
    u"\U0001F600",        u"e\u0301",                 u"word",          u"\\",             u"x",
};

std::u16string SeededLine(std::mt19937& rng)
{
    std::u16string line;
    const int pieces = int(rng() % 9);
    for (int i = 0; i < pieces; ++i) {
        line += Pieces[rng() % std::size(Pieces)];
        if (rng() % 3 == 0)
            line += rng() % 2 ? u' ' : u'\t';
    }
    return line;
}

/// One seeded document in one storage, asked at seeded positions.
/// storage null: the lines put into the document directly.
bool RunSeed(uint32_t seed, const CTextStorage* storage, std::string& report)
{
    std::mt19937 rng(seed);
    const bool spans = rng() % 2 == 0;
    std::vector<std::u16string> lines(1 + rng() % 6);
    for (std::u16string& line : lines)
        line = SeededLine(rng);

    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    if (spans) {
        config->m_CustomizeInfo.m_bQuoteType |= QuoteSpansLines;
        for (CHiliteSlot& slot : config->m_aSlots)
            slot.m_byteQuoteType |= QuoteSpansLines;
    }
    // Every kind often on, some of them off.
    const uint32_t mask = rng() % 4 == 0 ? uint32_t(rng()) : ~uint32_t(0) & ~(rng() % 3 == 0 ? 1u << (rng() % 22) : 0u);
    config->m_CustomizeInfo.m_nAS = mask;
    if (g_UriArray.empty())
        g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};

    CPaneDoc doc;
    doc.m_pConfig = config.get();
    ov::InstallTokenizer(&doc);
    std::unique_ptr<CTempTestFile> file;
    if (!storage) {
        doc.Load(lines);
    } else {
        std::u16string flat;
        static const std::u16string Ends[] = {u"\n", u"\r\n", u"\r"};
        for (size_t i = 0; i < lines.size(); ++i)
            flat += lines[i] + (i + 1 < lines.size() ? Ends[rng() % 3] : u"");
        std::string bytes(flat.size() * 3 + 4, '\0');
        bytes.resize(size_t(ov::Utf16ToMultiByte(65001, 0, flat.data(), int(flat.size()), bytes.data(),
                                                  int(bytes.size()), nullptr)));
        file = std::make_unique<CTempTestFile>(bytes);
        if (OpenInStorage(doc, file->Path(), 65001, *storage) < 0 || !IsInStorage(doc, *storage)) {
            report = std::string("could not open in ") + storage->name;
            return false;
        }
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    }
    // Narrowed to some of the lines now and then.
    int64_t top = -1, bottom = -1;
    if (rng() % 4 == 0) {
        top = int64_t(rng() % lines.size());
        bottom = top + 1 + int64_t(rng() % (lines.size() - size_t(top)));
    }
    doc.m_nRestrictTop = top;
    doc.m_nRestrictBottom = bottom;
    CTestPaneView pane(doc);
    CLinkReference reference(doc, mask, spans, top, bottom);
    CColorArrayInfo info;  // one cache over every question, as a pane keeps its own
    for (int step = 0; step < 60; ++step) {
        const int64_t y = int64_t(rng() % (lines.size() + 1)) - (rng() % 8 == 0 ? 1 : 0);
        const int32_t length = y >= 0 && y < int64_t(lines.size()) ? int32_t(lines[size_t(y)].size()) : 0;
        const int32_t x = rng() % 10 == 0 ? length + int32_t(rng() % 3) - 1 : int32_t(rng() % uint32_t(length + 1));
        const bool linksOnly = rng() % 2 == 0;
        const int32_t limit = rng() % 3 == 0 ? int32_t(rng() % 12) : 10000;
        const CPointU pos{x, y};
        uint8_t kind = 0xEE;
        CPointU start{-5, -5}, end{-5, -5};
        const std::u16string got = pane.view.GetLinkStringCore(info, kind, pos, start, end, linksOnly, limit);
        const CRefLink want = reference.Joined(pos, linksOnly, limit);
        std::ostringstream where;
        where << "seed " << seed << " " << (storage ? storage->name : "lines put in") << " step " << step << " at " << PosText(pos) << " links only "
              << linksOnly << " limit " << limit << " narrowed " << top << "-" << bottom << " spans " << spans << " mask " << std::hex << mask << std::dec;
        for (size_t i = 0; i < lines.size(); ++i)
            where << "\n  line " << i << ": " << UnitEscaped(lines[i]);
        if (got != want.text) {
            report = where.str() + "\n  text " + UnitEscaped(got) + " want " + UnitEscaped(want.text);
            return false;
        }
        if (want.text.empty())
            continue;
        if (kind != want.kind || PosText(start) != PosText(want.start) || PosText(end) != PosText(want.end)) {
            report = where.str() + "\n  kind " + std::to_string(kind) + " " + PosText(start) + "-" + PosText(end) +
                     " want " + std::to_string(want.kind) + " " + PosText(want.start) + "-" + PosText(want.end);
            return false;
        }
    }
    return true;
}

TEST(LinkStringModel, SeededDocumentsGiveWhatTheRulesGiveOnTheWholeLinesRuns)
{
    // More seeds: OV_LINK_MODEL_SEEDS.
    const char* more = std::getenv("OV_LINK_MODEL_SEEDS");
    const uint32_t seeds = more ? uint32_t(std::strtoul(more, nullptr, 10)) : 150;
    std::vector<const CTextStorage*> storages = {nullptr};
    for (const CTextStorage& storage : TextStorages)
        storages.push_back(&storage);
    for (const CTextStorage* storage : storages)
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            std::string report;
            ASSERT_TRUE(RunSeed(seed, storage, report)) << report;
        }
}

// A line read in place that is longer than the colouring limit gives no active string and
// is not loaded: its length is its converted count (beyond ASCII fewer units than bytes), so
// the limit is met on the units, not on the bytes, and no record is read to find that out.
TEST(LinkStringModel, ALineReadInPlaceLongerThanTheColouringLimitIsNotLoaded)
{
    struct CLimitBack {
        int saved = g_nDisableCalcColor;
        ~CLimitBack() { g_nDisableCalcColor = saved; }
    } back;
    if (g_UriArray.empty())
        g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};
    const std::u16string longLine = u"\u00E9\u00E9\u4F8B see https://example.org/a here";
    const std::u16string flat = longLine + u"\n\u00E9 https://b.example/\n";
    std::string bytes(flat.size() * 3 + 4, '\0');
    bytes.resize(size_t(ov::Utf16ToMultiByte(65001, 0, flat.data(), int(flat.size()), bytes.data(), int(bytes.size()),
                                              nullptr)));
    const CTempTestFile file(bytes);
    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    config->m_CustomizeInfo.m_nAS = ~uint32_t(0);
    CPaneDoc doc;
    const CTextStorage& inPlace = TextStorages[2];
    ASSERT_TRUE(inPlace.inPlace);
    ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, inPlace), 0);
    ASSERT_TRUE(IsInStorage(doc, inPlace));
    doc.m_pConfig = config.get();
    ov::InstallTokenizer(&doc);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    CTestPaneView pane(doc);
    // The limit one unit below the first line's units and above the second line's units; the
    // first line's bytes are more than its units.
    g_nDisableCalcColor = int(longLine.size()) - 1;
    ASSERT_FALSE(doc.RecordAt(0)->InMemory());
    CColorArrayInfo info;
    uint8_t kind = 0xEE;
    CPointU start{-5, -5}, end{-5, -5};
    const int32_t at = int32_t(longLine.find(u"example"));
    EXPECT_EQ(pane.view.GetLinkStringCore(info, kind, CPointU{at, 0}, start, end, true, 10000), u"");
    EXPECT_FALSE(doc.RecordAt(0)->InMemory()) << "the line over the limit was loaded";
    // The line within the limit still gives its link.
    EXPECT_EQ(pane.view.GetLinkStringCore(info, kind, CPointU{5, 1}, start, end, true, 10000), u"https://b.example/");
    // With the limit at the first line's units it is loaded and gives its link.
    g_nDisableCalcColor = int(longLine.size());
    EXPECT_EQ(pane.view.GetLinkStringCore(info, kind, CPointU{at, 0}, start, end, true, 10000), u"https://example.org/a");
}

}  // namespace
