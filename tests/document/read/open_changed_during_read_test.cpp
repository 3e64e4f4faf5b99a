// A file that another program cuts, rewrites or replaces while the editor opens it, as the
// open's work on the worker pool runs (the pool's own seam changes it as an item starts,
// never a timing): the open fails in words, or the document shows the text as it was when
// the open began, line for line (a line it did not read refused in words when asked for),
// or, an open that started again over the changed file, the text the file now holds. Never
// a line of zeros, nor a mixture of the old bytes and the other program's. Over UTF-8,
// UTF-16 LE and code page 1252, its lines held in memory or read in place.

#include "core/document/basic_doc.h"
#include "core/document/read/parallel_read.h"
#include "core/document/read/source_watch.h"
#include "core/document/workpool/work_pool.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

using ov::test::CChangeAtItem;
using ov::test::CFileChange;
using ov::test::CItemHook;
using ov::test::FileChanges;
using ov::test::SourceBytes;

constexpr uint32_t Changed = 0x8007001Eu;
constexpr uint32_t ChangedWhileRead = 0xA00000AEu;
constexpr int Lines = 60000;

/// The open reads the file in parts of 64 KiB on four workers (a large file's read, on a
/// small one).
CParallelReadTuning SmallParts()
{
    CParallelReadTuning tuning;
    tuning.m_nPartBytes = 65536;
    tuning.m_nThreads = 4;
    return tuning;
}
const CParallelReadTuning Tuning = SmallParts();

/// Line i of the file: its number and a word with a letter outside ASCII.
std::u16string LineText(int i)
{
    const std::string line = std::to_string(i) + " line of the file caf";
    return std::u16string(line.begin(), line.end()) + u"\u00E9";
}

std::u16string Text()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i)
        text += LineText(i) + u"\n";
    return text;
}

/// The first line the document shows otherwise than the file as opened ("" when none): a line
/// that cannot be read (the file changed) is told, not shown, and counts as right when the
/// document says the file changed, unless every line must read.
std::string FirstWrongLine(CBasicDoc& doc, bool everyLineReads = false)
{
    if (doc.GetLineCount() != Lines + 1) {
        std::u16string first;
        doc.GetLineText(0, first);
        return "the document has " + std::to_string(doc.GetLineCount()) + " lines, the first of " +
               std::to_string(first.size()) + " units: " + ToUtf8Bytes(first.substr(0, 20)) + "..." +
               ToUtf8Bytes(first.substr(first.size() > 20 ? first.size() - 20 : 0));
    }
    for (int y = 0; y < Lines; ++y) {
        std::u16string shown;
        if (const ov::HRESULT read = doc.GetLineText(y, shown); read < 0) {
            if (!everyLineReads && (uint32_t(read) == Changed || uint32_t(CheckSourceUnchanged(doc)) == Changed))
                continue;
            return "line " + std::to_string(y) + " cannot be read (" + std::to_string(uint32_t(read)) +
                   ") and the file is as opened";
        }
        if (shown != LineText(y))
            return "line " + std::to_string(y) + " shows \"" + ToUtf8Bytes(shown.substr(0, 40)) + "\"";
    }
    return "";
}

}  // namespace

TEST(OpenChangedDuringRead, TheOpenFailsInWordsOrShowsTheTextAsItWas)
{
    const std::u16string text = Text();
    std::vector<std::string> withWorkers;
    for (const ov::test::CSourceEncoding& encoding : ov::test::SourceEncodings) {
        const std::string bytes = SourceBytes(encoding.codePage, text);
        for (const CTextStorage& storage : TextStorages) {
            // The open of the unchanged file: its work items counted.
            CChangeAtItem counted;
            {
                ov::test::CAgedTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                doc.NewDocument(2);
                doc.m_pParallelReadTuning = &Tuning;
                std::optional<CItemHook> counting(std::in_place, counted);
                ASSERT_EQ(OpenInStorage(doc, file.Path(), encoding.codePage, storage), int64_t(bytes.size()));
                counting.reset();
                ASSERT_TRUE(IsInStorage(doc, storage)) << storage.name;
                ASSERT_EQ(FirstWrongLine(doc), "") << encoding.name << ", " << storage.name;
            }
            const int items = counted.items.load();
            if (items == 0)
                continue;
            withWorkers.push_back(std::string(encoding.name) + ", " + storage.name);
            for (const int at : {0, items / 2})
            for (const CFileChange& change : FileChanges) {
                SCOPED_TRACE(std::string(encoding.name) + ", " + storage.name + ", " + change.name + " at work item " +
                             std::to_string(at) + " of " + std::to_string(items));
                ov::test::CAgedTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                CScriptedPrompt prompt;
                doc.m_pPrompt = &prompt;
                doc.NewDocument(2);
                doc.m_pParallelReadTuning = &Tuning;
                CChangeAtItem atItem{std::string(file.m_path.begin(), file.m_path.end()), bytes, change.kind, at};
                std::optional<CItemHook> changing(std::in_place, atItem);
                const int64_t opened = OpenInStorage(doc, file.Path(), encoding.codePage, storage);
                changing.reset();
                if (opened < 0) {
                    // Refused: in words (a status the window has words for, not the generic
                    // failure), the document empty and unmodified.
                    std::string told;
                    for (const std::string& asked : prompt.m_asked)
                        told += asked + "; ";
                    EXPECT_EQ(told, "ErrorCode " + std::to_string(int32_t(ChangedWhileRead)) + " style 16; ");
                    EXPECT_LE(doc.GetLineCount(), 1);
                    EXPECT_FALSE(doc.m_bModified);
                    continue;
                }
                // Opened: the text as it was when the open began, or, when the open started
                // again over the changed file, the text that file holds, as an open of it now
                // shows it.
                if (const std::string wrong = FirstWrongLine(doc); !wrong.empty()) {
                    CBasicDoc now(nullptr, nullptr);
                    now.NewDocument(2);
                    ASSERT_GE(OpenInStorage(now, file.Path(), encoding.codePage, storage), 0) << wrong;
                    std::u16string shown, held;
                    EXPECT_GE(doc.GetText(shown), 0) << wrong;
                    ASSERT_GE(now.GetText(held), 0);
                    EXPECT_TRUE(shown == held) << wrong << ", and not the text the file now holds";
                }
                EXPECT_FALSE(doc.m_bModified);
            }
        }
    }
    EXPECT_FALSE(withWorkers.empty()) << "no open put work on the pool";
}

// A file another program only appends to while it is opened (a log being written) opens with
// the bytes it had when the open began, as before; one cut to nothing and written longer with
// other bytes (a program saving over the file) fails in words, the document empty. After a
// grow, the lines held in memory all read as opened; those read in place show the text as
// opened or refuse in words (the file no longer matches what was opened).
//
// Over lines read in place the open's only work on the pool is the line-end scan's loop
// team, whose calling thread claims blocks itself and never waits for a member that claimed
// none: such a member's item may start (and the item hook change the file) after the open's
// check at its end, or after the open has returned. That change is one made after the open,
// which opens and then refuses in words every line it can no longer trust. So each change is
// made at every item of the open in turn and, as the latest such member would, once the open
// has returned; a change the open did not meet may leave it opened, its lines as opened or
// refused in the file-changed words, never another program's bytes.
namespace {

/// The outcome of an open whose file was changed at a moment: refused in words with the
/// document empty ("" when so), else what is wrong with the lines it shows.
std::string RefusedInWords(int64_t opened, const CScriptedPrompt& prompt, CBasicDoc& doc)
{
    std::string told;
    for (const std::string& asked : prompt.m_asked)
        told += asked + "; ";
    if (opened >= 0)
        return "opened";
    if (told != "ErrorCode " + std::to_string(int32_t(ChangedWhileRead)) + " style 16; ")
        return "told " + told;
    if (doc.GetLineCount() > 1 || doc.m_bModified)
        return "refused with lines or modified";
    return "";
}

/// The grown and written-longer cases over the storages whose reading in place is (inPlace
/// true) or is not wanted, the file changed as each work item of the open starts and, for
/// lines read in place, once the open has returned.
void GrowOrWriteLonger(bool inPlace)
{
    const std::u16string text = Text();
    const struct {
        const char* name;
        ov::test::EFileChange kind;
        bool opens;
    } changes[] = {{"grown", ov::test::EFileChange::Grown, true},
                   {"cut and written longer", ov::test::EFileChange::CutAndWrittenLonger, false}};
    for (const ov::test::CSourceEncoding& encoding : ov::test::SourceEncodings) {
        const std::string bytes = SourceBytes(encoding.codePage, text);
        // The grown cases of this encoding that opened and that were refused.
        int grownOpened = 0, grownRefused = 0;
        for (const CTextStorage& storage : TextStorages) {
            if ((std::string(storage.name) == "read_in_place") != inPlace)
                continue;
            const auto open = [&](ov::test::CAgedTestFile& file, CBasicDoc& doc, CChangeAtItem& atItem) {
                doc.NewDocument(2);
                doc.m_pParallelReadTuning = &Tuning;
                std::optional<CItemHook> changing(std::in_place, atItem);
                const int64_t opened = OpenInStorage(doc, file.Path(), encoding.codePage, storage);
                // Every item of the open has run before the hook goes (a member of the loop
                // team that claimed no block may start after the open returned): whether the
                // open met the change is the same in every run, never a race with its end.
                while (!ov::WorkPoolIdle())
                    std::this_thread::yield();
                changing.reset();
                return opened;
            };
            CChangeAtItem counted;
            {
                ov::test::CAgedTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                ASSERT_EQ(open(file, doc, counted), int64_t(bytes.size()));
            }
            // At each item, and (read in place) after the last one: the moment a member of the
            // open's loop team that claimed no block may reach.
            const int items = counted.items.load();
            for (const auto& change : changes)
            for (int at = 0; at < items + (inPlace ? 1 : 0); ++at) {
                SCOPED_TRACE(std::string(change.name) + ", " + encoding.name + ", " + storage.name + ", " +
                             (at < items ? "at work item " + std::to_string(at) + " of " + std::to_string(items)
                                         : std::string("after the open")));
                ov::test::CAgedTestFile file(bytes);
                CBasicDoc doc(nullptr, nullptr);
                CScriptedPrompt prompt;
                doc.m_pPrompt = &prompt;
                const std::string path(file.m_path.begin(), file.m_path.end());
                CChangeAtItem atItem{path, bytes, change.kind, at};
                const int64_t opened = open(file, doc, atItem);
                const bool met = atItem.items.load() > at;
                if (!met) {
                    ASSERT_NO_FATAL_FAILURE(ov::test::ChangeFile(path, bytes, change.kind));
                }
                const std::string refused = RefusedInWords(opened, prompt, doc);
                if (refused.empty()) {
                    // The one race tolerated: over lines read in place, a member of the
                    // line-end scan's loop team that claimed no block is not waited for by
                    // the scan's calling thread, so the item hook's append of that member may
                    // run while the open's end check reads the file's status. An append moves
                    // the file's times before its size, and a status read between the two is
                    // a rewrite of the same size to the check (only the bytes could tell
                    // them apart): refused in words then, never shown wrong. It needs that
                    // member and that moment, about 1 run in 300 under load, so at most one
                    // grown case of an encoding is refused and at least one opens (a fault
                    // refusing every grown file fails). The other storages wait for every
                    // item before the check and refuse no grown file.
                    EXPECT_TRUE(!change.opens || inPlace) << "a grown file refused";
                    EXPECT_TRUE(met) << "refused a file it read whole before the change";
                    grownRefused += change.opens ? 1 : 0;
                    continue;
                }
                grownOpened += change.opens ? 1 : 0;
                EXPECT_EQ(refused, "opened");
                EXPECT_EQ(opened, int64_t(bytes.size()));
                ASSERT_TRUE(IsInStorage(doc, storage));
                // A storage that copied every line shows the text as opened (a change after
                // its copies is none of its own); lines read in place show it or refuse in
                // words.
                EXPECT_EQ(FirstWrongLine(doc, !doc.ReadsLinesInPlace()), "");
            }
        }
        EXPECT_GE(grownOpened, 1) << encoding.name << ": no grown file opened";
        EXPECT_LE(grownRefused, 1) << encoding.name << ": grown files refused more than the one race allows";
    }
}

}  // namespace

TEST(OpenChangedDuringRead, AFileThatGrowsOpensWithTheBytesItHadOneWrittenLongerFails)
{
    GrowOrWriteLonger(false);
}

TEST(OpenChangedDuringRead, AFileThatGrowsOrIsWrittenLongerReadInPlace)
{
    GrowOrWriteLonger(true);
}
