// Line-array edits: removing records (batches, bookmarks, release queue), opening empty
// lines, the narrowed range after inserts, splitting at line feeds, trimming, appending
// strings, inserting record arrays, and the choice of the per-selection worker.

#include "core/document/edit/sel_array_insert.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A line as the tests expect it. Comparing the kind as well as the text makes a wrong line end
// fail a case even when the characters are right.
struct CLine {
    std::u16string text;
    uint8_t kind;
    bool operator==(const CLine& o) const { return text == o.text && kind == o.kind; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of CLine.
// Each unit is narrowed to a char, so text outside ASCII prints garbled, which affects failure
// messages but not the comparison.
void PrintTo(const CLine& line, std::ostream* os)
{
    *os << '"' << std::string(line.text.begin(), line.text.end()) << "\" " << int(line.kind);
}

// The text of a line; a line stored in the line file with no bytes reads as empty.
std::u16string TextOf(CTestDoc& doc, int64_t line)
{
    const CStrLine* rec = doc.RecordAt(line);
    // All three conditions are needed: a line in memory has its own text, and one in the source
    // file is read through the document even when its stored size is 0.
    if (!rec->InMemory() && rec->m_cbStored == 0 && !rec->InSourceFile())
        return u"";
    return doc.TextOf(line);
}

// Copies every line out, so the result stays valid whatever later edits do to the records.
std::vector<CLine> LinesOf(CTestDoc& doc)
{
    std::vector<CLine> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back({TextOf(doc, i), doc.RecordAt(i)->GetLineEnd()});
    return out;
}

// Each text carries its original index, L0 to L(n-1), so after an edit a line's text tells where
// it came from.
std::vector<std::u16string> Numbered(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i) {
        std::string s = "L" + std::to_string(i);
        lines.emplace_back(s.begin(), s.end());
    }
    return lines;
}

TEST(DeleteLinesTest, BatchesAtAnInjectedSizeRemoveExactlyTheRange)
{
    struct CCase {
        int64_t batch, first, end;
    };
    // The first case has a batch far larger than the range. The 14 lines of 3 to 17 are no
    // multiple of 4, while the 12 of 4 to 16 are. The rest remove the whole document, exactly one
    // batch from the top, the last line alone, and nothing at all (2 to 2).
    const CCase cases[] = {{1 << 24, 3, 17}, {4, 3, 17}, {4, 4, 16}, {1, 0, 20}, {5, 0, 5}, {3, 19, 20}, {7, 2, 2}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.batch << " " << c.first << " " << c.end);
        CTestDoc doc;
        doc.AppendLines(Numbered(20));
        doc.m_nDeleteBatchLines = c.batch;
        doc.DeleteLines(c.first, c.end, true);
        ASSERT_EQ(doc.GetLineCount(), 20 - (c.end - c.first));
        std::vector<std::u16string> want = Numbered(20);
        // The end is exclusive, as in DeleteLines: 3 to 17 leaves L0 to L2 and L17 to L19, six
        // lines.
        want.erase(want.begin() + c.first, want.begin() + c.end);
        for (int64_t i = 0; i < doc.GetLineCount(); ++i)
            EXPECT_EQ(doc.TextOf(i), want[size_t(i)]) << i;
        // Both flags have to be down again once the call returns, also for the empty range.
        EXPECT_FALSE(doc.m_bDeletingLines);
        EXPECT_FALSE(doc.m_bViewLinesSet);
    }
}

TEST(DeleteLinesTest, BookmarksAndQueuedLinesFollowTheRemoval)
{
    CTestDoc doc;
    ASSERT_TRUE(doc.m_TempLineFile.Open());
    doc.AppendLines(Numbered(10));
    doc.RecordAt(4)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(8)->m_byFlags |= LINE_BOOKMARK;
    // The flags above are set directly on the records, so the count has to be brought in step by
    // hand.
    doc.m_nBookmarks = 2;
    doc.m_anReleasePending = {1, 4, 5, 9};
    doc.DeleteLines(4, 6, false);
    EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    EXPECT_EQ(doc.m_anReleasePending, (std::vector<int64_t>{1, 7}));
    EXPECT_EQ(doc.TextOf(4), u"L6");
    // A count already at 0 never goes below.
    doc.m_nBookmarks = 0;
    doc.DeleteLine(6);
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
    EXPECT_EQ(doc.GetLineCount(), 7);
}

TEST(DeleteLinesTest, CoreRemovalOnTheLoopTeamReleasesEveryRecord)
{
    CTestDoc doc;
    doc.AppendLines(Numbered(5000));
    // Removes 4980 of 5000 lines and leaves ten on each side, so L4990 must follow L9 directly.
    doc.DeleteLinesCore(10, 4990);
    ASSERT_EQ(doc.GetLineCount(), 20);
    EXPECT_EQ(doc.TextOf(9), u"L9");
    EXPECT_EQ(doc.TextOf(10), u"L4990");
}

TEST(InsertEmptyLineTest, KindsAtTheEndInOneLineDocumentsAndInside)
{
    // One insertion at line "at". A kind of 0xFF gives none, so the kinds in "after" come from the
    // neighbouring lines or the document's default.
    struct CCase {
        const char* name;
        std::vector<CLine> before;
        int64_t at;
        uint8_t kind;
        std::vector<CLine> after;
    };
    // In given_kind the passed kind goes to the line above and the new line inherits what that
    // line had: "a" changes from LF to CR LF and the empty line gets the LF. At the top there is
    // no line above, so the new line takes the default.
    const CCase cases[] = {
        // A new last line takes the kind reported for the line above (the document's
        // default, or the kind of the line before it).
        {"one_line_document", {{u"a", LineEndNone}}, 1, 0xFF, {{u"a", LineEndCrLf}, {u"", LineEndCrLf}}},
        {"at_the_end", {{u"a", LineEndLf}, {u"b", LineEndNone}}, 2, 0xFF,
         {{u"a", LineEndLf}, {u"b", LineEndLf}, {u"", LineEndLf}}},
        {"inside_keeps_the_kind_above", {{u"a", LineEndCr}, {u"b", LineEndNone}}, 1, 0xFF,
         {{u"a", LineEndCr}, {u"", LineEndCr}, {u"b", LineEndNone}}},
        {"given_kind", {{u"a", LineEndLf}, {u"b", LineEndNone}}, 1, LineEndCrLf,
         {{u"a", LineEndCrLf}, {u"", LineEndLf}, {u"b", LineEndNone}}},
        {"at_the_top", {{u"a", LineEndNone}}, 0, 0xFF, {{u"", LineEndCrLf}, {u"a", LineEndNone}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        // CR LF differs from the kinds in the two-line cases, so a default used there by mistake
        // would show.
        doc.m_byDefReturnType = LineEndCrLf;
        std::vector<std::u16string> texts;
        for (const CLine& l : c.before)
            texts.push_back(l.text);
        doc.AppendLines(texts);
        // AppendLines is given texts only, so the kinds of the case are set afterwards, before the
        // insertion reads them.
        for (size_t i = 0; i < c.before.size(); ++i)
            doc.RecordAt(int64_t(i))->SetLineEnd(c.before[i].kind);
        doc.InsertEmptyLine(c.at, c.kind);
        EXPECT_EQ(LinesOf(doc), c.after);
        EXPECT_TRUE(doc.RecordAt(c.at)->m_wFlags & LineFlag::Changed);
    }
}

TEST(InsertEmptyLineTest, NarrowedRangeAfterInsertsAtOneTwoAndFive)
{
    struct CCase {
        int64_t at, top, bottom;
    };
    // The range starts as 2 to 5. Inserting above it at 1 shifts both ends to 3 and 6. Inserting
    // at its first or last line, 2 or 5, widens it to 2 to 6, so the new line belongs to it.
    // Inserting at 6, just below, leaves it alone.
    const CCase cases[] = {{1, 3, 6}, {2, 2, 6}, {5, 2, 6}, {6, 2, 5}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.at);
        CTestDoc doc;
        doc.AppendLines(Numbered(8));
        doc.m_nRestrictTop = 2;
        doc.m_nRestrictBottom = 5;
        doc.InsertEmptyLine(c.at, 0xFF);
        EXPECT_EQ(doc.m_nRestrictTop, c.top);
        EXPECT_EQ(doc.m_nRestrictBottom, c.bottom);
    }
}

TEST(InsertEmptyLineTest, LineFileDocumentStoresTheEmptyLine)
{
    CTestDoc doc;
    ASSERT_TRUE(doc.m_TempLineFile.Open());
    doc.AppendLines(Numbered(3));
    doc.m_anReleasePending = {0, 2};
    doc.InsertEmptyLine(1, 0xFF);
    // Queue entries are line indexes, so those at or below the insertion must move with their
    // lines: 2 becomes 3, while 0 stays.
    EXPECT_EQ(doc.m_anReleasePending, (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(doc.TextOf(1), u"");
    EXPECT_EQ(doc.TextOf(2), u"L1");
}

TEST(BreakStrLineByLFTest, TwoLineFeedsMakeThreeLinesOfTheSameKind)
{
    // Every piece takes the kind of the line that was split, even LineEndNone on lines that are no
    // longer last.
    for (uint8_t kind : {LineEndCrLf, LineEndNone}) {
        SCOPED_TRACE(int(kind));
        CTestDoc doc;
        // AppendLines keeps the line feeds inside the text, so the document starts with two lines,
        // not four.
        doc.AppendLines({u"a\nb\nc", u"z"});
        doc.RecordAt(0)->SetLineEnd(kind);
        doc.m_nRestrictTop = 0;
        doc.m_nRestrictBottom = 2;
        int64_t count = 0;
        // The result is the number of added lines, 2, and the count comes back as 4, the lines the
        // document then has. The bottom of the narrowed range moves by the same two, from 2 to 4.
        EXPECT_EQ(doc.BreakStrLineByLF(doc.GetStrLine(0), 0, &count), 2);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(LinesOf(doc), (std::vector<CLine>{{u"a", kind}, {u"b", kind}, {u"c", kind}, {u"z", LineEndNone}}));
        EXPECT_EQ(doc.m_nRestrictBottom, 4);
    }
    CTestDoc plain;
    plain.AppendLines({u"abc"});
    // A line without a line feed returns 0, and the count may be null.
    EXPECT_EQ(plain.BreakStrLineByLF(plain.GetStrLine(0), 0, nullptr), 0);
}

TEST(TrimRightLinesTest, CaretLineKeepsBlanksBeforeTheCaret)
{
    CTestDoc doc;
    // The third line ends in a tab, an ideographic space and a plain space, which all count as
    // blanks. The last is blank throughout and ends up empty.
    doc.AppendLines({u"ab    ", u"ab    ", u"x\t\u3000 ", u"   "});
    const size_t undoBefore = doc.m_UndoList.Size();
    EXPECT_TRUE(doc.TrimRightLines(0, 3));
    EXPECT_EQ(doc.TextOf(0), u"ab ");
    EXPECT_EQ(doc.TextOf(1), u"ab");
    EXPECT_EQ(doc.TextOf(2), u"x");
    EXPECT_EQ(doc.TextOf(3), u"");
    // One undo entry for each changed line. The size is compared with the one taken before, so
    // entries from filling the document do not count.
    EXPECT_EQ(doc.m_UndoList.Size() - undoBefore, 4u);
    // A second pass finds nothing to cut, since the blank left before the caret is still
    // protected, and reports that by returning false.
    EXPECT_FALSE(doc.TrimRightLines(0, 3));

    // With the history off nothing is recorded.
    CTestDoc off;
    off.AppendLines({u"a  "});
    off.m_state.m_bHistoryOff = true;
    // A caret line of -1 matches no line, so the blanks go wherever the caret is.
    EXPECT_TRUE(off.TrimRightLines(-1, 0));
    EXPECT_EQ(off.TextOf(0), u"a");
    EXPECT_TRUE(off.m_UndoList.Empty());
}

TEST(AppendStrArrayTest, LastStringComesFirstInMemoryAndFromTheLineFile)
{
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp);
        CTestDoc doc;
        if (temp) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        doc.AppendLines({u"a", u"q"});
        if (temp) {
            // Moves the text out of memory, so the append has to start from the stored copy. The
            // assertion below keeps this case from silently repeating the in-memory one.
            doc.ReleaseLine(0);
            ASSERT_FALSE(doc.RecordAt(0)->InMemory());
        }
        CLineBuf scratch;
        EXPECT_EQ(doc.RecordAt(0)->AppendStrArray(&doc, {u"b", u"c"}, scratch), 0);
        // The strings go in from the last to the first: "a", then "c", then "b".
        EXPECT_EQ(doc.TextOf(0), u"acb");
        // Empty strings are accepted: the call succeeds and the text stays as it was.
        EXPECT_EQ(doc.RecordAt(0)->AppendStrArray(&doc, {u"", u""}, scratch), 0);
        EXPECT_EQ(doc.TextOf(0), u"acb");
    }
}

TEST(AppendStrArrayTest, LinesReadInPlaceInEachWideAndByteEncoding)
{
    // One encoded file and the text its first line must decode to. The two-byte encodings hold NUL
    // bytes, so their strings are built with an explicit length of 8; without it they would end at
    // the first NUL.
    struct CCase {
        uint32_t codePage;
        std::string bytes;  // the first line, then "\nz", in the code page
        std::u16string first;
    };
    // Byte lines give more units than half their bytes, ill-formed ones one per bad byte.
    const CCase cases[] = {{65001, std::string("a\xC3\xA9\nz"), u"a\u00e9"},
                           {65001, std::string(2000, 'a') + "\nz", std::u16string(2000, u'a')},
                           {65001, std::string(1000, '\x80') + "\nz", std::u16string(1000, u'\uFFFD')},
                           {1252, std::string(1000, '\xE9') + "\nz", std::u16string(1000, u'\u00e9')},
                           {65537, std::string("a\0\xE9\0\n\0z\0", 8), u"a\u00e9"},
                           {65538, std::string("\0a\0\xE9\0\n\0z", 8), u"a\u00e9"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.first.size());
        CTestDoc doc;
        CTempTestFile file(c.bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage), 0);
        if (c.codePage == 1252) {
            doc.m_bSingleByteCP = true;
            // The table maps each byte to the unit of the same value, which is right for the bytes
            // used here: 0xE9 is U+00E9 in this code page.
            for (int b = 0; b < 256; ++b)
                doc.m_aByteTable[b] = char16_t(b);
        }
        // Fails early if loading already brought the line into memory, since the append would then
        // not decode the file's bytes.
        ASSERT_FALSE(doc.RecordAt(0)->InMemory());
        CLineBuf scratch;
        EXPECT_EQ(doc.RecordAt(0)->AppendStrArray(&doc, {u"1", u"2"}, scratch), 0);
        EXPECT_EQ(doc.TextOf(0), c.first + u"21");
        // The next line must read as before, so the append took neither its bytes nor the line
        // feed in front of it.
        EXPECT_EQ(doc.TextOf(1), u"z");
    }
}

// An array of line records of the document's kind with texts in its arena.
void FillArray(CTestDoc& doc, CStrLineArray& array, const std::vector<CLine>& lines)
{
    for (const CLine& l : lines) {
        // Inserting at the current count appends. The array hands back raw record memory, hence
        // the cast.
        CStrLine* rec = reinterpret_cast<CStrLine*>(array.InsertAt(array.m_nCount));
        uint64_t counter = 0;
        // A failed ASSERT leaves only this helper, so the calling test goes on with a partly
        // filled array.
        ASSERT_EQ(rec->StoreText(&doc, l.text.data(), int32_t(l.text.size()), &counter, l.kind), 0);
    }
}

TEST(InsertStrLineArrayTest, OneRecordActsLikeTextAndSeveralSplitTheLine)
{
    struct CCase {
        const char* name;
        std::vector<CLine> array;
        CPointU at;
        std::vector<CLine> after;
        CPointU end;
    };
    const CCase cases[] = {
        {"one_record", {{u"XY", LineEndLf}}, {1, 0}, {{u"aXYbc", LineEndCrLf}, {u"z", LineEndNone}}, {3, 0}},
        {"three_records",
         {{u"X", LineEndLf}, {u"M", LineEndCr}, {u"Y", LineEndLf}},
         {1, 0},
         {{u"aX", LineEndLf}, {u"M", LineEndCr}, {u"Ybc", LineEndCrLf}, {u"z", LineEndNone}},
         {1, 2}},
        {"two_records_at_the_end",
         {{u"X", LineEndCrLf}, {u"", LineEndLf}},
         {3, 0},
         {{u"abcX", LineEndCrLf}, {u"", LineEndCrLf}, {u"z", LineEndNone}},
         {0, 1}},
    };
    for (const CCase& c : cases) {
        for (bool temp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (temp ? " line file" : " arena"));
            CTestDoc doc;
            if (temp) {
                ASSERT_TRUE(doc.m_TempLineFile.Open());
            }
            doc.AppendLines({u"abc", u"z"});
            doc.RecordAt(0)->SetLineEnd(LineEndCrLf);
            CStrLineArray array;
            FillArray(doc, array, c.array);
            // No case ends at -1, so a position that was never written shows up.
            CPointU end{-1, -1};
            ASSERT_EQ(doc.InsertStrLineArray(c.at, array, &end), 0);
            EXPECT_EQ(LinesOf(doc), c.after);
            EXPECT_EQ(end.x, c.end.x);
            EXPECT_EQ(end.y, c.end.y);
            // The call empties the array on success, and the next test shows the same on failure,
            // so a caller cannot insert the same array twice.
            EXPECT_EQ(array.m_nCount, 0);
            for (int64_t i = 0; i < doc.GetLineCount(); ++i)
                EXPECT_TRUE(doc.RecordAt(i)->m_wFlags & LineFlag::Changed) << i;
        }
    }
}

TEST(InsertStrLineArrayTest, MissingLineFailsAndEmptiesTheArray)
{
    CTestDoc doc;
    doc.AppendLines({u"abc"});
    CStrLineArray array;
    FillArray(doc, array, {{u"x", LineEndLf}});
    EXPECT_EQ(doc.InsertStrLineArray({0, 5}, array, nullptr), ov::E_FAIL);
    EXPECT_EQ(array.m_nCount, 0);
    EXPECT_EQ(doc.GetLineCount(), 1);
}

TEST(InsertArrayTest, PiecesCrossTheChunksOfBothArrays)
{
    CStrLineArray target, source;
    // The reserved 300000 records are fewer than the 320000 needed in the end, so the insertion
    // also has to make room.
    ASSERT_EQ(target.Reserve(300000), 0);
    for (int64_t i = 0; i < 250000; ++i)
        reinterpret_cast<CStrLine*>(target.InsertAt(i))->m_dwPosLow = uint32_t(i);
    // The position field serves as a tag here. Source tags start at 1000000, above every target
    // tag, so a record from the wrong array cannot pass for a right one.
    for (int64_t i = 0; i < 70000; ++i)
        reinterpret_cast<CStrLine*>(source.InsertAt(i))->m_dwPosLow = uint32_t(1000000 + i);
    ASSERT_TRUE(target.InsertArray(100, source));
    ASSERT_EQ(target.m_nCount, 320000);
    for (int64_t i = 0; i < target.m_nCount; ++i) {
        // Three stretches: index 99 still holds 99, indexes 100 to 70099 hold the source's 1000000
        // to 1069999, and index 70100 holds the target's old 100.
        const uint32_t want = i < 100 ? uint32_t(i) : i < 70100 ? uint32_t(1000000 + i - 100) : uint32_t(i - 70000);
        ASSERT_EQ(reinterpret_cast<CStrLine*>(target.RecordAt(i))->m_dwPosLow, want) << i;
    }
    // An index equal to the count would append; one past that would leave a gap and is refused.
    EXPECT_FALSE(target.InsertArray(target.m_nCount + 1, source));
}

TEST(SelArrayInsert2Test, WorkerByStorageKeepFlagTextLengthAndCells)
{
    // Static, so that the lambda below can write it without a capture and still convert to a plain
    // function pointer.
    static int s_nCalled = -1;
    PFN_SEL_ARRAY_WORKER saved[3 * SelWorkersPerStorage];
    // The worker table is global, so it is saved here and put back at the end for the tests that
    // run after this one in the same process.
    std::copy(std::begin(g_apfnSelArrayWorkers), std::end(g_apfnSelArrayWorkers), saved);
    auto record = [](CDocCore*, CSelArrayInsertData* data, CSelArrayInsertUniqData*) -> int32_t {
        s_nCalled = int(data->m_nFirst);
        return 0;
    };
    for (auto& worker : g_apfnSelArrayWorkers)
        worker = record;

    CTestDoc memory;
    memory.AppendLines({u"a"});
    struct CCase {
        int32_t textLen;
        uint8_t keep, cells;
        int index;
    };
    // A negative text length gives 0, a positive one 1 and zero 2. Keeping the selection adds 3,
    // and writing cells gives 6. A document in memory uses the first group of the table.
    const CCase cases[] = {{-1, 0, 0, 0}, {3, 0, 0, 1}, {0, 0, 0, 2}, {-1, 1, 0, 3},
                           {3, 1, 0, 4},  {0, 1, 0, 5}, {3, 1, 1, 6}};
    for (const CCase& c : cases) {
        CSelArrayInsertData data;
        data.m_nTextLen = c.textLen;
        data.m_bKeepSel = c.keep;
        data.m_bWriteCells = c.cells;
        EXPECT_EQ(SelArrayWorkerIndex(memory, data), c.index);
    }
    CTestDoc lineFile;
    ASSERT_TRUE(lineFile.m_TempLineFile.Open());
    CSelArrayInsertData data;
    data.m_nTextLen = 3;
    // With the line file open, the code page picks the group: two-byte units for 65537, 65538 and
    // 65540, bytes for 65001 and 932. The text length of 3 then adds 1 within the group.
    for (const auto& [cp, kind] : {std::pair{65001u, SelStorageBytes}, {65537u, SelStorageWide},
                                   {65538u, SelStorageWide}, {65540u, SelStorageWide}, {932u, SelStorageBytes}}) {
        lineFile.m_nFileCodePage = cp;
        EXPECT_EQ(SelArrayWorkerIndex(lineFile, data), kind * SelWorkersPerStorage + 1) << cp;
    }
    // The stub stores this value, so seeing 42 proves that the worker ran and received this very
    // data.
    data.m_nFirst = 42;
    CSelArrayInsertUniqData slot;
    EXPECT_EQ(memory.SelArrayInsert2(&data, &slot), 0);
    EXPECT_EQ(s_nCalled, 42);
    // Running out of memory in a worker is a status.
    g_apfnSelArrayWorkers[1] = [](CDocCore*, CSelArrayInsertData*, CSelArrayInsertUniqData*) -> int32_t {
        ov::RaiseNoMemory();
    };
    EXPECT_EQ(memory.SelArrayInsert2(&data, &slot), ov::E_OUTOFMEMORY);
    std::copy(std::begin(saved), std::end(saved), g_apfnSelArrayWorkers);
}

TEST(SelArrayInsert2Test, SelectionGroupCommands)
{
    // The values lie on both sides of the borders: 4028 is in and 4029 out, 4171 out and 4172 in,
    // 4185 in and 4186 out, and 4602 stands alone between 4601 and 4603.
    const uint32_t in[] = {4021, 4025, 4028, 4172, 4185, 4277, 4297, 4334, 4417, 4418, 4602};
    const uint32_t out[] = {0, 4020, 4029, 4159, 4171, 4186, 4296, 4333, 4601, 4603};
    for (uint32_t c : in)
        EXPECT_TRUE(IsCommandInSelGroup(c)) << c;
    for (uint32_t c : out)
        EXPECT_FALSE(IsCommandInSelGroup(c)) << c;
}

}  // namespace
