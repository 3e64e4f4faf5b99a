// Hostile arguments of the script objects the text tools call (the selection, the document and
// the editor) on a real document and window under Xvfb: lines, columns, counts, flags, context
// lines and paths far outside the document. A member that raises an error says it in words and
// leaves everything the user sees as it was; one that answers gives what a plain reference of
// the line gives.

#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/macros/objects/js_objects.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// What a user sees of the document and the editor.
struct CSeen {
    std::string text, caret, selection, shown;
    bool edited = false;
    size_t undo = 0, redo = 0;
    std::vector<uint64_t> documents;
    bool operator==(const CSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CSeen& s)
{
    return out << testing::PrintToString(s.text) << " caret " << s.caret << " sel " << s.selection << " shown "
               << s.shown << " edited " << s.edited << " undo " << s.undo << " redo " << s.redo << " documents "
               << s.documents.size();
}

std::string At(const CPointU& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

class MacroObjectsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("MacroObjects", "macro-objects");
        m_id = Open("lines.txt", std::string(Lines));
        OVSetCaretLogical(Pane(), 1, 0, false);
        OVSetCaretLogical(Pane(), 4, 1, true);
        OVMacroHost::TakeErrorOutsideScript();
    }
    OvEditorView* Pane() const { return OVDocumentPanes(m_id).front(); }
    std::shared_ptr<COVDocument> Document() const { return OVDocumentOf(m_id); }
    CSeen Seen() const
    {
        CSeen s;
        const CBasicDoc& doc = *Document()->CoreDocument();
        s.text = Text(m_id);
        const CViewData& data = OVCoreViewOf(Pane())->m_ViewData;
        s.caret = At(data.m_ptLogicalCaret);
        if (data.m_bSel)
            s.selection = At(data.m_ptSelStart) + " " + At(data.m_ptSelEnd);
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            s.shown += doc.IsHiddenLine(y) ? '0' : '1';
        s.edited = Document()->IsEdited();
        s.undo = size_t(doc.GetUndoGroupCount(false, INT64_MAX));
        s.redo = size_t(doc.GetUndoGroupCount(true, INT64_MAX));
        for (const COVQuitDocument& open : OVOpenDocuments())
            s.documents.push_back(open.id);
        return s;
    }

    static constexpr std::string_view Lines = "alpha beta\r\ngamma e\r\nend";
    uint64_t m_id = 0;
};

const int64_t Extremes[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, 2, 3, 4, 5, 11, 12, INT32_MAX, INT64_MAX - 1,
                            INT64_MAX};

// The lines and their parts for every pair of extremes: a line outside the document raises
// "no such line" in words and answers empty; inside, the part is the reference's.
TEST_F(MacroObjectsWindowTest, LinesAndPartsOfExtremeArgumentsAnswerTheReferenceOrRefuseInWords)
{
    const std::vector<std::u16string> lines = {u"alpha beta", u"gamma e", u"end"};
    const std::vector<std::u16string> ends = {u"\r\n", u"\r\n", u""};
    OVMacroHost host;
    OVJSDocument document(host, Document());
    EXPECT_EQ(document.Lines(INT_MIN), 3);
    const CSeen before = Seen();
    for (const int64_t y : Extremes) {
        for (const int flags : {INT_MIN, -1, 0, 2, INT_MAX}) {
            SCOPED_TRACE(std::to_string(y) + " flags " + std::to_string(flags));
            const std::u16string line = document.Line(y, flags);
            const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
            if (y < 1 || y > 3) {
                ASSERT_TRUE(error);
                EXPECT_TRUE(SaidInWords(U16ToUtf8(*error))) << U16ToUtf8(*error);
                EXPECT_EQ(line, u"");
                continue;
            }
            ASSERT_FALSE(error) << U16ToUtf8(*error);
            EXPECT_EQ(line, lines[size_t(y - 1)] + ((flags & 2) ? ends[size_t(y - 1)] : u""));
        }
        for (const int64_t from : Extremes) {
            for (const int64_t count : Extremes) {
                SCOPED_TRACE(std::to_string(y) + " from " + std::to_string(from) + " count " + std::to_string(count));
                const std::u16string part = document.LinePart(y, from, count, 0);
                const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
                if (y < 1 || y > 3) {
                    ASSERT_TRUE(error);
                    EXPECT_TRUE(SaidInWords(U16ToUtf8(*error)));
                    continue;
                }
                ASSERT_FALSE(error) << U16ToUtf8(*error);
                const std::u16string& whole = lines[size_t(y - 1)];
                const size_t start = size_t(std::clamp<int64_t>(from, 0, int64_t(whole.size())));
                EXPECT_EQ(part, whole.substr(start, size_t(std::max<int64_t>(count, 0))));
            }
        }
    }
    EXPECT_EQ(Seen(), before);
}

// The selection's points for any kind and selection number: the main selection's.
TEST_F(MacroObjectsWindowTest, SelectionPointsOfAnyKindAndNumberAreTheMainSelections)
{
    OVMacroHost host;
    OVJSSelection selection(host, Document());
    const CSeen before = Seen();
    for (const int kind : {INT_MIN, -1, 0, 1, 2, 3, INT_MAX}) {
        for (const int number : {INT_MIN, -1, 0, 1, INT_MAX}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(number));
            EXPECT_EQ(selection.TopPointX(kind, number), 2);
            EXPECT_EQ(selection.TopPointY(kind, number), 1);
            EXPECT_EQ(selection.BottomPointY(kind, number), 2);
        }
    }
    EXPECT_FALSE(OVMacroHost::TakeErrorOutsideScript());
    EXPECT_EQ(Seen(), before);
}

// Texts holding U+0000, which the engine would read only up to it: the find, the replace and
// the filter refuse them in words before the selection, a line or the filter changes.
TEST_F(MacroObjectsWindowTest, TextsHoldingANulAreRefusedInWordsBeforeAnythingChanges)
{
    OVMacroHost host;
    OVJSSelection selection(host, Document());
    OVJSDocument document(host, Document());
    const std::u16string nul = std::u16string(u"gamma\0zz", 8);
    struct CRow {
        const char* name;
        std::function<int64_t()> call;
    };
    const CRow rows[] = {
        {"the next match", [&] { return selection.FindCore(nul, 0, 0); }},
        {"a count", [&] { return selection.FindCore(nul, uint32_t(ovFindCount), 0); }},
        {"select all", [&] { return selection.FindCore(nul, uint32_t(ovFindSelectAll), 0); }},
        {"extract", [&] { return selection.FindCore(nul, uint32_t(ovFindExtract), 0); }},
        {"replace one", [&] { return selection.ReplaceCore(nul, u"x", 0, 0); }},
        {"replace all", [&] { return selection.ReplaceCore(nul, u"x", 0x10, 0); }},
        {"replace all by a NUL", [&] { return selection.ReplaceCore(u"e", std::u16string(1, u'\0'), 0x10, 0); }},
        {"filter", [&] { return document.Filter(nul, 0, 0, 0, 0, 0, 0, 0); }},
        {"filter a column", [&] { return document.Filter(nul, 1, 0, 0, 0, 0, 0, 0); }},
        {"filter whole lines", [&] { return document.Filter(nul, 0, uint32_t(ovFindWholeString), 0, 0, 0, 0, 0); }},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CSeen before = Seen();
        EXPECT_EQ(row.call(), 0);
        const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
        EXPECT_TRUE(error);
        EXPECT_TRUE(SaidInWords(U16ToUtf8(error.value_or(u"")))) << U16ToUtf8(error.value_or(u""));
        EXPECT_EQ(Seen(), before);
        // What a row that was not refused changed does not reach the next row.
        document.Filter(u"", 0, 0, 0, 0, 0, 0, 0);
        OVSetCaretLogical(Pane(), 1, 0, false);
        OVSetCaretLogical(Pane(), 4, 1, true);
        OVMacroHost::TakeErrorOutsideScript();
    }
}

// The filter with columns, flags, ranges and context lines at their extremes: it answers
// without a fault, a failure in words, and the empty text shows every line again.
TEST_F(MacroObjectsWindowTest, FiltersOfExtremeColumnsFlagsAndContextAnswerOrRefuseInWords)
{
    // A column filter of a document without columns says why in a message box: answered here.
    std::vector<std::string> alerts;
    OVSetAlertRunner([&](const COVAlert& alert) {
        alerts.push_back(alert.message + " " + alert.detail);
        return 1;
    });
    OVMacroHost host;
    OVJSDocument document(host, Document());
    std::mt19937 random(37);
    const std::string text0 = Text(m_id);
    const int columns[] = {INT_MIN, -1, 0, 1, 2, 3, INT_MAX};
    const int32_t context[] = {INT32_MIN, -1, 0, 1, 2, INT32_MAX};
    const uint32_t flags[] = {0, uint32_t(ovFindWholeString), uint32_t(ovFindNegative), uint32_t(ovFindReplaceRegExp),
                              0xFFFFFFFFu};
    const uint32_t exFlags[] = {0, 0x1000, 0x10000, 0xFFFFFFFFu};
    const std::u16string texts[] = {u"e", u"alpha", u"(", u"1-", u"zz"};
    for (int step = 0; step < 300; ++step) {
        const std::u16string& text = texts[random() % std::size(texts)];
        const int column = columns[random() % std::size(columns)];
        const uint32_t f = flags[random() % std::size(flags)], ex = exFlags[random() % std::size(exFlags)];
        const int64_t begin = Extremes[random() % std::size(Extremes)], end = Extremes[random() % std::size(Extremes)];
        const int32_t above = context[random() % std::size(context)], below = context[random() % std::size(context)];
        SCOPED_TRACE(U16ToUtf8(text) + " column " + std::to_string(column) + " flags " + std::to_string(f) + " " +
                     std::to_string(ex) + " context " + std::to_string(above) + " " + std::to_string(below));
        const int64_t passed = document.Filter(text, column, f, begin, end, ex, above, below);
        if (const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript()) {
            EXPECT_TRUE(SaidInWords(U16ToUtf8(*error))) << U16ToUtf8(*error);
            EXPECT_EQ(passed, 0);
        } else {
            EXPECT_GE(passed, 0);
            EXPECT_LE(passed, 3);
        }
        EXPECT_EQ(Text(m_id), text0);
        document.Filter(u"", 0, 0, 0, 0, 0, 0, 0);
        EXPECT_FALSE(OVMacroHost::TakeErrorOutsideScript());
        EXPECT_EQ(Shown(m_id), "111");
        for (const std::string& alert : alerts)
            EXPECT_TRUE(SaidInWords(alert)) << alert;
        alerts.clear();
        if (HasFailure())
            break;
    }
    OVSetAlertRunner(nullptr);
}

// Paths an open cannot take as they are: a NUL (which would cut the path short and open
// another file), none, a lone surrogate, one too long for the file system.
TEST_F(MacroObjectsWindowTest, OpenFileRefusesPathsItCannotTakeInWordsAndOpensNothing)
{
    std::ofstream(m_folder / "other.txt") << "another file\n";
    const std::u16string folder = Utf8ToU16(m_folder.string());
    ASSERT_FALSE(folder.empty());
    const std::u16string paths[] = {
        folder + std::u16string(u"/other.txt\0.js", 14),
        std::u16string(u"\0", 1) + folder + u"/other.txt",
        u"",
        folder + u"/\xD800.txt",
        // Lone low surrogates outside U+DC80 to U+DCFF (the range of a byte kept from a name
        // that is not UTF-8) name no file.
        folder + u"/\xDC41.txt",
        folder + u"/\xDC7F.txt",
        folder + u"/\xDD00.txt",
        folder + u"/" + std::u16string(size_t(1) << 20, u'a'),
        folder + u"/" + std::u16string(size_t(64) << 20, u'a'),
        folder,
    };
    OVMacroHost host;
    OVJSEditor editor(host);
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(testing::PrintToString(U16ToUtf8(path.substr(0, 80))));
        const CSeen before = Seen();
        for (const uint32_t encoding : {0u, 0xFFFFFFFFu}) {
            EXPECT_EQ(editor.OpenFile(path, encoding, 0xFFFFFFFFu), nullptr);
            const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
            EXPECT_TRUE(error);
            EXPECT_TRUE(SaidInWords(U16ToUtf8(error.value_or(u"")))) << U16ToUtf8(error.value_or(u""));
        }
        EXPECT_EQ(Seen(), before);
    }
}

// A path keeping bytes that are not UTF-8 as the path conversion does (the lone surrogates
// U+DC80 to U+DCFF, both ends of the range) opens the file of those bytes, in words a reply
// would show.
TEST_F(MacroObjectsWindowTest, OpenFileOpensAFileNamedInBytesThatAreNotUtf8ByItsKeptBytes)
{
    std::ofstream(m_folder / "\x80" "caf\xE9\xFF.txt") << "raw name\n";
    const std::u16string path = Utf8ToU16(m_folder.string()) + u"/\xDC80" u"caf\xDCE9\xDCFF.txt";
    OVMacroHost host;
    OVJSEditor editor(host);
    const std::shared_ptr<COVDocument> document = editor.OpenFile(path, 0, 0xFFFFFFFFu);
    const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
    ASSERT_TRUE(document) << U16ToUtf8(error.value_or(u""));
    EXPECT_FALSE(error);
    EXPECT_EQ(document->Path(), (m_folder / "\x80" "caf\xE9\xFF.txt").string());
    EXPECT_EQ(U16ToUtf8(document->CoreDocument()->GetText()), "raw name\n");
    OVCloseDocument(document->Id());
}

// A quiet host (an agent's or a script's call) has the filter of columns and whole lines
// judged by the filter's own compile step: what it refuses is refused in words with no
// message box, the filter shown, the caret and the selection kept; what it takes runs.
TEST_F(MacroObjectsWindowTest, AQuietFilterOfColumnsAndWholeLinesIsJudgedByTheFiltersOwnCompileStep)
{
    std::vector<std::string> alerts;
    OVSetAlertRunner([&](const COVAlert& alert) {
        alerts.push_back(alert.message + " " + alert.detail);
        return 1;
    });
    OVMacroHost host;
    host.SetQuiet(true);
    OVJSDocument document(host, Document());
    const uint32_t whole = uint32_t(ovFindWholeString);
    const uint32_t numberRange = uint32_t(ovExFindNumberRange >> 32);
    struct CRow {
        const char* name;
        std::u16string text;
        int column;
        uint32_t flags, exFlags;
        bool refused;
    };
    const CRow rows[] = {
        {"a column without a separated-values mode", u"gamma", 1, 0, 0, true},
        {"whole lines by an expression that does not compile", u"[a-", 0, whole | uint32_t(ovFindReplaceRegExp), 0,
         true},
        {"whole lines by a range that does not parse", u"abc", 0, whole, numberRange, true},
        {"whole lines by an escaped text", u"gamma\\u0020e", 0, whole | uint32_t(ovFindReplaceEscSeq), 0, false},
        {"whole lines by an escape of U+0000", u"\\0", 0, whole | uint32_t(ovFindReplaceEscSeq), 0, false},
        {"whole lines by a range that parses", u"[1,5]", 0, whole, numberRange, false},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(document.Filter(u"gamma", 0, 0, 0, 0, 0, 0, 0), 1);
        OVSetCaretLogical(Pane(), 1, 1, false);
        OVSetCaretLogical(Pane(), 4, 1, true);
        ASSERT_FALSE(OVMacroHost::TakeErrorOutsideScript());
        const CSeen before = Seen();
        ASSERT_EQ(before.shown, "010");
        const int64_t passed = document.Filter(row.text, row.column, row.flags, 0, 0, row.exFlags, 0, 0);
        const std::optional<std::u16string> error = OVMacroHost::TakeErrorOutsideScript();
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        alerts.clear();
        if (row.refused) {
            EXPECT_EQ(passed, 0);
            ASSERT_TRUE(error);
            EXPECT_TRUE(SaidInWords(U16ToUtf8(*error))) << U16ToUtf8(*error);
            EXPECT_EQ(Seen(), before);
        } else {
            EXPECT_FALSE(error) << U16ToUtf8(error.value_or(u""));
            EXPECT_GE(passed, 0);
        }
        document.Filter(u"", 0, 0, 0, 0, 0, 0, 0);
        OVMacroHost::TakeErrorOutsideScript();
    }
    OVSetAlertRunner(nullptr);
}

}  // namespace
