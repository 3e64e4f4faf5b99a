// Replace All inside a selection that spans a line break, over a document in memory, one
// built in a temporary line file and files read in place (UTF-16 and UTF-8). In memory the
// matches inside the selection are replaced (an end past its line's text is taken at the
// line's end, ends out of order in their order); over the lines of a file the replace is not
// available yet and refuses with 0x80004001 (told as such). In every storage an end off the
// document and an empty find are refused with 0x80070057, a bad argument told in the words of
// every command's bad argument (not those of a text holding U+0000, which the panes refuse
// first with a status of their own). A refusal changes nothing and leaves no step.
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {


constexpr uint64_t Flags = ovFindNext | ovFindReplaceCase | ovFindReplaceSelOnly;

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text)
        out += c == u'\r' ? std::string("\\r") : c == u'\n' ? std::string("\\n") : std::string(1, char(c));
    return out;
}

TEST(ReplaceInSelectionStorages, AReplaceAllOverALineBreakReplacesAlikeOrIsRefusedAlikeWithNothingChanged)
{
    const std::u16string text = u"one two\r\ntwo three\r\nfour two\r\n";
    const struct {
        const char* name;
        const char16_t* find;
        CPointU from, to;
        bool badArgument;  // refused in every storage
        std::u16string after;  // in memory
        int64_t count;
    } cases[] = {
        {"a selection over one line break", u"two", {4, 0}, {3, 1}, false, u"one 2\r\n2 three\r\nfour two\r\n", 2},
        {"a selection over two line breaks", u"two", {0, 0}, {8, 2}, false, u"one 2\r\n2 three\r\nfour 2\r\n", 3},
        {"a selection from a line's end", u"two", {7, 0}, {3, 1}, false, u"one two\r\n2 three\r\nfour two\r\n", 1},
        {"a match over the line break", u"two\r\ntwo", {0, 0}, {9, 1}, false, u"one 2 three\r\nfour two\r\n", 1},
        {"a start past its line's text", u"two", {9, 0}, {3, 1}, false, u"one two\r\n2 three\r\nfour two\r\n", 1},
        {"an end past its line's text", u"two", {4, 0}, {12, 1}, false, u"one 2\r\n2 three\r\nfour two\r\n", 2},
        {"ends out of order", u"two", {3, 1}, {4, 0}, false, u"one 2\r\n2 three\r\nfour two\r\n", 2},
        {"an end off the document", u"two", {4, 0}, {0, 9}, true, text, 0},
        {"an empty find", u"", {4, 0}, {3, 1}, true, text, 0},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ", " + c.name);
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            doc.m_bModified = 0;
            CTestPaneView pane(doc);
            CViewData& d = pane.data();
            d.m_bSel = 1;
            d.m_ptSelStart = c.from;
            d.m_ptSelEnd = d.m_ptLogicalCaret = c.to;
            int64_t count = -1;
            const int32_t status = pane.view.ReplaceAll(c.find, u"2", Flags, &count);
            const bool memory = storage == EDocStorage::Memory;
            const uint32_t expected = c.badArgument ? 0x80070057u : memory ? 0u : 0x80004001u;
            EXPECT_EQ(uint32_t(status), expected) << std::hex << status;
            EXPECT_EQ(Utf8(doc.GetText()), Utf8(expected == 0 ? c.after : text));
            if (expected == 0) {
                EXPECT_EQ(count, c.count);
                EXPECT_TRUE(doc.m_bModified);
            } else {
                EXPECT_FALSE(doc.m_bModified) << "nothing changed";
                EXPECT_TRUE(doc.IsUndoEmpty()) << "no step";
            }
        }
    }
}

}  // namespace
