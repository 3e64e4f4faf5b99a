// Refused filters change nothing: a seeded walk of filter, unfilter, select, edit, undo, redo
// and refused-filter steps through the pane against a simple reference of which lines are
// shown, comparing after every step what the user sees (the text, the lines shown, the view
// line count, the caret, the selection, the modified flag, what undo and redo offer, the
// filter in force and its conditions). The refusals are of every kind the filter has: an
// expression that does not compile, a number range that does not parse, a column without a
// separated-values mode, a line the engine cannot read (a file changed under the editor),
// memory running out part-way through the run (each on the one-text road and the road of
// conditions where both have it), a line that cannot be read part-way through a begin and
// end block run (which has shown and hidden lines by then), and an edit in a document whose every line the filter
// hides. A table beside it runs each
// refusal over a filtered document with a selection, so that a failure names its kind.

#include "core/document/filter/filter_pass.h"
#include "core/document/filter/filter_state.h"
#include "core/document/str_line.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t ReadFailed = int32_t(0x8007001Eu);

/// How the find engine's filter run of the next one-text filter ends: as the engine does, or
/// after hiding every other line it searched, with a line that cannot be read or with memory
/// running out.
enum class ERunEnd { Engine, ReadFails, NoMemory };

class CRefusalDoc : public CPaneDoc {
public:
    ov::HRESULT InitRegexReplaceString(std::vector<CSel*>* sels, const std::u16string& find,
                                       const std::u16string& replace, CPointU start, CPointU& end, uint64_t flags,
                                       bool box, CExtractInfo* extract, uint8_t op, bool negative, int* threads,
                                       int64_t* count, long* lines, std::vector<CSel*>* outSels, long extra) override
    {
        const ERunEnd how = std::exchange(m_runEnd, ERunEnd::Engine);
        if (how == ERunEnd::Engine)
            return CPaneDoc::InitRegexReplaceString(sels, find, replace, start, end, flags, box, extract, op,
                                                    negative, threads, count, lines, outSels, extra);
        // Part of the run done: some lines hidden, the view lines counted again.
        for (int64_t y = int64_t(start.y); y < GetLineCount(); y += 2)
            RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        SetViewLines(0, GetLineCount(), -1, false);
        if (how == ERunEnd::NoMemory)
            ov::RaiseNoMemory();
        return ReadFailed;
    }
    ERunEnd m_runEnd = ERunEnd::Engine;
};

/// Everything of the document and the pane a user can see or reach.
struct CSeen {
    std::vector<std::u16string> text;
    std::string shown;
    int64_t viewLines = 0;
    std::pair<int64_t, int64_t> caret, selStart, selEnd;  // (x, y)
    bool sel = false, modified = false, filtered = false;
    size_t undo = 0, redo = 0;
    std::vector<CFilterDlgItem> conditions;
    size_t compiled = 0;
    bool operator==(const CSeen&) const = default;
};

std::pair<int64_t, int64_t> XY(CPointU p) { return {int64_t(p.x), int64_t(p.y)}; }
std::string PairText(std::pair<int64_t, int64_t> p)
{
    return "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
}

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "shown " << s.shown << " view lines " << s.viewLines << " caret " << PairText(s.caret) << " sel "
        << s.sel << " " << PairText(s.selStart) << "-" << PairText(s.selEnd) << " modified " << s.modified
        << " filtered " << s.filtered << " conditions " << s.conditions.size() << " compiled " << s.compiled
        << " undo " << s.undo << " redo " << s.redo << " lines " << s.text.size();
    return out.str();
}

/// The reference: whether a line of the text passes one plain condition (contains, or the
/// whole line with whole), case folded unless matchCase, negated with negative.
bool RefPasses(const std::u16string& line, const std::u16string& find, bool matchCase, bool whole, bool negative)
{
    const std::u16string t = matchCase ? line : Lower(line), f = matchCase ? find : Lower(find);
    const bool hit = whole ? t == f : t.find(f) != std::u16string::npos;
    return hit != negative;
}

/// The lines shown by a filter over the whole text: a last empty line stays shown.
std::vector<bool> RefShown(const std::vector<std::u16string>& lines, const std::u16string& find, bool matchCase,
                           bool whole, bool negative, int64_t& passed)
{
    const size_t n = lines.size();
    std::vector<bool> shown(n, true);
    passed = 0;
    const bool keepLast = n > 0 && lines.back().empty();
    const size_t end = keepLast ? n - 1 : n;
    if (keepLast && n < 2)
        return shown;
    for (size_t y = 0; y < end; ++y) {
        shown[y] = RefPasses(lines[y], find, matchCase, whole, negative);
        passed += shown[y] ? 1 : 0;
    }
    return shown;
}

/// The refusals, each run through the pane; the status it gave.
enum class ERefusal { BadExpression, BadRange, ColumnWithoutMode, ReadFails, NoMemory, BlockReadFails, Count };

const char* NameOf(ERefusal r)
{
    switch (r) {
    case ERefusal::BadExpression: return "an expression that does not compile";
    case ERefusal::BadRange: return "a number range that does not parse";
    case ERefusal::ColumnWithoutMode: return "a column without a separated-values mode";
    case ERefusal::ReadFails: return "a line that cannot be read part-way through the run";
    case ERefusal::NoMemory: return "memory running out part-way through the run";
    case ERefusal::BlockReadFails: return "a line that cannot be read part-way through a begin and end run";
    case ERefusal::Count: break;
    }
    return "?";
}

int32_t Refuse(CRefusalDoc& doc, ov::CBasicView& view, ERefusal refusal, int variant)
{
    long count = -1;
    const int before = variant % 2, after = variant / 2 % 2;
    switch (refusal) {
    case ERefusal::BadExpression:
        return variant % 2 ? view.Filter(u"ap(", ovFindReplaceRegExp, 0, after, &count)
                           : view.Filter(std::vector<CFilterDlgItem>{Cond(u"ap(", ovFindReplaceRegExp | ovFindWholeString)},
                                         0, after, &count, nullptr);
    case ERefusal::BadRange:
        return variant % 2 ? view.Filter(u"x..y", ovExFindNumberRange, 0, 0, &count)
                           : view.Filter(std::vector<CFilterDlgItem>{Cond(u"x..y", ovExFindNumberRange | ovFindWholeString)},
                                         before, after, &count, nullptr);
    case ERefusal::ColumnWithoutMode:
        return view.Filter(std::vector<CFilterDlgItem>{Cond(u"apple", 0, 1), Cond(u"pe", ovFindLogicalOr)}, before,
                           after, &count, nullptr);
    case ERefusal::ReadFails:
        doc.m_runEnd = ERunEnd::ReadFails;
        return view.Filter(u"apple", 0, before, after, &count);
    case ERefusal::NoMemory:
        doc.m_runEnd = ERunEnd::NoMemory;
        return view.Filter(u"pe", 0, before, after, &count);
    case ERefusal::BlockReadFails: {
        // The block walk has shown or hidden the lines before the third (a block begins at
        // a line holding "apple", ends at one holding "pe") when it cannot read that one.
        CFilterRunSeams seams;
        seams.pfnBlockReadFails = [](int64_t line) { return line == 2; };
        doc.m_pFilterSeams = &seams;
        const int32_t status = view.Filter(
            std::vector<CFilterDlgItem>{Cond(u"apple", ovExFilterBegin), Cond(u"pe", ovExFilterEnd)}, before, after,
            &count, nullptr);
        doc.m_pFilterSeams = nullptr;
        return status;
    }
    case ERefusal::Count:
        break;
    }
    return 0;
}

class CRefusalModel {
public:
    explicit CRefusalModel(uint32_t seed) : m_rng(seed) {}

    bool Run(int steps, std::string& report)
    {
        const int n = 3 + int(Rand(12));
        for (int i = 0; i < n; ++i)
            m_lines.push_back(Word());
        if (Rand(2))
            m_lines.push_back(u"");
        m_doc.Load(m_lines);
        m_doc.SetModifiedFlag(false);
        m_shown.assign(m_lines.size(), true);
        return RunModelSteps(steps, report, [this](std::string& step, std::string& why) { return Step(step, why); });
    }

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Word()
    {
        static const char16_t* const words[] = {u"apple", u"Apple pie", u"pear", u"peach", u"plum", u"APPLE"};
        return words[Rand(int64_t(std::size(words)))];
    }

    CSeen Seen()
    {
        CSeen s;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            s.text.push_back(m_doc.Line(y));
        s.shown = Shown(m_doc);
        s.viewLines = m_doc.m_nViewLines.load();
        const CViewData& d = m_pane.data();
        s.caret = XY(d.m_ptLogicalCaret);
        s.sel = d.m_bSel != 0;
        if (s.sel) {
            s.selStart = XY(d.m_ptSelStart);
            s.selEnd = XY(d.m_ptSelEnd);
        }
        s.modified = m_doc.m_bModified != 0;
        s.filtered = m_doc.IsFilterApplied();
        s.undo = m_doc.m_UndoList.Size();
        s.redo = m_doc.m_RedoList.Size();
        s.conditions = m_doc.m_Filter.m_aFilter;
        s.compiled = m_doc.m_Filter.m_aFilterItem.size();
        return s;
    }

    std::vector<int64_t> ShownLines() const
    {
        std::vector<int64_t> out;
        for (size_t y = 0; y < m_shown.size(); ++y)
            if (m_shown[y])
                out.push_back(int64_t(y));
        return out;
    }

    bool Step(std::string& step, std::string& why)
    {
        const CSeen before = Seen();
        std::ostringstream bad;
        bool refused = false;
        switch (Rand(10)) {
        case 0:
        case 1: {
            // A filter that passes: by a text (the engine's road) or by a whole line (the
            // condition road); now and then one that hides every line.
            static const char16_t* const needles[] = {u"apple", u"pe", u"APPLE", u"zzz", u"pear", u"plum"};
            const std::u16string text = needles[Rand(int64_t(std::size(needles)))];
            const bool matchCase = Rand(3) == 0, whole = Rand(3) == 0, negative = Rand(4) == 0;
            const uint64_t flags = (matchCase ? ovFindReplaceCase : 0) | (negative ? ovFindNegative : 0);
            step = std::string(whole ? "filter by the whole line" : "filter by a text") + " flags " +
                   std::to_string(flags);
            long count = -1;
            const int32_t status = whole ? m_pane.view.Filter(std::vector<CFilterDlgItem>{Cond(text, flags | ovFindWholeString)},
                                                              0, 0, &count, nullptr)
                                         : m_pane.view.Filter(text.c_str(), flags, 0, 0, &count);
            int64_t passed = 0;
            m_shown = RefShown(m_lines, text, matchCase, whole, negative, passed);
            if (status != (passed == 0 ? 1 : 0) || count != passed)
                bad << "status " << status << " count " << count << " against " << passed << "\n";
            m_filtered = true;
            const CSeen after = Seen();
            const CPointU caret = RefCaretAfter(CPointU{before.caret.first, before.caret.second}, m_shown);
            if (after.caret != XY(caret))
                bad << "caret " << PairText(after.caret) << " against " << PosText(caret) << "\n";
            if (after.sel)
                bad << "a selection after a filter\n";
            break;
        }
        case 2: {
            step = "unfilter";
            long count = -1;
            m_pane.view.Filter(u"", 0, 0, 0, &count);
            m_shown.assign(m_lines.size(), true);
            m_filtered = false;
            break;
        }
        case 3:
        case 4: {
            const auto refusal = ERefusal(Rand(int64_t(ERefusal::Count)));
            step = std::string("refused: ") + NameOf(refusal);
            const int32_t status = Refuse(m_doc, m_pane.view, refusal, int(Rand(4)));
            if (status >= 0)
                bad << "not refused: " << status << "\n";
            refused = true;
            break;
        }
        case 5: {
            // A selection over shown lines.
            const std::vector<int64_t> shown = ShownLines();
            if (shown.empty()) {
                step = "nothing shown to select";
                break;
            }
            const int64_t a = shown[size_t(Rand(int64_t(shown.size())))], b = shown[size_t(Rand(int64_t(shown.size())))];
            const CPointU from{Rand(int64_t(m_lines[size_t(a)].size()) + 1), a};
            const CPointU to{Rand(int64_t(m_lines[size_t(b)].size()) + 1), b};
            step = "select " + PosText(from) + "-" + PosText(to);
            m_pane.view.ClickAt(from, false, false);
            m_pane.view.ClickAt(to, false, true);
            break;
        }
        case 6:
        case 7: {
            // Typing: on a shown line, or refused where the filter hides every line.
            const std::vector<int64_t> shown = ShownLines();
            if (shown.empty() || (m_filtered && m_doc.GetViewLineCount() <= 0)) {
                step = "type where every line is hidden (refused)";
                m_pane.view.Type(u'q');
                m_doc.GetMacroRecorder()->FinishInsert(true);
                m_doc.FinishTypedText(true);
                refused = true;
                break;
            }
            const int64_t y = shown[size_t(Rand(int64_t(shown.size())))];
            const CPointU at{Rand(int64_t(m_lines[size_t(y)].size()) + 1), y};
            step = "type at " + PosText(at);
            m_pane.view.ClickAt(at, false, false);
            m_pane.view.Type(u'q');
            m_doc.GetMacroRecorder()->FinishInsert(true);
            m_doc.FinishTypedText(true);
            m_steps.Edit(m_lines);
            m_lines[size_t(y)].insert(size_t(at.x), 1, u'q');
            break;
        }
        case 8:
            if (m_steps.undo.empty()) {
                step = "nothing to undo";
                break;
            }
            step = "undo";
            m_pane.view.UndoRedo(false);
            m_steps.Undo(m_lines);
            break;
        default:
            if (m_steps.redo.empty()) {
                step = "nothing to redo";
                break;
            }
            step = "redo";
            m_pane.view.UndoRedo(true);
            m_steps.Redo(m_lines);
            break;
        }
        const CSeen after = Seen();
        if (refused && !(after == before))
            bad << "a refusal changed what the user sees:\n  before " << Describe(before) << "\n  after  "
                << Describe(after) << "\n";
        if (after.text != m_lines)
            bad << "text differs\n";
        std::string want;
        for (const bool s : m_shown)
            want += s ? '1' : '0';
        if (after.shown != want)
            bad << "shown " << after.shown << " against " << want << "\n";
        if (after.viewLines != int64_t(std::count(want.begin(), want.end(), '1')))
            bad << "view lines " << after.viewLines << " against the shown lines " << want << "\n";
        if (after.filtered != m_filtered)
            bad << "filter in force " << after.filtered << " against " << m_filtered << "\n";
        if (m_doc.IsUndoEmpty() != m_steps.undo.empty())
            bad << "undo offered " << !m_doc.IsUndoEmpty() << " against " << !m_steps.undo.empty() << "\n";
        if (m_doc.IsRedoEmpty() != m_steps.redo.empty())
            bad << "redo offered " << !m_doc.IsRedoEmpty() << " against " << !m_steps.redo.empty() << "\n";
        if (!m_steps.undo.empty() && !after.modified)
            bad << "not modified after an edit\n";
        why = bad.str();
        return why.empty();
    }

    std::mt19937 m_rng;
    CRefusalDoc m_doc;
    CTestPaneView m_pane{m_doc};
    std::vector<std::u16string> m_lines;
    std::vector<bool> m_shown;
    CRefTextSteps m_steps;
    bool m_filtered = false;
};

TEST(FilterRefusal, ASeededWalkOfFiltersEditsAndRefusalsMatchesAReferenceAfterEveryStep)
{
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        CRefusalModel model(seed);
        std::string report;
        ASSERT_TRUE(model.Run(40, report)) << "seed " << seed << ": " << report;
    }
}

TEST(FilterRefusal, EachRefusalOverAFilteredDocumentWithASelectionChangesNothing)
{
    for (int kind = 0; kind < int(ERefusal::Count); ++kind) {
        const auto refusal = ERefusal(kind);
        for (const bool everyLineHidden : {false, true}) {
            SCOPED_TRACE(std::string(NameOf(refusal)) + (everyLineHidden ? ", every line hidden" : ""));
            CRefusalDoc doc;
            doc.Load({u"apple", u"pear", u"apple pie", u"plum", u"peach"});
            CTestPaneView pane(doc);
            long count = -1;
            ASSERT_EQ(pane.view.Filter(everyLineHidden ? u"zzz" : u"apple", 0, 0, 0, &count), everyLineHidden ? 1 : 0);
            ASSERT_EQ(Shown(doc), everyLineHidden ? "00000" : "10100");
            if (!everyLineHidden) {
                pane.view.ClickAt(CPointU{1, 0}, false, false);
                pane.view.ClickAt(CPointU{3, 2}, false, true);
                ASSERT_TRUE(pane.data().m_bSel);
            }
            const std::vector<CFilterDlgItem> conditions = doc.m_Filter.m_aFilter;
            const size_t compiled = doc.m_Filter.m_aFilterItem.size();
            const std::u16string compiledText = compiled ? doc.m_Filter.m_aFilterItem[0].m_pszFind : u"";
            const CPointU caret = pane.Caret(), selStart = pane.data().m_ptSelStart, selEnd = pane.data().m_ptSelEnd;
            const int64_t viewLines = doc.m_nViewLines.load();
            for (int variant = 0; variant < 4; ++variant) {
                SCOPED_TRACE("variant " + std::to_string(variant));
                EXPECT_LT(Refuse(doc, pane.view, refusal, variant), 0);
                EXPECT_EQ(Shown(doc), everyLineHidden ? "00000" : "10100");
                EXPECT_EQ(doc.m_nViewLines.load(), viewLines);
                EXPECT_TRUE(doc.IsFilterApplied());
                EXPECT_EQ(doc.m_Filter.m_aFilter, conditions);
                ASSERT_EQ(doc.m_Filter.m_aFilterItem.size(), compiled) << "the highlight of the lines that pass";
                if (compiled) {
                    EXPECT_EQ(std::u16string(doc.m_Filter.m_aFilterItem[0].m_pszFind), compiledText);
                }
                EXPECT_EQ(pane.Caret().x, caret.x);
                EXPECT_EQ(pane.Caret().y, caret.y);
                EXPECT_EQ(pane.data().m_bSel != 0, !everyLineHidden);
                EXPECT_EQ(pane.data().m_ptSelStart.y, selStart.y);
                EXPECT_EQ(pane.data().m_ptSelEnd.x, selEnd.x);
                EXPECT_FALSE(doc.m_bModified);
                EXPECT_TRUE(doc.IsUndoEmpty());
            }
        }
    }
}

}  // namespace
