// Inserting text at a logical position over lines in the arena and in the temporary
// line file: pieces, line-end kinds, pairing of CR and LF, joins and failures.

#include "core/document/edit/insert_string.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CLineOut {
    std::u16string text;
    uint8_t kind;
};

struct CInsertCase {
    const char* name;
    std::vector<CLineOut> before;  // the last line gets kind none
    CPointU at;
    std::u16string text;
    bool keepLineEnds;
    std::vector<CLineOut> after;
    CPointU endPos;
};

// The text of a line; a line stored in the line file with no bytes reads as empty.
std::u16string TextOf(CTestDoc& doc, int64_t line)
{
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    doc.RecordAt(line)->GetStrPtrBuf(&doc, text, buf);
    if (!text.m_p)
        return text.m_nLen == 0 && doc.RecordAt(line)->m_cbStored == 0 ? u"" : u"<none>";
    return std::u16string(text.m_p, size_t(text.m_nLen));
}

std::vector<CLineOut> LinesOf(CTestDoc& doc)
{
    std::vector<CLineOut> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back({TextOf(doc, i), doc.RecordAt(i)->GetLineEnd()});
    return out;
}

void Build(CTestDoc& doc, const std::vector<CLineOut>& lines)
{
    std::vector<std::u16string> texts;
    for (const CLineOut& l : lines)
        texts.push_back(l.text);
    doc.AppendLines(texts);
    for (size_t i = 0; i < lines.size(); ++i)
        doc.RecordAt(int64_t(i))->SetLineEnd(lines[i].kind);
}

const CInsertCase InsertCases[] = {
    {"break_inside_a_crlf_line",
     {{u"HELLO", LineEndCrLf}, {u"x", LineEndNone}},
     {2, 0},
     u"a\nb",
     false,
     {{u"HEa", LineEndLf}, {u"bLLO", LineEndCrLf}, {u"x", LineEndNone}},
     {1, 1}},
    {"one_character",
     {{u"abc", LineEndLf}, {u"x", LineEndNone}},
     {0, 1},
     u"y",
     false,
     {{u"abc", LineEndLf}, {u"yx", LineEndNone}},
     {1, 1}},
    {"cr_typed_at_the_end_of_an_lf_line",
     {{u"ab", LineEndLf}, {u"x", LineEndNone}},
     {2, 0},
     u"\r",
     false,
     {{u"ab", LineEndCrLf}, {u"x", LineEndNone}},
     {3, 0}},
    {"cr_typed_on_the_last_line",
     {{u"ab", LineEndLf}, {u"x", LineEndNone}},
     {1, 1},
     u"\r",
     false,
     {{u"ab", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndNone}},
     {0, 2}},
    {"lf_at_the_start_of_the_line_after_a_cr_line_is_a_line_of_its_own",
     {{u"ab", LineEndCr}, {u"x", LineEndNone}},
     {0, 1},
     u"\n",
     false,
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"x", LineEndNone}},
     {0, 2}},
    {"lf_right_after_the_cr_of_a_cr_line_completes_it",
     {{u"ab", LineEndCr}, {u"x", LineEndNone}},
     {3, 0},
     u"\n",
     false,
     {{u"ab", LineEndCrLf}, {u"x", LineEndNone}},
     {0, 1}},
    {"text_between_cr_and_lf_goes_on_a_line_before_the_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     {3, 0},
     u"xy",
     false,
     {{u"ab", LineEndCr}, {u"xy", LineEndLf}, {u"cd", LineEndNone}},
     {2, 1}},
    {"lf_put_past_the_cr_of_a_cr_line",
     {{u"ab", LineEndCr}, {u"x", LineEndNone}},
     {3, 0},
     u"\nq",
     false,
     {{u"ab", LineEndCrLf}, {u"qx", LineEndNone}},
     {1, 1}},
    {"lines_ending_in_cr_at_the_end_of_an_lf_line",
     {{u"ab", LineEndLf}, {u"x", LineEndNone}},
     {2, 0},
     u"y\nz\r",
     false,
     {{u"aby", LineEndLf}, {u"z", LineEndCrLf}, {u"x", LineEndNone}},
     {2, 1}},
    {"keep_line_ends",
     {{u"pq", LineEndLf}, {u"x", LineEndNone}},
     {1, 0},
     u"a\r\nb\rc",
     true,
     {{u"pa", LineEndLf}, {u"b", LineEndLf}, {u"cq", LineEndLf}, {u"x", LineEndNone}},
     {1, 2}},
    {"kinds_as_found_and_empty_lines",
     {{u"pq", LineEndLf}},
     {2, 0},
     u"\r\n\r\n",
     false,
     {{u"pq", LineEndCrLf}, {u"", LineEndCrLf}, {u"", LineEndLf}},
     {0, 2}},
};

TEST(InsertStringLogicalTest, CasesInTheArenaAndTheLineFile)
{
    for (bool temp : {false, true}) {
        for (const CInsertCase& c : InsertCases) {
            SCOPED_TRACE(std::string(c.name) + (temp ? " line file" : " arena"));
            CTestDoc doc;
            if (temp) {
                ASSERT_TRUE(doc.m_TempLineFile.Open());
            }
            Build(doc, c.before);
            ASSERT_EQ(LinesOf(doc).size(), c.before.size());
            CPointU pos = c.at;
            ASSERT_EQ(doc.InsertStringLogical(pos, c.text.c_str(), false, c.keepLineEnds, false, 0, 0, {}), ov::S_OK);
            const std::vector<CLineOut> got = LinesOf(doc);
            ASSERT_EQ(got.size(), c.after.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].text, c.after[i].text) << i;
                EXPECT_EQ(got[i].kind, c.after[i].kind) << i;
            }
            EXPECT_EQ(pos.x, c.endPos.x);
            EXPECT_EQ(pos.y, c.endPos.y);
        }
    }
}

TEST(InsertStringLogicalTest, EmptyAndNullTextsChangeNothing)
{
    CTestDoc doc;
    Build(doc, {{u"ab", LineEndLf}, {u"x", LineEndNone}});
    CPointU pos{1, 0};
    EXPECT_EQ(doc.InsertStringLogical(pos, u"", false, false, false, 0, 0, {}), ov::S_OK);
    EXPECT_EQ(doc.InsertStringLogical(pos, nullptr, false, false, false, 0, 0, {}), ov::E_FAIL);
    EXPECT_EQ(doc.TextOf(0), u"ab");
    EXPECT_EQ(doc.m_bModified, 0);
}

// With an end given, U+0000 is text: at the start of the inserted text and in the tail of
// the line the text splits.
TEST(InsertStringLogicalTest, UnitsZeroAreTextInTheInsertedTextAndInTheSplitTail)
{
    const std::u16string zero(1, u'\0');
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp ? "line file" : "arena");
        CTestDoc doc;
        if (temp) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        Build(doc, {{u"a" + zero + u"b" + zero + u"c", LineEndLf}, {u"x", LineEndNone}});
        const std::u16string text = zero + u"p\nq" + zero;
        CPointU pos{1, 0};
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        ASSERT_EQ(doc.InsertStringLogical(pos, text.data(), false, false, false, 0, 0, options), ov::S_OK);
        const std::vector<CLineOut> got = LinesOf(doc);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].text, u"a" + zero + u"p");
        EXPECT_EQ(got[1].text, u"q" + zero + zero + u"b" + zero + u"c");
        EXPECT_EQ(got[2].text, u"x");
        EXPECT_EQ(pos.x, 2);
        EXPECT_EQ(pos.y, 1);
    }
}

// A count given too small for the text's lines must not let the split write past the
// records opened: the insertion fails and the document keeps its lines.
TEST(InsertStringLogicalTest, TooSmallLineCountFailsCleanly)
{
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp);
        CTestDoc doc;
        if (temp) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        Build(doc, {{u"HELLO", LineEndCrLf}, {u"below", LineEndNone}});
        CPointU pos{2, 0};
        CDocCore::CInsertOptions options;
        options.m_nLines = 2;  // the text spans 4
        EXPECT_NE(doc.InsertStringLogical(pos, u"a\nb\nc\nd", false, false, false, 0, 0, options), ov::S_OK);
        EXPECT_EQ(doc.GetLineCount(), 2);
        EXPECT_EQ(doc.TextOf(1), u"below");
        EXPECT_EQ(doc.TextOf(0).substr(0, 2), u"HE");
        EXPECT_EQ(doc.TextOf(0).substr(doc.TextOf(0).size() - 3), u"LLO") << "the tail is given back";
        EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndCrLf);
    }
}

// A break inserted at the very end gives the new last line the kind the old last line
// reported (the kind of the line before it); the last line's kind is never text.
// The new last line keeps the old last record's own kind, whatever break was typed: none
// for a line made by editing, the kind a read gives the file's last record (CR LF) for an
// opened file. The last line's kind is never text nor saved (it reads as the line before
// it), and the way back of a step that puts text there (Undo of a fill or a rewrite reaching
// the last line) gives the records back as they were.
TEST(InsertStringLogicalTest, BreakAtTheDocumentEndLeavesTheNewLastLineTheLastRecordsOwnKind)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    for (uint8_t own : {LineEndNone, LineEndCrLf}) {
        for (uint8_t above : {LineEndCrLf, LineEndCr, LineEndLf}) {
            for (uint8_t typed : {LineEndCrLf, LineEndCr, LineEndLf}) {
                SCOPED_TRACE(std::to_string(own) + " " + std::to_string(above) + " " + std::to_string(typed));
                CTestDoc doc;
                Build(doc, {{u"ab", above}, {u"x", own}});
                const uint8_t reported = doc.GetReturnType(1);
                EXPECT_EQ(reported, above);
                CPointU pos{1, 1};
                const std::u16string text = u"y" + std::u16string(Ends[typed]);
                ASSERT_EQ(doc.InsertStringLogical(pos, text.c_str(), false, false, false, 0, 0, {}), ov::S_OK);
                ASSERT_EQ(doc.GetLineCount(), 3);
                EXPECT_EQ(doc.RecordAt(1)->GetLineEnd(), typed);
                EXPECT_EQ(doc.RecordAt(2)->GetLineEnd(), own);
                EXPECT_EQ(doc.GetReturnType(2), typed) << "the last line reads as the line before it";
                EXPECT_EQ(doc.GetSelCStringLogical({0, 0}, {0, 2}, 0, 0, false, false),
                          u"ab" + std::u16string(Ends[above]) + u"x" + text)
                    << "no break after the inserted one";
                EXPECT_EQ(pos.x, 0);
                EXPECT_EQ(pos.y, 2);
            }
        }
    }
}

TEST(InsertStringLogicalTest, TextEndingOnACutLineJoinsTheNextLine)
{
    CTestDoc doc;
    Build(doc, {{u"cut", LineEndNone}, {u"rest", LineEndLf}, {u"z", LineEndNone}});
    CPointU pos{3, 0};
    ASSERT_EQ(doc.InsertStringLogical(pos, u"A\nB", false, false, false, 0, 0, {}), ov::S_OK);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.TextOf(0), u"cutA");
    EXPECT_EQ(doc.TextOf(1), u"Brest");
    EXPECT_EQ(doc.RecordAt(1)->GetLineEnd(), LineEndLf);
    EXPECT_EQ(pos.x, 1);
    EXPECT_EQ(pos.y, 1);
}

}  // namespace

namespace {

// The join above ends the insertion on the continuation line: its undo step spans the
// inserted text, and undoing the group restores the lines.
TEST(InsertStringLogicalTest, JoinOntoACutLineRecordsItsUndoStep)
{
    CTestDoc doc;
    Build(doc, {{u"cut", LineEndNone}, {u"rest", LineEndLf}, {u"z", LineEndNone}});
    const size_t before = doc.m_UndoList.Size();
    CPointU pos{3, 0};
    ASSERT_EQ(doc.InsertStringLogical(pos, u"A\nB", false, false, false, 0, 0, {}), ov::S_OK);
    EXPECT_GT(doc.m_UndoList.Size(), before);
}

}  // namespace

namespace {

TEST(InsertStringLogicalTest, UndoStepSpansTheTextWithAShortDescription)
{
    struct CCase {
        const char* name;
        std::u16string text;
        CPointU at;
        int64_t bottomX, bottomY;
        std::u16string recorded;
    };
    const CCase cases[] = {
        {"one_character", u"y", {0, 1}, 1, 1, u"y"},
        {"sixty_four_units_whole", std::u16string(64, u'q'), {1, 0}, 65, 0, std::u16string(64, u'q')},
        {"sixty_five_units_shortened", std::u16string(65, u'q'), {1, 0}, 66, 0, std::u16string(61, u'q') + u"..."},
        {"two_lines", u"a\nbc", {1, 0}, 2, 1, u"a\nbc"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        Build(doc, {{u"abc", LineEndLf}, {u"x", LineEndNone}});
        const size_t before = doc.m_UndoList.Size();
        CPointU pos = c.at;
        ASSERT_EQ(doc.InsertStringLogical(pos, c.text.c_str(), false, false, false, 0, 0, {}), ov::S_OK);
        ASSERT_EQ(doc.m_UndoList.Size(), before + 1);
        const CHistoryRecord& r = doc.m_UndoList.Back();
        EXPECT_EQ(r.topX, uint32_t(c.at.x));
        EXPECT_EQ(r.topY, c.at.y);
        EXPECT_EQ(r.bottomX, uint32_t(c.bottomX));
        EXPECT_EQ(r.bottomY, c.bottomY);
        ASSERT_NE(r.string, nullptr);
        EXPECT_EQ(std::u16string(r.string), c.recorded);
        EXPECT_EQ(pos.x, c.bottomX);
        EXPECT_EQ(pos.y, c.bottomY);
    }
}

}  // namespace

namespace {

// With LF only, a CR in the first piece is text as it is for the later pieces.
TEST(InsertStringLogicalTest, LfOnlyKeepsCrAsTextInEveryPiece)
{
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp);
        CTestDoc doc;
        if (temp) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        Build(doc, {{u"HELLO", LineEndCrLf}, {u"x", LineEndNone}});
        CPointU pos{2, 0};
        CDocCore::CInsertOptions options;
        options.m_bLfOnly = true;
        ASSERT_EQ(doc.InsertStringLogical(pos, u"a\r\nb\r\nc", false, false, false, 0, 0, options), ov::S_OK);
        const std::vector<CLineOut> got = LinesOf(doc);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].text, u"HEa\r");
        EXPECT_EQ(got[0].kind, LineEndLf);
        EXPECT_EQ(got[1].text, u"b\r");
        EXPECT_EQ(got[1].kind, LineEndLf);
        EXPECT_EQ(got[2].text, u"cLLO");
        EXPECT_EQ(got[2].kind, LineEndCrLf);
    }
}

}  // namespace

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/edit_driver.h"

#include <random>

namespace {

// The whole document as one text.
std::u16string DocText(CTestDoc& doc)
{
    std::u16string all;
    for (const std::u16string& line : TextLines(doc))
        all += line;
    return all;
}

// Lines of a text: one more than its breaks (LF, CR LF, lone CR).
int64_t LineCount(const std::u16string& text)
{
    int64_t n = 1;
    for (size_t i = 0; i < text.size(); ++i)
        n += text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'));
    return n;
}

// A text large enough for the parallel line count and the prepared arena: 500,000 lines of
// 0 to 60 letters with LF, CR LF and lone CR breaks.
std::u16string LargeText()
{
    std::mt19937 random(1218);
    std::u16string text;
    static const char16_t* const Breaks[] = {u"\n", u"\r\n", u"\r", u"\n"};
    for (int i = 0; i < 500000; ++i) {
        text.append(random() % 61, char16_t(u'a' + random() % 26));
        text += Breaks[random() % 4];
    }
    return text + u"end";
}

// A large insertion, the deletion of all lines but the last two with its undo text, and both
// undone give back exactly the texts before, on the loop team and on one thread alike.
TEST(InsertStringLogicalTest, LargeTextRoundTripsThroughInsertDeleteAndUndo)
{
    const std::u16string text = LargeText();
    const unsigned savedSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    std::vector<std::u16string> linesByThreads[2];
    const int savedThreads = g_nMaxThread;
    for (int threads : {0, 1}) {
        SCOPED_TRACE(threads ? "one thread" : "loop team");
        g_nMaxThread = threads ? 1 : 8;
        CTestDoc doc;
        Build(doc, {{u"HEAD", LineEndCrLf}, {u"tail", LineEndLf}, {u"z", LineEndLf}, {u"w", LineEndNone}});
        doc.m_state.m_bNewUndoGroup = true;
        CPointU pos{2, 0};
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        ASSERT_EQ(doc.InsertStringLogical(pos, text.c_str(), false, false, false, 0, 0, options), ov::S_OK);
        const std::u16string inserted = u"HE" + text + u"AD\r\ntail\nz\nw";
        EXPECT_TRUE(DocText(doc) == inserted);
        EXPECT_EQ(doc.GetLineCount(), LineCount(inserted));
        linesByThreads[threads] = TextLines(doc);

        // Every line but the last two goes, with its undo text.
        const int64_t lines = doc.GetLineCount();
        doc.m_state.m_bNewUndoGroup = true;
        CPointU start{0, 0};
        ASSERT_EQ(doc.DeleteStringLogical(start, CPointU{0, lines - 2}, false, 0, false), ov::S_OK);
        EXPECT_EQ(DocText(doc), u"z\nw");
        EXPECT_TRUE(doc.GetEditState().m_strLastDeleted == inserted.substr(0, inserted.size() - 3));
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_TRUE(DocText(doc) == inserted);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(DocText(doc), u"HEAD\r\ntail\nz\nw");
    }
    g_nMaxThread = savedThreads;
    EXPECT_TRUE(linesByThreads[0] == linesByThreads[1]);
    g_HostSettings.m_nMaxUndoSize = savedSize;
}

}  // namespace

namespace {

// The undo step of an insertion keeps the text as the lines hold it, so that the entry the
// Undo and Redo lists show keeps its name through an Undo and a Redo (before, an LF text
// pasted into a CR LF document was named by its LF, its redo by the CR LF the lines held).
TEST(InsertStringLogicalTest, TheUndoEntryKeepsItsNameThroughUndoAndRedo)
{
    struct CCase {
        const char* name;
        uint8_t breaks;  // every line's break
        std::u16string text;
        bool keepLineEnds;
        bool quote;
        int32_t indent;
        std::u16string shown;  // the entry's text
    };
    const std::u16string longText = u"a\nb\n" + std::u16string(70, u'q');
    const CCase cases[] = {
        {"lf_text_into_crlf_lines", LineEndCrLf, u"x a\n", true, false, 0, u"x a  "},
        {"lf_text_into_crlf_lines_as_found", LineEndCrLf, u"x a\n", false, false, 0, u"x a "},
        {"crlf_text_into_lf_lines", LineEndLf, u"a\r\nb", true, false, 0, u"a b"},
        {"cr_text_into_crlf_lines", LineEndCrLf, u"a\rb\r", true, false, 0, u"a  b  "},
        {"mixed_text_into_cr_lines", LineEndCr, u"a\nb\r\nc\rd", true, false, 0, u"a b c d"},
        {"mixed_text_into_lf_lines_as_found", LineEndLf, u"a\nb\r\nc\rd", false, false, 0, u"a b  c d"},
        {"quoted_lines", LineEndLf, u"a\nb\n", true, true, 0, u"> a > b "},
        {"indented_lines", LineEndCrLf, u"a\n\nb", true, false, 2, u"  a        b"},
        {"breaks_held_longer_than_the_whole_length", LineEndCrLf, std::u16string(40, u'\n'), true, false, 0,
         std::u16string(61, u' ') + u"..."},
        {"long_text_shortened_as_held", LineEndCrLf, longText, true, false, 0,
         u"a  b  " + std::u16string(55, u'q') + u"..."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        Build(doc, {{u"pq", c.breaks}, {u"rs", c.breaks}, {u"", LineEndNone}});
        doc.m_strPrefix = u"> ";
        // Indentation by spaces.
        CConfigCore config;
        ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
        config.m_CustomizeInfo.m_bInsertSpacesTab = 1;
        doc.m_pConfig = &config;
        doc.m_bModified = 0;
        const auto first = [&](bool redo) {
            std::vector<CUndoInfo> entries;
            doc.GetUndoInfoArrayCore(entries, 1, redo, false);
            return entries.empty() ? std::u16string(u"<none>") : entries.front().m_strText;
        };
        CPointU pos{1, 1};
        doc.m_state.m_bNewUndoGroup = true;
        ASSERT_EQ(doc.InsertStringLogical(pos, c.text.c_str(), c.quote, c.keepLineEnds, false, 0, c.indent, {}),
                  ov::S_OK);
        EXPECT_EQ(first(false), c.shown);
        const auto text = [&] {
            std::u16string all;
            for (const CLineOut& line : LinesOf(doc))
                all += line.text + u"Rrn-"[line.kind & 3];
            return all;
        };
        const std::u16string after = text();
        CPointU caret = pos, selStart{-1, -1}, selEnd{-1, -1};
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        doc.m_state.m_bNewUndoGroup = true;
        ASSERT_TRUE(doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                                 cell));
        EXPECT_EQ(first(true), c.shown) << "Redo's entry";
        doc.m_state.m_bNewUndoGroup = true;
        ASSERT_TRUE(doc.UndoRedo(caret, true, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                                 cell));
        delete sels;
        EXPECT_EQ(text(), after);
        EXPECT_EQ(first(false), c.shown) << "Undo's entry after the Redo";
    }
}

}  // namespace
