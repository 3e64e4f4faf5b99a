// Every edit entry of the document core against one rule, on every text store (in memory,
// the temporary line file, read in place): an edit that changed the text leaves the
// document modified, so that a host asks to save it.

#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using CInsertOptions = CDocCore::CInsertOptions;

// Every edit runs on each of these stores, since changing a line takes a different path depending
// on where its text is held.
struct CStore {
    const char* name;
    int kind;  // 0 in memory, 1 temporary line file, 2 read in place
};
const CStore Stores[] = {{"in_memory", 0}, {"temporary_line_file", 1}, {"read_in_place", 2}};

// Lines ending in LF, CR, CR LF and none; the second holds two cells.
const char* const FileBytes = "alpha\nbeta,gamma\r\tdelta  \r\nepsilon";

// Writes each line's kind as a digit after its text, so an edit that changes nothing but a line
// end still counts as a change.
std::u16string TextOf(CTestDoc& doc)
{
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        text += doc.TextOf(y);
        text += u"|" + std::u16string(1, char16_t(u'0' + doc.RecordAt(y)->GetLineEnd())) + u"|";
    }
    return text;
}

// The name goes into the failure trace, and the function performs one edit on a document that was
// just opened.
struct CEditEntry {
    const char* name;
    std::function<void(CCsvLayoutDoc&)> edit;
};

std::vector<CEditEntry> Entries()
{
    // Builds an edit from a position and a text. Captured values are const inside the returned
    // lambda, so the position is copied into a local that the call may change.
    auto insert = [](CPointU pos, const char16_t* text, int32_t indent = 0) {
        return [pos, text, indent](CCsvLayoutDoc& doc) {
            CPointU at = pos;
            doc.InsertStringLogical(at, text, false, false, false, 0, indent, CInsertOptions{});
        };
    };
    return {
        {"typing_a_character", [](CCsvLayoutDoc& d) { d.InsertCharLogical(CPointU{1, 0}, u'X', 0xFF, true); }},
        {"typing_enter", [](CCsvLayoutDoc& d) { d.InsertCharLogical(CPointU{2, 0}, 10, 0xFF, true); }},
        {"inserting_in_a_line", insert(CPointU{1, 0}, u"XY")},
        {"inserting_lines", insert(CPointU{2, 1}, u"X\nY\r\nZ")},
        {"inserting_with_indentation", insert(CPointU{0, 3}, u"x\ny", 4)},
        {"cr_completing_an_lf_break", insert(CPointU{5, 0}, u"\r")},
        {"lf_completing_a_cr_break", insert(CPointU{0, 2}, u"\n")},
        {"pasting", [](CCsvLayoutDoc& d) {
             CPointU at{0, 1};
             d.InsertTypedStringLogical(at, u"Q\nR", 0, false, false, false, 0, nullptr, nullptr, false, 0, false,
                                        false);
         }},
        {"pasting_a_box", [](CCsvLayoutDoc& d) {
             CPointU at{1, 0};
             d.InsertTypedStringLogical(at, u"A\nB", 3, false, false, false, 0, nullptr, nullptr, false, 0, false,
                                        false);
         }},
        {"prefixing_lines", [](CCsvLayoutDoc& d) {
             // The prefix is read from the document, so it has to be set before the call.
             d.m_strPrefix = u"> ";
             d.InsertPrefixLogical(CPointU{0, 0}, CPointU{0, 2});
         }},
        {"deleting_in_a_line", [](CCsvLayoutDoc& d) {
             CPointU start{1, 0};
             d.DeleteStringLogical(start, CPointU{3, 0}, false, 0, false);
         }},
        {"deleting_across_lines", [](CCsvLayoutDoc& d) {
             CPointU start{2, 0};
             d.DeleteStringLogical(start, CPointU{2, 2}, false, 0, false);
         }},
        {"joining_lines", [](CCsvLayoutDoc& d) {
             CPointU end{8, 2};
             d.DeleteCrWrapLogical(CPointU{0, 0}, end, 0, u"");
         }},
        {"trimming_line_ends", [](CCsvLayoutDoc& d) { d.TrimRightLines(-1, 0); }},
        {"tabs_to_spaces", [](CCsvLayoutDoc& d) { d.TabifySelLogical(0, 4, false); }},
        {"replacing_a_cell", [](CCsvLayoutDoc& d) {
             // The new cell text differs from the old one only in case, which still has to count
             // as a change.
             d.GetStrLine(1)->ReplaceCellText(&d, CPointU{1, 1}, u"GAMMA", false, true);
         }},
        {"moving_a_column", [](CCsvLayoutDoc& d) { d.ReorderColumn(1, 1, 0, false); }},
        {"deleting_cells", [](CCsvLayoutDoc& d) { d.DeleteCell(0, 0, 0, 4, 2); }},
        {"transposing", [](CCsvLayoutDoc& d) { d.TransposeCore(); }},
        {"deleting_bookmarked_lines", [](CCsvLayoutDoc& d) {
             d.BookmarkToggleLine(1, 1);
             d.BookmarkDelete(nullptr);
         }},
        {"inserting_line_records", [](CCsvLayoutDoc& d) {
             CStrLineArray array;
             // The array has to use the same record size as the document's. The chunks made for
             // the default size are freed before the flag changes, and the room and end are then
             // set up anew.
             if (d.m_aLines.m_bSmall) {
                 array.FreeAllChunks();
                 array.m_bSmall = 1;
                 array.Grow();
                 array.UpdateEnd();
             }
             const char16_t* texts[] = {u"X", u"Y"};
             for (const char16_t* text : texts) {
                 uint64_t counter = 0;
                 auto* rec = reinterpret_cast<CStrLine*>(array.InsertAt(array.m_nCount));
                 rec->StoreText(&d, text, 1, &counter, LineEndLf);
             }
             d.InsertStrLineArray(CPointU{1, 0}, array, nullptr);
         }},
        {"deleting_flagged_lines", [](CCsvLayoutDoc& d) {
             const uint8_t flags[4] = {0, 1, 1, 0};
             d.DeleteLinesBoolArray(0, 4, flags, nullptr);
         }},
    };
}

class ModifiedFlagTest : public ::testing::Test {
protected:
    // Registers a comma-separated mode once per test; each document opened later refers to it by
    // its number.
    void SetUp() override { m_nMode = m_modes.Add(u",", false, false); }

    // The document in store kind, separated by commas, not modified.
    void Open(CCsvLayoutDoc& doc, int kind)
    {
        if (kind == 2) {
            // Held by the fixture because the document reads its lines from this file for as long
            // as it lives. The next call replaces the file, by which time the previous document is
            // gone.
            m_file = std::make_unique<CTempTestFile>(FileBytes);
            ASSERT_EQ(LoadLinesInPlace(doc, m_file->Path(), 65001), ov::S_OK);
            doc.RecordAt(doc.GetLineCount() - 1)->SetLineEnd(LineEndNone);
        } else {
            doc.AppendLines({u"alpha", u"beta,gamma", u"\tdelta  ", u"epsilon"});
            const uint8_t kinds[] = {LineEndLf, LineEndCr, LineEndCrLf, LineEndNone};
            for (int64_t y = 0; y < 4; ++y)
                doc.RecordAt(y)->SetLineEnd(kinds[y]);
            if (kind == 1) {
                // The lines are filled in memory first and moved to the line file here, so both
                // stores start from the same content.
                ASSERT_EQ(doc.SetWriteTempSub(), 1);
                ASSERT_TRUE(doc.UsesTempFile());
            }
        }
        doc.m_nCsvMode = m_nMode;
        // Needs the mode from the line above, which says how lines divide into cells. The edits on
        // cells and columns build on this.
        doc.ValidateCsv(-1, 0, -1, 0);
        // Has to come last, so that nothing done while setting up the document can be taken for
        // the effect of the edit.
        doc.SetModifiedFlagInternal(false);
    }

    CTestModes m_modes;
    uint8_t m_nMode = 0;
    std::unique_ptr<CTempTestFile> m_file;
};

TEST_F(ModifiedFlagTest, EveryEditThatChangesTheTextMarksTheDocumentModified)
{
    for (const CStore& s : Stores) {
        for (const CEditEntry& e : Entries()) {
            SCOPED_TRACE(std::string(s.name) + " " + e.name);
            CCsvLayoutDoc doc;
            Open(doc, s.kind);
            // A failed ASSERT inside Open returns only from Open, so the test has to stop itself
            // here.
            ASSERT_FALSE(HasFatalFailure());
            // Each store must start from identical text and line ends, in which 2 is LF, 1 CR, 0
            // CR LF and 3 none.
            ASSERT_EQ(TextOf(doc), u"alpha|2|beta,gamma|1|\tdelta  |0|epsilon|3|");
            ASSERT_EQ(doc.m_bModified, 0);
            const std::u16string before = TextOf(doc);
            e.edit(doc);
            // Guards the case itself: an edit that did nothing would tell nothing about the flag.
            EXPECT_NE(TextOf(doc), before) << "the case must change the text";
            EXPECT_EQ(doc.m_bModified, 1);
        }
    }
}

// Nothing inserted, nothing modified.
TEST_F(ModifiedFlagTest, AnEmptyInsertionLeavesTheDocumentUnmodified)
{
    for (const CStore& s : Stores) {
        SCOPED_TRACE(s.name);
        CCsvLayoutDoc doc;
        Open(doc, s.kind);
        ASSERT_FALSE(HasFatalFailure());
        CPointU at{1, 1};
        // The call succeeds with an empty text, so the flag has to follow an actual change and not
        // a successful return.
        EXPECT_EQ(doc.InsertStringLogical(at, u"", false, false, false, 0, 0, CInsertOptions{}), ov::S_OK);
        EXPECT_EQ(doc.m_bModified, 0);
    }
}

}  // namespace
