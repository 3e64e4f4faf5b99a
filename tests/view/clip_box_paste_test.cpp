// Box text and lines at several carets pasted through the pane object: the rows that find
// no line or caret of their own go in at column 0 of the line below the last one that took a
// row, padded to the target column (a last row without a break joins that line's text; the
// line's bookmark stays with its text), past the document's last line on new lines; a line
// there below the narrowed range or hidden by the filter refuses the paste whole, told in
// words, changing nothing. Rows below take the document's line ends unless the
// configuration keeps the text's own. Undo gives back the text with the caret, selection
// and bookmarks as they were, Redo the pasted text.

#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CLineSeen {
    std::u16string text;
    uint8_t end;  // LineEndCrLf, LineEndCr, LineEndLf; LineEndNone for the last line
    bool mark = false;  // bookmarked
    bool operator==(const CLineSeen&) const = default;
};

constexpr uint8_t Lf = LineEndLf, CrLf = LineEndCrLf, None = LineEndNone;

enum class EShape { Caret, Carets, NarrowedCarets, Box, Narrowed, HiddenAtTheEnd };

struct CPasteCase {
    const char* name;
    std::vector<std::u16string> lines;  // LF between them
    EShape shape;
    std::vector<CPointU> at;  // the caret; the carets; the box's two ends
    std::u16string text;
    uint32_t kind;
    bool keepEnds;  // the configuration keeps the pasted line ends
    std::vector<CLineSeen> after;  // empty: refused with status, nothing changed
    std::vector<int64_t> marks = {};  // the lines bookmarked before the paste
    uint32_t status = 0;
};

std::vector<CLineSeen> Seen(CPaneDoc& doc)
{
    std::vector<CLineSeen> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const bool last = y + 1 == doc.GetLineCount();
        const CStrLine* rec = doc.RecordAt(y);
        out.push_back({doc.GetLineText(y), last ? uint8_t(None) : rec->GetLineEnd(),
                       (rec->m_byFlags & LINE_BOOKMARK) != 0});
    }
    return out;
}

std::string Describe(const std::vector<CLineSeen>& lines)
{
    static const char* const Ends[4] = {"\\r\\n", "\\r", "\\n", ""};
    std::string s;
    for (const CLineSeen& line : lines)
        s += "|" + std::string(line.text.begin(), line.text.end()) + Ends[line.end & 3] + (line.mark ? "*" : "");
    return s + "|";
}

std::string SelSeen(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::string s = "caret " + PosText(d.m_ptLogicalCaret);
    if (d.m_bSel)
        s += " sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + (d.m_bBox ? " box" : "");
    if (d.m_pSelArray)
        for (const CSel& e : *d.m_pSelArray)
            s += " " + PosText({e.m_nStartPos, e.m_nStartLine}) + "-" + PosText({e.m_nEndPos, e.m_nEndLine});
    return s;
}

// What Undo and Redo offer.
std::string Steps(CPaneDoc& doc)
{
    return "undo " + std::to_string(doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1)) + " redo " +
           std::to_string(doc.IsRedoEmpty() ? 0 : doc.GetUndoGroupCount(true, -1));
}

void Place(CPaneDoc& doc, CTestPaneView& pane, const CPasteCase& c)
{
    CViewData& d = pane.data();
    switch (c.shape) {
    case EShape::Caret:
        pane.view.SetLogicalCaretData(c.at[0], false);
        break;
    case EShape::Narrowed:
        doc.m_nRestrictTop = 0;
        doc.m_nRestrictBottom = 2;
        pane.view.SetLogicalCaretData(c.at[0], false);
        break;
    case EShape::HiddenAtTheEnd:
        ov::test::HideLines(doc, doc.GetLineCount(), [&](int64_t y) { return y >= 2; });
        pane.view.SetLogicalCaretData(c.at[0], false);
        break;
    case EShape::NarrowedCarets:
        doc.m_nRestrictTop = 0;
        doc.m_nRestrictBottom = 2;
        [[fallthrough]];
    case EShape::Carets: {
        // Kept bottom first, as the pane keeps them.
        auto* sels = new std::vector<CSel>;
        for (auto it = c.at.rbegin(); it != c.at.rend(); ++it)
            sels->push_back(MakeSel(*it, *it, *it));
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        // The primary selection runs from the top caret's start to the caret, as the pane keeps it.
        d.m_ptSelStart = c.at.front();
        d.m_ptSelEnd = c.at.back();
        pane.view.SetLogicalCaretData(c.at.back(), false);
        break;
    }
    case EShape::Box:
        d.m_ptSelStart = c.at[0];
        d.m_ptSelEnd = c.at[1];
        d.m_bSel = 1;
        d.m_bBox = 1;
        pane.view.SetLogicalCaretData(c.at[1], false);
        break;
    }
}

TEST(ClipBoxPaste, RowsLeftOverGoBelowTheLastRowAndUndoGivesBackCaretSelectionAndBookmarks)
{
    const std::vector<std::u16string> four{u"aaa", u"bbb", u"ccc", u"ddd"};
    const CPasteCase cases[] = {
        {"rows past the carets go in at column 0 of the line below the last caret",
         four, EShape::Carets, {{1, 0}, {1, 1}}, u"X\r\nY\r\nZ\r\nW", 1, false,
         {{u"aXaa", Lf}, {u"bYbb", Lf, true}, {u" Z", Lf}, {u" Wccc", Lf, true}, {u"ddd", None}}, {1, 2}},
        {"with the pasted line ends kept, the rows below keep them too",
         four, EShape::Carets, {{1, 0}, {1, 1}}, u"X\r\nY\r\nZ\r\nW\r\n", 1, true,
         {{u"aXaa", Lf}, {u"bYbb", Lf}, {u" Z", CrLf}, {u" W", CrLf}, {u"ccc", Lf}, {u"ddd", None}}},
        {"box rows past a narrowed range are refused whole",
         four, EShape::Narrowed, {{1, 0}}, u"X\r\nY\r\nZ\r\n", 3, false, {}, {1}, 0xA00000B5u},
        {"rows past the carets below a narrowed range are refused whole",
         four, EShape::NarrowedCarets, {{1, 0}, {1, 1}}, u"X\nY\nZ", 1, false, {}, {}, 0xA00000B5u},
        {"box rows onto lines a filter hides are refused whole",
         four, EShape::HiddenAtTheEnd, {{1, 0}}, u"X\nY\nZ", 3, false, {}, {}, 0xA00000B6u},
        {"box rows past a box selection go in below it",
         {u"aaaa", u"bbbb", u"cccc", u"dddd"}, EShape::Box, {{1, 0}, {2, 1}}, u"X\r\nY\r\nZ\r\n", 3, false,
         {{u"aXaa", Lf}, {u"bYbb", Lf}, {u" Z", Lf}, {u"cccc", Lf, true}, {u"dddd", None}}, {2}},
        {"box rows pad short lines and add lines after the last",
         {u"aaaaaa", u"b", u"c"}, EShape::Caret, {{4, 0}}, u"X\r\nY\r\nZ\r\nW", 3, false,
         {{u"aaaaXaa", Lf}, {u"b   Y", Lf}, {u"c   Z", Lf}, {u"    W", None}}},
        {"box rows after the last line take its line end when the text's own are kept",
         {u"aaaaaa", u"b"}, EShape::Caret, {{4, 0}}, u"X\r\nY\r\nZ\r\n", 3, true,
         {{u"aaaaXaa", Lf}, {u"b   Y", Lf}, {u"    Z", CrLf}, {u"", None}}},
        {"the empty last line takes a row",
         {u"aa", u"bb", u""}, EShape::Caret, {{1, 0}}, u"X\nY\nZ", 3, false,
         {{u"aXa", Lf}, {u"bYb", Lf}, {u" Z", None}}},
        {"fewer rows than carets leave the last carets' lines as they were",
         four, EShape::Carets, {{1, 0}, {1, 1}, {1, 2}}, u"X\nY", 1, false,
         {{u"aXaa", Lf}, {u"bYbb", Lf}, {u"ccc", Lf}, {u"ddd", None}}},
    };
    for (const CPasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = true;
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_bNoChangeCrLf = c.keepEnds;
        doc.Load(c.lines);
        for (const int64_t y : c.marks)
            doc.BookmarkToggle(y, 1);
        CTestPaneView pane(doc);
        Place(doc, pane, c);
        const std::vector<CLineSeen> before = Seen(doc);
        const std::string selBefore = SelSeen(pane);
        const std::string stepsBefore = Steps(doc);
        pane.view.Paste(c.text, c.kind, false, false, nullptr);
        const std::vector<CLineSeen> pasted = Seen(doc);
        const std::string selPasted = SelSeen(pane);
        if (c.status != 0) {
            EXPECT_EQ(Describe(pasted), Describe(before)) << "refused whole";
            EXPECT_EQ(SelSeen(pane), selBefore);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(Steps(doc), stepsBefore) << "no step";
            std::vector<std::string> told;
            for (const std::string& call : pane.window.m_calls)
                if (call.rfind("ReportError", 0) == 0)
                    told.push_back(call);
            ASSERT_EQ(told.size(), 1u) << "told once";
            EXPECT_EQ(told[0], "ReportError " + std::to_string(c.status));
            continue;
        }
        EXPECT_EQ(Describe(pasted), Describe(c.after));
        for (const std::string& call : pane.window.m_calls) {
            EXPECT_EQ(call.rfind("ReportError", 0), std::string::npos) << call;
        }
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Describe(Seen(doc)), Describe(before));
        EXPECT_EQ(SelSeen(pane), selBefore) << "Undo gives back the caret and the selection";
        EXPECT_FALSE(doc.m_bModified);
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Describe(Seen(doc)), Describe(pasted));
        EXPECT_EQ(SelSeen(pane), selPasted) << "Redo gives back what the paste left";
    }
}

}  // namespace

namespace {

// Text dropped by drag and drop (copied, the source kept; the pane drops boxes and lines as
// text): its line breaks take the document's kind unless the configuration keeps the text's
// own. Undo gives back the text.
TEST(ClipDrop, ADroppedTextTakesTheLineEndSetting)
{
    struct CDropCase {
        const char* name;
        bool keepEnds;
        std::vector<CLineSeen> after;
    };
    const CDropCase cases[] = {
        {"converted to the document's line ends", false, {{u"aaaa", Lf}, {u"bX", Lf}, {u"Y", Lf}, {u"bbb", None}}},
        {"the text's own line ends kept", true, {{u"aaaa", Lf}, {u"bX", CrLf}, {u"Y", CrLf}, {u"bbb", None}}},
    };
    for (const CDropCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_bNoChangeCrLf = c.keepEnds;
        doc.Load({u"aaaa", u"bbbb"});
        CTestPaneView pane(doc);
        const std::vector<CLineSeen> before = Seen(doc);
        CPointU pos{1, 1};
        ov::HRESULT status = 1;
        doc.GetEditState().m_bNewUndoGroup = true;
        doc.ReplaceLargeString(pos, u"X\r\nY\r\n", {0, 0}, {0, 0}, false, true, 1, nullptr, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Describe(Seen(doc)), Describe(c.after));
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Describe(Seen(doc)), Describe(before));
    }
}

}  // namespace
