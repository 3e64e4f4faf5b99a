// A seeded model check of a document kept in a temporary line file: lookups, typing and
// deletions, releases, worker texts through staging, and cache flushes, against a vector
// of strings, with a cache of four 4 KiB blocks and at most 16 loaded lines.

#include "tests/support/document/test_doc.h"

#include "core/document/read/thread_buf.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// The length is drawn from 0 to most, both included, so empty lines turn up too. The text holds
// only a to z, which sets it apart from the capitals typed later.
std::u16string RandomText(std::mt19937_64& rng, size_t most)
{
    std::u16string s(rng() % (most + 1), u'a');
    for (auto& c : s)
        c = char16_t(u'a' + rng() % 26);
    return s;
}

// Runs seeded operations on doc and the model alike; staging only with a line file.
void RunOperations(CTestDoc& doc, std::vector<std::u16string>& model, std::mt19937_64& rng, int steps,
                   std::ostringstream& log)
{
    for (int step = 0; step < steps; ++step) {
        // The model must hold at least one line, since the draw divides by its size. No operation
        // adds or removes lines, so the count stays fixed.
        const int64_t line = int64_t(rng() % model.size());
        const int op = int(rng() % 6);
        // Logged before the operation runs, so the log of a failed check ends with the step that
        // failed.
        log << step << ": op " << op << " line " << line << "\n";
        if (op == 0) {
            CStrLine* rec = doc.GetStrLine(line);
            ASSERT_NE(rec, nullptr) << log.str();
            ASSERT_EQ(std::u16string(rec->GetText(), size_t(rec->GetLength())), model[size_t(line)]) << log.str();
            const size_t k = size_t(rng() % model.size());
            const std::u16string other = doc.TextOf(int64_t(k));
            ASSERT_EQ(other == u"<none>" ? u"" : other, model[k]) << "line " << k << "\n" << log.str();
        } else if (op == 1) {
            CStrLine* rec = doc.GetStrLine(line);
            ASSERT_NE(rec, nullptr) << log.str();
            // InsertChar moves pos past the new unit, so the model inserts at pos - 1: typing at 3
            // leaves pos at 4 and the model inserts at 3.
            int32_t pos = int32_t(rng() % (model[size_t(line)].size() + 1));
            const char16_t c = char16_t(u'A' + rng() % 26);
            rec->InsertChar(&doc, c, pos, line);
            model[size_t(line)].insert(size_t(pos - 1), 1, c);
        } else if (op == 2) {
            CStrLine* rec = doc.GetStrLine(line);
            ASSERT_NE(rec, nullptr) << log.str();
            const int32_t len = int32_t(model[size_t(line)].size());
            // A half-open range within the line: with length 5, first is 0 to 5 and end is first
            // to 5. Empty deletions are drawn too and must change nothing.
            const int32_t first = int32_t(rng() % (len + 1));
            const int32_t end = first + int32_t(rng() % (len - first + 1));
            rec->DeleteString(&doc, first, end, line, nullptr, 0, nullptr, 0);
            model[size_t(line)].erase(size_t(first), size_t(end - first));
        } else if (op == 3) {
            // The model stays as it is, because releasing a line must not lose its text.
            doc.ReleaseLine(line);
        } else if (op == 4) {
            CThreadBuf staging(&doc, true, true);
            for (int k = 0; k < 8; ++k) {
                const int64_t target = int64_t(rng() % model.size());
                const std::u16string text = RandomText(rng, 300);
                staging.m_nLine = target;
                ASSERT_EQ(doc.RecordAt(target)->StoreTextInLineFile(&doc, text.data(), int32_t(text.size()), staging),
                          ov::S_OK);
                // One line may be drawn twice in a batch. The model keeps the later text, so the
                // later staged one must win after the flush.
                model[size_t(target)] = text;
                log << "   staged " << target << " (" << text.size() << ")\n";
            }
            ASSERT_TRUE(doc.FlushStaging(staging)) << log.str();
        } else {
            doc.m_TempLineFile.Flush(rng() % 2 == 0);
        }
        // The 16 repeats the limit both tests set in m_nLoadedLimit; change them together.
        ASSERT_LE(doc.m_aLoadedLines.size(), 16u);
    }
}

void ExpectAllLines(CTestDoc& doc, const std::vector<std::u16string>& model, const std::ostringstream& log)
{
    for (size_t i = 0; i < model.size(); ++i) {
        const std::u16string text = doc.TextOf(int64_t(i));
        ASSERT_EQ(text == u"<none>" ? u"" : text, model[i]) << "line " << i << "\n" << log.str();
    }
}

TEST(LineStoreModel, SeededOperationsMatchAVectorOfLines)
{
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        std::mt19937_64 rng(seed);
        std::vector<std::u16string> model;
        for (int i = 0; i < 200; ++i)
            model.push_back(RandomText(rng, 40));
        CTestDoc doc;
        doc.m_bLockedAccess = seed % 2 == 0;  // the locked readers and the shared context
        doc.AppendLines(model);
        doc.m_nLoadedLimit = 16;
        // Blocks of 2^12 = 4096 bytes, four of them.
        doc.m_TempLineFile.SetGeometryForTest(12, 4);
        doc.SetStagingBytesForTest(1024);
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        std::ostringstream log;
        RunOperations(doc, model, rng, 3000, log);
        // A failed ASSERT leaves only the helper it stands in, so the test has to ask for the
        // failure itself before going on.
        if (HasFatalFailure())
            return;
        ExpectAllLines(doc, model, log);
    }
}

// A document read in place from a UTF-8 file, edited in memory, then switched to a line
// file and edited further.
TEST(LineStoreModel, ADocumentReadInPlaceThenSwitched)
{
    for (uint64_t seed = 11; seed <= 14; ++seed) {
        std::mt19937_64 rng(seed);
        std::vector<std::u16string> model;
        std::string bytes;
        for (int i = 0; i < 150; ++i) {
            model.push_back(RandomText(rng, 40));
            // Letters a to z take one byte each in UTF-8, so narrowing unit by unit gives the
            // right bytes.
            bytes += std::string(model.back().begin(), model.back().end()) + "\n";
        }
        // The file ends with a line break, which opens one more, empty line: 151 lines in all.
        model.push_back(u"");
        CTempTestFile file(bytes);
        CTestDoc doc;
        doc.m_bLockedAccess = seed % 2 == 0;
        // 65001 is the code page number of UTF-8.
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
        doc.m_nLoadedLimit = 16;
        doc.m_TempLineFile.SetGeometryForTest(12, 4);
        doc.SetStagingBytesForTest(1024);
        std::ostringstream log;
        RunOperations(doc, model, rng, 1000, log);
        if (HasFatalFailure())
            return;
        ExpectAllLines(doc, model, log);
        log << "switch\n";
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        // Checked before any further edit, so a line lost by the switch is not blamed on a later
        // operation.
        ExpectAllLines(doc, model, log);
        RunOperations(doc, model, rng, 1000, log);
        if (HasFatalFailure())
            return;
        ExpectAllLines(doc, model, log);
    }
}

}  // namespace
