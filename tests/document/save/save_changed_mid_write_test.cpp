// A save that another program's change of the source file meets while the save reads its
// lines read in place (the save's own seam changes the file between two lines it writes,
// never a timing): Save As onto a new file and over another one, Save a Copy, a write of
// some lines, and a save into another encoding. Each fails with the file-changed status
// (which the window words), the target is as it was (absent, or its old bytes), no
// temporary file is left, and the document keeps its text, its records, its history and
// its modified flag. Over UTF-8, UTF-16 LE and code page 1252, the file cut, grown,
// rewritten with the same size, written longer or replaced by a rename.

#include "core/document/basic_doc.h"
#include "core/document/read/source_watch.h"
#include "core/document/save/save_driver.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov::test::CChangeAtItem;
using ov::test::CChangeAtReadPoints;
using ov::test::EFileChange;

constexpr int Lines = 3000;
/// The line an edit holds in memory: the save encodes it between runs copied as they lie.
constexpr int64_t Edited = 1500;

std::u16string LineText(int i)
{
    const std::string line = std::to_string(i) + " line saved from the file caf";
    return std::u16string(line.begin(), line.end()) + u"\u00E9";
}

std::u16string Text()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i)
        text += LineText(i) + u"\n";
    return text;
}

/// What another program does, the table's cases and the two kept apart from it.
struct CChange {
    const char* name;
    EFileChange kind;
};
std::vector<CChange> Changes()
{
    std::vector<CChange> all;
    for (const ov::test::CFileChange& change : ov::test::FileChanges)
        all.push_back({change.name, change.kind});
    all.push_back({"grown", EFileChange::Grown});
    all.push_back({"cut and written longer", EFileChange::CutAndWrittenLonger});
    return all;
}

/// A road of saving: its target, whether another file lies there first, and the call.
struct CRoad {
    const char* name;
    bool targetExists;
    std::function<int64_t(CBasicDoc&, const std::u16string& target, uint32_t codePage)> save;
};
std::vector<CRoad> Roads()
{
    return {
        {"save as a new file", false,
         [](CBasicDoc& d, const std::u16string& t, uint32_t cp) { return d.SaveFile(t.c_str(), cp, false, 0, false); }},
        {"save as over another file", true,
         [](CBasicDoc& d, const std::u16string& t, uint32_t cp) { return d.SaveFile(t.c_str(), cp, false, 0, false); }},
        {"save a copy", true,
         [](CBasicDoc& d, const std::u16string& t, uint32_t cp) { return d.SaveFile(t.c_str(), cp, false, 0, true); }},
        {"write some lines", true,
         [](CBasicDoc& d, const std::u16string& t, uint32_t cp) {
             return d.SaveLines(t.c_str(), cp, false, 0, 10, Lines - 10, nullptr, nullptr, false, false);
         }},
        {"save as in another encoding", false,
         [](CBasicDoc& d, const std::u16string& t, uint32_t cp) {
             return d.SaveFile(t.c_str(), cp == 65537 ? 65001 : 65537, false, 0, false);
         }},
    };
}

std::u16string Wide(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::u16string(narrow.begin(), narrow.end());
}

/// The folder's file names but the source's and the target's: a temporary file the save
/// left behind.
std::vector<std::string> Leftovers(const fs::path& folder, const fs::path& source, const fs::path& target)
{
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path() != source && entry.path() != target)
            left.push_back(entry.path().filename().string());
    return left;
}

/// The document opened with its lines read in place from the file, line Edited typed on (held
/// in memory, the document modified).
void OpenEdited(CBasicDoc& doc, const std::u16string& path, uint32_t codePage)
{
    doc.NewDocument(2);
    ASSERT_GE(OpenInStorage(doc, path.c_str(), codePage, TextStorages[2]), 0);
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    CPointU at{0, Edited};
    CBasicDoc::CInsertOptions options;
    const char16_t* typed = u"x";
    options.m_pEnd = typed + 1;
    ASSERT_EQ(doc.InsertStringLogical(at, typed, false, false, true, 0, 0, options), ov::S_OK);
    ASSERT_TRUE(doc.m_bModified);
}

}  // namespace

TEST(SaveChangedMidWrite, EverySaveFailsInWordsAndHarmsNeitherTheTargetNorTheDocument)
{
    const std::u16string text = Text();
    const fs::path folder = fs::path(testing::TempDir()) / ("save_changed_mid_write_" + std::to_string(::getpid()));
    ASSERT_TRUE(fs::create_directory(folder));
    struct CRemove {
        const fs::path& folder;
        ~CRemove() { fs::remove_all(folder); }
    } remove{folder};
    const fs::path source = folder / "source.txt", target = folder / "target.txt";
    const std::string oldTarget = "the other file's bytes\n";
    const std::vector<CChange> changes = Changes();
    for (const ov::test::CSourceEncoding& encoding : ov::test::SourceEncodings) {
        const std::string bytes = ov::test::SourceBytes(encoding.codePage, text);
        for (const CRoad& road : Roads()) {
            // The save over the unchanged file: it works, and its points are counted.
            CChangeAtItem counted;
            {
                std::ofstream(source, std::ios::binary) << bytes;
                CBasicDoc doc(nullptr, nullptr);
                ASSERT_NO_FATAL_FAILURE(OpenEdited(doc, Wide(source), encoding.codePage));
                std::optional<CChangeAtReadPoints> counting(std::in_place, counted);
                const int64_t saved = road.save(doc, Wide(target), encoding.codePage);
                counting.reset();
                ASSERT_GT(saved, 0) << encoding.name << ", " << road.name << ": " << std::hex << doc.m_hrSave;
                fs::remove(target);
            }
            const int points = counted.items.load();
            ASSERT_GT(points, 2) << encoding.name << ", " << road.name << ": the save met no point between its reads";
            for (const int at : {0, points / 2, points - 1})
            for (const CChange& change : changes) {
                SCOPED_TRACE(std::string(encoding.name) + ", " + road.name + ", " + change.name + " at point " +
                             std::to_string(at) + " of " + std::to_string(points));
                fs::remove(source);
                {
                    std::ofstream(source, std::ios::binary) << bytes;
                }
                if (road.targetExists)
                    std::ofstream(target, std::ios::binary) << oldTarget;
                CBasicDoc doc(nullptr, nullptr);
                ASSERT_NO_FATAL_FAILURE(OpenEdited(doc, Wide(source), encoding.codePage));
                const ov::test::CState before = ov::test::StateOf(doc);
                const CStrLine* edited = doc.RecordAt(Edited);
                ASSERT_TRUE(edited && edited->m_pText);
                const std::u16string editedText(edited->m_pText->Text(), size_t(edited->m_pText->m_nLen));

                CChangeAtItem atPoint{source.string(), bytes, change.kind, at};
                std::optional<CChangeAtReadPoints> changing(std::in_place, atPoint);
                const int64_t saved = road.save(doc, Wide(target), encoding.codePage);
                changing.reset();
                ASSERT_GT(atPoint.items.load(), at) << "the save did not reach the point";

                EXPECT_EQ(saved, -1);
                EXPECT_EQ(uint32_t(doc.m_hrSave), uint32_t(StatusSaveSourceChanged)) << std::hex << doc.m_hrSave;
                if (road.targetExists)
                    EXPECT_EQ(ov::test::FileBytesAt(Wide(target)), oldTarget) << "the target lost its bytes";
                else
                    EXPECT_FALSE(fs::exists(target)) << "a target was made";
                EXPECT_EQ(Leftovers(folder, source, target), std::vector<std::string>{});
                EXPECT_TRUE(ov::test::StateOf(doc) == before) << "the document's records, history or flag changed";
                EXPECT_TRUE(doc.m_bModified);
                const CStrLine* still = doc.RecordAt(Edited);
                ASSERT_TRUE(still && still->m_pText);
                EXPECT_TRUE(std::u16string(still->m_pText->Text(), size_t(still->m_pText->m_nLen)) == editedText);
                fs::remove(target);
            }
        }
    }
}
