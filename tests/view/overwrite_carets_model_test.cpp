// A seeded model check of typing in overwrite mode at several carets (one per line, as a
// box of no width leaves them, or placed one by one), key by key as the pane types, over
// lines of tabs, spaces, wide characters, a base with its combining mark and a surrogate
// pair, in each line storage. A plainly written reference over each line as a list of the
// characters the user sees gives what must be seen after every key and after Undo and Redo:
// every caret types over the character under it (a tab, a pair, a base with its mark go
// whole), at a line's end it adds the character; each key is one step, Undo gives back the
// lines and the carets of before it, Redo those of after it.

#include "core/runtime/host/host_settings.h"
#include "core/view/numbering.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ov::test::EStore;
using ov::test::FillStore;
using ov::test::Storable;
using ov::test::StepsOffered;

/// A line as the characters the user sees (each one or more units).
using CChars = std::vector<std::u16string>;

/// One caret: its line and the number of characters before it.
struct CCaret {
    int64_t y = 0;
    size_t at = 0;
};

struct CState {
    std::vector<CChars> lines;
    std::vector<CCaret> carets;  // top-most first
    bool box = false;            // the carets are the rows of a box of no width
};

int64_t UnitsBefore(const CChars& line, size_t at)
{
    int64_t x = 0;
    for (size_t i = 0; i < at; ++i)
        x += int64_t(line[i].size());
    return x;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s)
        out += c == u'\t' ? std::string("\\t") : c < 0x80 ? std::string(1, char(c)) : "<" + std::to_string(c) + ">";
    return out;
}

/// What the reference wants seen: the lines, then the carets top-most first, then the steps.
std::string Wanted(const CState& s, int64_t undo, int64_t redo)
{
    std::string out;
    for (const CChars& line : s.lines) {
        for (const std::u16string& c : line)
            out += Narrow(c);
        out += "|";
    }
    if (s.box) {
        // A box of plain characters before its column: the column is the characters' count.
        const int64_t x = int64_t(s.carets.front().at);
        return out + " box " + PosText({x, s.carets.front().y}) + "-" + PosText({x, s.carets.back().y}) + " undo " +
               std::to_string(undo) + " redo " + std::to_string(redo);
    }
    out += " carets";
    for (const CCaret& c : s.carets)
        out += " " + std::to_string(UnitsBefore(s.lines[size_t(c.y)], c.at)) + "," + std::to_string(c.y);
    return out + " undo " + std::to_string(undo) + " redo " + std::to_string(redo);
}

/// What the pane shows, written as `Wanted` writes it.
std::string Seen(CPaneDoc& doc, CTestPaneView& pane)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += Narrow(doc.GetLineText(y)) + "|";
    const CViewData& d = pane.data();
    if (d.m_bBox && d.m_bSel && !d.m_pSelArray) {
        const std::string steps =
            " undo " + std::to_string(StepsOffered(doc, false)) + " redo " + std::to_string(StepsOffered(doc, true));
        return out + " box " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + steps;
    }
    out += " carets";
    std::vector<CPointU> carets;
    if (const std::vector<CSel>* sels = pane.data().m_pSelArray) {
        for (const CSel& s : *sels) {
            carets.push_back({s.m_nCaretPos, s.m_nCaretLine});
            if (s.m_nStartPos != s.m_nEndPos || s.m_nStartLine != s.m_nEndLine)
                out += " (a selection not empty)";
        }
    } else {
        carets.push_back(pane.Caret());
    }
    std::sort(carets.begin(), carets.end(), [](CPointU a, CPointU b) { return a.y < b.y; });
    for (const CPointU c : carets)
        out += " " + std::to_string(c.x) + "," + std::to_string(c.y);
    return out + " undo " + std::to_string(StepsOffered(doc, false)) + " redo " + std::to_string(StepsOffered(doc, true));
}

/// Places the carets of s in the pane: the selections run from the bottom up.
void PlaceCarets(CTestPaneView& pane, const CState& s)
{
    CViewData& d = pane.data();
    pane.view.Deselect();
    d.m_bBox = 0;
    auto* sels = new std::vector<CSel>;
    for (auto it = s.carets.rbegin(); it != s.carets.rend(); ++it) {
        const CPointU p{UnitsBefore(s.lines[size_t(it->y)], it->at), it->y};
        sels->push_back(MakeSel(p, p, p));
    }
    d.m_pSelArray = sels;
    d.m_bSel = 1;
    const CPointU bottom = {sels->front().m_nCaretPos, sels->front().m_nCaretLine};
    d.m_ptSelStart = d.m_ptSelEnd = bottom;
    pane.view.SetLogicalCaretData(bottom, false);
}

/// A box of no width from the top caret's line to the bottom one's at the top caret's column
/// (every line of it holds plain characters before that column), as the pane selects it.
bool PlaceBox(CTestPaneView& pane, const CState& s)
{
    const CCaret& top = s.carets.front();
    const CCaret& bottom = s.carets.back();
    for (int64_t y = top.y; y <= bottom.y; ++y) {
        const CChars& line = s.lines[size_t(y)];
        if (line.size() < top.at)
            return false;
        for (size_t i = 0; i < top.at; ++i)
            if (line[i] != u"a" && line[i] != u"b")
                return false;
    }
    CViewData& d = pane.data();
    pane.view.Deselect();
    d.m_ptSelStart = {int64_t(top.at), top.y};
    d.m_ptSelEnd = {int64_t(top.at), bottom.y};
    d.m_bSel = 1;
    d.m_bBox = 1;
    pane.view.SetLogicalCaretData(d.m_ptSelEnd, false);
    return true;
}

class OverwriteAtCarets : public ::testing::TestWithParam<EStore> {};

TEST_P(OverwriteAtCarets, EveryKeyTypesOverTheCharacterUnderEachCaretAndUndoAndRedoGiveBackWhatWasSeen)
{
    const std::u16string pieces[] = {u"a", u"b", u" ", u"\t", u"\u3042", u"e\u0301", u"\U0001F600"};
    const uint32_t keys[] = {u'x', u'y', u' ', u'\t', 0x3042, 0x1F600};
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bMultiselKeepSel = false;
    int typed = 0, boxes = 0;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return size_t(rng() % uint32_t(n)); };
        // The characters each storage can hold (a code page without them has none).
        std::vector<std::u16string> storable;
        for (const std::u16string& p : pieces)
            if (Storable(GetParam(), p) == p)
                storable.push_back(p);
        CState s;
        std::u16string flat;
        const size_t count = 3 + pick(4);
        for (size_t y = 0; y < count; ++y) {
            CChars line;
            for (size_t n = pick(7); n > 0; --n)
                line.push_back(storable[pick(storable.size())]);
            for (const std::u16string& c : line)
                flat += c;
            flat += y + 1 < count ? u"\n" : u"";
            s.lines.push_back(line);
        }
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillStore(doc, GetParam(), flat, file));
        CTestPaneView pane(doc);
        g_HostSettings.m_bOverwrite = true;
        std::vector<std::pair<CState, CState>> undo, redo;
        std::string log;
        for (int step = 0; step < 24; ++step) {
            const uint32_t what = uint32_t(rng() % 10);
            if (what == 0 && !undo.empty()) {
                log += " undo";
                ASSERT_EQ(pane.view.UndoRedo(false), 1) << log;
                s = undo.back().first;
                redo.push_back(undo.back());
                undo.pop_back();
            } else if (what == 1 && !redo.empty()) {
                log += " redo";
                ASSERT_EQ(pane.view.UndoRedo(true), 1) << log;
                s = redo.back().second;
                undo.push_back(redo.back());
                redo.pop_back();
            } else {
                // New carets now and then (always after Undo and Redo, which leave the carets
                // of the step), else the keys go on at the carets the last key left.
                const bool fresh = step == 0 || what < 4 || s.carets.size() < 2;
                bool box = false;
                if (fresh) {
                    s.carets.clear();
                    for (int64_t y = 0; y < int64_t(s.lines.size()); ++y)
                        if (rng() % 3 != 0)
                            s.carets.push_back({y, pick(s.lines[size_t(y)].size() + 1)});
                    if (s.carets.size() < 2)
                        continue;
                    // A box of no width makes one caret per line of it at its column.
                    if (rng() % 3 == 0) {
                        const int64_t top = s.carets.front().y, bottom = s.carets.back().y;
                        const size_t at = s.carets.front().at;
                        s.carets.clear();
                        for (int64_t y = top; y <= bottom; ++y)
                            s.carets.push_back({y, at});
                        box = PlaceBox(pane, s);
                    }
                    if (!box) {
                        for (CCaret& c : s.carets)
                            c.at = std::min(c.at, s.lines[size_t(c.y)].size());
                        PlaceCarets(pane, s);
                    }
                }
                // The keys a storage can hold.
                uint32_t key = keys[pick(std::size(keys))];
                std::u16string units = key > 0xFFFF ? std::u16string(u"\U0001F600") : std::u16string(1, char16_t(key));
                if (Storable(GetParam(), units) != units) {
                    key = u'x';
                    units = u"x";
                }
                log += std::string(box ? " box" : fresh ? " carets" : "") + " key " + Narrow(units);
                s.box = box;
                const CState before = s;
                s.box = false;
                for (CCaret& c : s.carets) {
                    CChars& line = s.lines[size_t(c.y)];
                    if (c.at < line.size())
                        line[c.at] = units;
                    else
                        line.push_back(units);
                    ++c.at;
                }
                ASSERT_GT(pane.view.Type(key), 0) << log;
                undo.emplace_back(before, s);
                redo.clear();
                ++typed;
                boxes += box ? 1 : 0;
            }
            ASSERT_EQ(Seen(doc, pane), Wanted(s, int64_t(undo.size()), int64_t(redo.size()))) << log;
            EXPECT_EQ(doc.m_bModified != 0, !undo.empty()) << log;
        }
    }
    EXPECT_GT(typed, 800);
    EXPECT_GT(boxes, 30);
}

// A string typed in overwrite mode (an input method's commit, an agent's edit) at several
// carets takes as many characters at each as it has, as at one caret, and no more than the
// line holds.
TEST_P(OverwriteAtCarets, AStringOverwrittenAtSeveralCaretsTakesAsManyCharactersAsItHasAtEach)
{
    struct CCase {
        const char16_t* text;
        const char* after;
    };
    const CCase cases[] = {
        {u"xz", "axz|dxz|fxz|hxz| carets 3,0 3,1 3,2 3,3"},
        {u"x", "axc|dxe|fxg|hx| carets 2,0 2,1 2,2 2,3"},
        {u"x\U0001F600z", "ax<55357><56832>z|dx<55357><56832>z|fx<55357><56832>z|hx<55357><56832>z| carets 5,0 5,1 5,2 5,3"},
    };
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bOverwrite = true;
    // The third line's middle character is a surrogate pair where the storage holds one.
    const bool pairs = Storable(GetParam(), u"\U0001F600") == u"\U0001F600";
    const std::u16string flat = pairs ? u"abc\nd\te\nf\U0001F600g\nhi" : u"abc\nd\te\nfyg\nhi";
    for (const CCase& c : cases) {
        if (!pairs && std::u16string_view(c.text).find(u'\xD83D') != std::u16string_view::npos)
            continue;  // the storage cannot hold the typed pair
        for (const bool box : {false, true}) {
            SCOPED_TRACE(Narrow(c.text) + (box ? " into a box" : " at carets"));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillStore(doc, GetParam(), flat, file));
            CTestPaneView pane(doc);
            CState s;
            for (int64_t y = 0; y < 4; ++y) {
                s.lines.push_back(CChars(y == 3 ? 2 : 3, u"a"));
                s.carets.push_back({y, 1});
            }
            if (!box || !PlaceBox(pane, s))
                PlaceCarets(pane, s);
            ASSERT_GE(pane.view.OverwriteString(c.text, false), 0);
            std::string seen = Seen(doc, pane);
            seen = seen.substr(0, seen.find(" undo"));
            EXPECT_EQ(seen, c.after);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_TRUE(doc.GetText() == flat) << "Undo gives the lines back";
        }
    }
}

// Only a typed string takes as many characters as it has: a typed key, a pair typed around
// selections or at carets, a paste and a number series at several carets in overwrite mode
// take one character after each (never the selection's own text or the closing character).
TEST_P(OverwriteAtCarets, OtherWritersAtSeveralCaretsTakeOneCharacterAfterEach)
{
    struct CCase {
        const char* what;
        int64_t selected;  // characters selected from column 0 at each caret
        const char* after;
    };
    const CCase cases[] = {
        {"key x", 0, "xb cdef|xb cdef|ab cdef|"},
        {"key (", 0, "()b cdef|()b cdef|ab cdef|"},
        {"key ( over a selection", 2, "(ab)cdef|(ab)cdef|ab cdef|"},
        {"paste", 0, "xyzb cdef|xyzb cdef|ab cdef|"},
        {"numbers", 0, "10b cdef|11b cdef|ab cdef|"},
        {"characters", 0, "Ab cdef|Bb cdef|ab cdef|"},
        {"typed string", 0, "xy cdef|xy cdef|ab cdef|"},
    };
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bMultiselKeepSel = false;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPaneDoc doc;
        doc.m_config.m_CustomizeInfo.m_bAutoCompleteParen = true;
        doc.m_config.m_sParenOpen = u"(";
        doc.m_config.m_sParenClose = u")";
        std::unique_ptr<CTempTestFile> file;
        const std::u16string flat = u"ab cdef\nab cdef\nab cdef";
        ASSERT_TRUE(FillStore(doc, GetParam(), flat, file));
        CTestPaneView pane(doc);
        g_HostSettings.m_bOverwrite = true;
        CViewData& d = pane.data();
        auto* sels = new std::vector<CSel>;
        for (const int64_t y : {1, 0})
            sels->push_back(MakeSel({0, y}, {c.selected, y}, {c.selected, y}));
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        d.m_ptSelStart = {0, 1};
        d.m_ptSelEnd = {c.selected, 0};
        pane.view.SetLogicalCaretData({c.selected, 1}, false);
        const std::string what = c.what;
        if (what == "key x")
            EXPECT_GT(pane.view.Type(u'x'), 0);
        else if (what == "key (" || what == "key ( over a selection")
            EXPECT_GT(pane.view.Type(u'('), 0);
        else if (what == "paste")
            pane.view.Paste(u"xyz", 1, false, false, nullptr);
        else if (what == "numbers")
            EXPECT_GE(pane.view.InsertNumbering(u"10", u"1", 2, 0), 0);
        else if (what == "characters")
            EXPECT_GE(pane.view.InsertNumbering(u"A", u"1", 2, ovNumOther), 0);
        else
            EXPECT_GE(pane.view.OverwriteString(u"xy", false), 0);
        std::string seen;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            seen += Narrow(doc.GetLineText(y)) + "|";
        EXPECT_EQ(seen, c.after);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_TRUE(doc.GetText() == flat) << "Undo gives the lines back";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OverwriteAtCarets, ::testing::ValuesIn(ov::test::AllStores),
                         [](const auto& info) { return ov::test::StoreTestName(info.param); });

}  // namespace
