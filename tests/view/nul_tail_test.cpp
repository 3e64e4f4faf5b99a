// A U+0000 inside a line or a cell is text on the roads that split, copy or rewrite a line:
// Enter before it, Duplicate Line, a line array inserted into a line, the headings an
// unpivot turns into cells and a cell value set by a command keep everything after it, in
// a document held in memory and in one read in place from a file.
#include "core/document/csv/unpivot.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/kind_pane.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string U(const char16_t* s, size_t n) { return std::u16string(s, n); }

class CNulPane : public CKindEditPane {
public:
    CNulPane() : CKindEditPane(HookKind::Test) {}
};

struct CNulCase {
    const char* name;
    std::u16string text;  // lines end in CR LF
    std::function<void(CNulPane&)> act;
    std::vector<std::u16string> expected;
};

TEST(NulTail, LineAndCellRoadsKeepTextAfterAZero)
{
    const CNulCase cases[] = {
        {"Enter before a U+0000", U(u"ab\0cd\r\nz", 8),
         [](CNulPane& p) { p.doc.InsertLineBreak({1, 0}, 0xFF, true, p.doc.GetLineRevision(0)); },
         {u"a", U(u"b\0cd", 4), u"z"}},
        {"Duplicate Line", U(u"a\0b\r\nz", 6),
         [](CNulPane& p) {
             p.Caret({0, 0});
             p.pane.core.DuplicateLineCore(p.hooks, false);
         },
         {U(u"a\0b", 3), U(u"a\0b", 3), u"z"}},
        {"a line array inserted mid-line", U(u"ab\0cd\r\nz", 8),
         [](CNulPane& p) {
             CStrLineArray array;
             for (const char16_t* piece : {u"X", u"Y"}) {
                 CStrLine* rec = reinterpret_cast<CStrLine*>(array.InsertAt(array.m_nCount));
                 uint64_t counter = 0;
                 ASSERT_EQ(rec->StoreText(&p.doc, piece, 1, &counter, LineEndCrLf), 0);
             }
             ASSERT_EQ(p.doc.InsertStrLineArray({1, 0}, array, nullptr), 0);
         },
         {u"aX", U(u"Yb\0cd", 5), u"z"}},
        {"unpivot headings", U(u"id,q\0x\r\n7,10", 12),
         [](CNulPane& p) {
             p.doc.m_nCsvMode = 1;
             CUnpivotData data;
             data.m_vColumns = {false, true};
             data.m_nHeadingLines = 1;
             data.m_nFooterLines = 0;
             std::char_traits<char16_t>::copy(data.m_szAttrLabel, u"k", 2);
             std::char_traits<char16_t>::copy(data.m_szValueLabel, u"v", 2);
             ASSERT_EQ(p.doc.Unpivot(&data), 0);
         },
         {u"id,k,v", U(u"7,q\0x,10", 8)}},
        {"a cell value set by a command", U(u"a,b\r\nz", 6),
         [](CNulPane& p) {
             p.doc.m_nCsvMode = 1;
             ASSERT_EQ(p.doc.SetCellText({1, 0}, std::u16string_view(u"p\0q", 3), 1, true), 0);
         },
         {U(u"a,p\0q", 5), u"z"}},
    };
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        for (const CNulCase& c : cases) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ": " + c.name);
            CNulPane p;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(p.doc, storage, c.text, file));
            c.act(p);
            EXPECT_EQ(AllLines(p.doc), c.expected);
        }
    }
}

}  // namespace
