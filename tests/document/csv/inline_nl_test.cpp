// Line breaks held inside line texts: the records of a zone over every line storage, the
// checking and splitting forms, the undo step of the split and its round trip with the
// joins of the separator layout, parallel zones and a line that cannot be read.

#include "core/document/csv/inline_nl.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/files.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// As an int32_t this status is negative, so a check that finds breaks can't be told from a failure
// by its sign. The tests compare the exact value.
constexpr int32_t HoldsBreaks = int32_t(0xA0000048u);
// RemoveInlineNL gives this both for the binary code page and for a line that cannot be read. A
// single zone answers the binary page with NotImpl instead.
constexpr int32_t Fail = int32_t(0x80004005u);
constexpr int32_t NotImpl = int32_t(0x80004001u);

// Sets the global thread limit for one scope. Declare it before the document, as the tests do, so
// that the document is destroyed while the limit still holds.
class CMaxThreads {
public:
    // The initialiser saves the old limit before the body overwrites it, and the destructor puts
    // that value back even when an ASSERT leaves the test early.
    explicit CMaxThreads(int n) : m_saved(g_nMaxThread) { g_nMaxThread = n; }
    ~CMaxThreads() { g_nMaxThread = m_saved; }

private:
    int m_saved;
};

enum class EStorage { Memory, TempFile, Utf16Le, Utf16Be, Utf8 };

struct CStorageCase {
    const char* name;
    EStorage storage;
};

const CStorageCase Storages[] = {
    {"memory", EStorage::Memory},        {"temp_file", EStorage::TempFile}, {"utf16_le_file", EStorage::Utf16Le},
    {"utf16_be_file", EStorage::Utf16Be}, {"utf8_file", EStorage::Utf8},
};

// Encodes unit by unit, so the text must hold no surrogates. U+0A0D becomes 0D 0A in little
// endian, the very bytes of a CR LF in a one-byte text, but E0 A8 8D in UTF-8. The two
// memory-based storages never get here, because FillLines returns before it needs bytes.
std::string Bytes(const std::u16string& text, EStorage storage)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (storage == EStorage::Utf16Le) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        } else if (storage == EStorage::Utf16Be) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// Fills doc with the lines (LF ends, the last none) in the storage. File storages read
/// every line in place from the file, one record per given line: the CR and LF units
/// inside a line stay in its stored bytes, as the text of a joined record would.
bool FillLines(CTestDoc& doc, EStorage storage, const std::vector<std::u16string>& lines,
               std::unique_ptr<CTempTestFile>& file)
{
    if (storage == EStorage::Memory || storage == EStorage::TempFile) {
        doc.AppendLines(lines);
        if (storage == EStorage::TempFile) {
            // The limit has to be lowered before SetWriteTempSub, which must return 1 for the
            // lines to count as stored.
            doc.m_nLoadedLimit = 4;
            if (doc.SetWriteTempSub() != 1)
                return false;
        }
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        return true;
    }
    std::string all;
    // Byte offset and byte length of each line, without its separator. In UTF-16 "ok" is (0, 4),
    // its LF takes two bytes, and the six units of the next line give (6, 12).
    std::vector<std::pair<uint64_t, uint32_t>> spans;
    int32_t longest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string b = Bytes(lines[i], storage);
        // The offset is the size of the buffer before this line is added, so the append has to
        // come after the span is stored.
        spans.emplace_back(all.size(), uint32_t(b.size()));
        all += b;
        if (i + 1 < lines.size())
            all += Bytes(u"\n", storage);
        // Counted in UTF-16 units, not in stored bytes, whatever the encoding.
        longest = std::max(longest, int32_t(lines[i].size()));
    }
    // The caller owns the file, so it is still there after the return, when the lines are read
    // from it.
    file = std::make_unique<CTempTestFile>(all);
    if (ov::Failed(doc.m_File.Open(file->Path())))
        return false;
    // Has to match the encoding that Bytes wrote, or the stored bytes would decode to other text.
    const uint32_t cp = storage == EStorage::Utf16Le ? 65537 : storage == EStorage::Utf16Be ? 65538 : 65001;
    doc.m_nFileCodePage = cp;
    doc.m_nCodePage = cp;
    doc.m_File.m_bFileBased = 1;
    doc.m_nMaxLineLength = longest;
    for (size_t i = 0; i < spans.size(); ++i) {
        // Inserting at the current count appends, which keeps the records in the order of the
        // spans.
        auto* rec = reinterpret_cast<CStrLine*>(doc.m_aLines.InsertAt(doc.m_aLines.m_nCount));
        rec->SetStoredPos(spans[i].first);
        // The separator is not part of the stored length. Only the flags tell that the line ends
        // in LF, so every break inside the stored bytes counts as text.
        rec->m_cbStored = spans[i].second;
        rec->m_byFlags = uint8_t(LINE_IN_SOURCE | (i + 1 < spans.size() ? LineEndLf : LineEndNone));
    }
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    return true;
}

// A copy of a replace record that owns its text. The defaulted comparison covers the four
// coordinates and the text, so a wrong run fails a test even when its position is right.
struct CRec {
    int64_t x0, y0, x1, y1;
    std::u16string text;
    friend bool operator==(const CRec&, const CRec&) = default;
};

// Lets a failed comparison print the records with CR and LF by name, since raw breaks would tear
// the message apart. Any other unit shows as a question mark.
std::ostream& operator<<(std::ostream& os, const CRec& r)
{
    os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ") [";
    for (char16_t c : r.text)
        os << (c == u'\r' ? "CR" : c == u'\n' ? "LF" : "?");
    return os << "]";
}

/// One zone over lines [first, end): its status and its records in line order.
int32_t Zone(CDocCore& doc, int64_t first, int64_t end, bool check, std::vector<CRec>& out)
{
    std::vector<CReplaceInfo> list;
    // Local to the call like the list, so the texts are copied into strings before both go away.
    CInlineNLHeap heap;
    std::mutex lock;
    const int32_t status = doc.AsyncRemoveInlineNLZone(first, end, &list, &heap, &lock, check, false);
    // Drops the records of an earlier call. The storage test passes the same vector again and
    // expects it to be empty after a check.
    out.clear();
    for (const CReplaceInfo& r : list)
        out.push_back({r.m_ptStart.x, r.m_ptStart.y, r.m_ptEnd.x, r.m_ptEnd.y,
                       std::u16string(r.m_pText, size_t(r.m_nLength))});
    return status;
}

// The lines from TextLines carry their ends, so joining them gives the whole text. Equal joins
// before and after a split show that no unit was lost, added or changed.
std::u16string Joined(const std::vector<std::u16string>& lines)
{
    std::u16string all;
    for (const std::u16string& l : lines)
        all += l;
    return all;
}

/// Lines with a CR or LF inside their text (not counting the line end).
int CountEmbedded(CDocCore& doc)
{
    int n = 0;
    for (const std::u16string& l : TextLines(doc)) {
        // All trailing breaks are cut off, not just one line end. For "abc\r\n\n" the end is 3 and
        // the first break is at 3, so it does not count; for "a\r\nb\n" the end is 4 and the first
        // break is at 1, so it does. Without a break, npos is never below the end.
        size_t end = l.size();
        while (end > 0 && (l[end - 1] == u'\r' || l[end - 1] == u'\n'))
            --end;
        n += l.find_first_of(u"\r\n") < end ? 1 : 0;
    }
    return n;
}

const std::vector<std::u16string> PartLines = {
    u"ok",                       // 0
    u"a\r\n\r\nb",               // 1: one run of four
    u"a\rb\nc",                  // 2: two runs
    u"abc\r\n",                  // 3: a run that ends the line stays
    u"\nabc",                    // 4: a run at column 0
    u"a\r\nb",                   // 5
    u"",                         // 6
    u"x\u0A0D\u0D0Ay",           // 7: units whose bytes are 13 and 10 are no break
    u"last",                     // 8
};

const std::vector<CRec> PartRecords = {
    {1, 1, 5, 1, u"\r\n\r\n"}, {1, 2, 2, 2, u"\r"}, {3, 2, 4, 2, u"\n"}, {0, 4, 1, 4, u"\n"}, {1, 5, 3, 5, u"\r\n"},
};

class InlineNLStorageTest : public ::testing::TestWithParam<CStorageCase> {};

TEST_P(InlineNLStorageTest, RecordsCheckAndSplit)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillLines(doc, GetParam().storage, PartLines, file));
    std::vector<CRec> recs;
    ASSERT_EQ(Zone(doc, 0, doc.GetLineCount(), false, recs), 0);
    EXPECT_EQ(recs, PartRecords);
    EXPECT_EQ(Zone(doc, 0, 1, true, recs), 0) << "a zone without breaks";
    EXPECT_EQ(Zone(doc, 6, 9, true, recs), 0) << "U+0A0D and U+0D0A are no breaks";
    EXPECT_EQ(Zone(doc, 3, 9, true, recs), HoldsBreaks);
    EXPECT_TRUE(recs.empty()) << "the check makes no record";

    const std::vector<std::u16string> before = TextLines(doc);
    EXPECT_EQ(doc.RemoveInlineNL(true), HoldsBreaks);
    EXPECT_EQ(TextLines(doc), before) << "the check changes nothing";
    ASSERT_EQ(doc.RemoveInlineNL(false), 0);
    const std::vector<std::u16string> after = TextLines(doc);
    EXPECT_EQ(Joined(after), Joined(before)) << "the text is the same, only cut into lines";
    EXPECT_EQ(after.size(), before.size() + 6) << "one line per break of the five runs";
    EXPECT_EQ(CountEmbedded(doc), 0);
    EXPECT_EQ(doc.TextOf(7), u"abc\r\n") << "a run that ends a line stays in it";
    EXPECT_EQ(doc.RemoveInlineNL(true), 0) << "a run that ends a line is not embedded";
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storages, InlineNLStorageTest, ::testing::ValuesIn(Storages),
                         [](const ::testing::TestParamInfo<CStorageCase>& info) { return std::string(info.param.name); });

TEST(InlineNLTest, BinaryCodePageIsRefused)
{
    CTestDoc doc;
    doc.AppendLines({u"a\r\nb", u"c"});
    // Set after the lines are added, so the document does hold a break and the refusal comes from
    // the code page alone.
    doc.m_nCodePage = 65540;
    std::vector<CRec> recs;
    EXPECT_EQ(doc.RemoveInlineNL(true), Fail);
    EXPECT_EQ(doc.RemoveInlineNL(false), Fail);
    EXPECT_EQ(Zone(doc, 0, 2, false, recs), NotImpl);
    EXPECT_EQ(doc.GetLineCount(), 2);
}

TEST(InlineNLTest, RefusedWhileTheFileIsRead)
{
    CTestDoc doc;
    doc.AppendLines({u"a\r\nb", u"c"});
    // While this flag is set both forms return E_ABORT, and the line count checked below shows
    // that the split was not carried out.
    doc.m_bReading = 1;
    EXPECT_EQ(doc.RemoveInlineNL(true), int32_t(0x80004004u));
    EXPECT_EQ(doc.RemoveInlineNL(false), int32_t(0x80004004u));
    doc.m_bReading = 0;
    EXPECT_EQ(doc.GetLineCount(), 2);
}

TEST(InlineNLTest, ParallelZonesGiveTheResultOfOneZone)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(i % 7 == 3 ? u"r" + std::u16string(size_t(i % 3 + 1), u'\n') + u"s\r\nt" : u"plain line");
    std::vector<std::u16string> results[2];
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel);
        CMaxThreads threads(parallel ? 8 : 1);
        CTestDoc doc;
        doc.AppendLines(lines);
        // Far fewer than the 400 lines, so the work can be shared out once more than one thread is
        // allowed.
        doc.m_nInlineNLZoneLines = 10;
        const std::vector<std::u16string> before = TextLines(doc);
        ASSERT_EQ(doc.RemoveInlineNL(true), HoldsBreaks);
        ASSERT_EQ(doc.RemoveInlineNL(false), 0);
        results[parallel] = TextLines(doc);
        EXPECT_EQ(Joined(results[parallel]), Joined(before));
        EXPECT_EQ(CountEmbedded(doc), 0);
        // The counter covers the check and the split together, so 2 means one start for each call.
        // Another call of RemoveInlineNL above this line would change both expected numbers.
        EXPECT_EQ(doc.m_nThreadStarts.load(), parallel ? 8 : 2) << "halved zones; one thread gives one zone";
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(InlineNLTest, SplitIsOneUndoStepWhenTheHistoryHoldsSteps)
{
    CTestDoc doc;
    doc.AppendLines({u"h", u"a\r\nb", u"c\nd"});
    EXPECT_TRUE(doc.IsUndoEmpty());
    ASSERT_EQ(doc.RemoveInlineNL(false), 0);
    EXPECT_TRUE(doc.IsUndoEmpty()) << "an empty history needs no step";
    EXPECT_EQ(doc.GetLineCount(), 5);

    CTestDoc edited;
    edited.AppendLines({u"h", u"a\r\nb", u"c\nd"});
    const std::vector<std::u16string> original = TextLines(edited);
    CPointU pos{1, 0};
    // Typing puts a step into the history, which is what makes the split record one of its own.
    // The first document has no such step.
    TypeText(edited, pos, u"!");
    const std::vector<std::u16string> typed = TextLines(edited);
    ASSERT_EQ(edited.RemoveInlineNL(false), 0);
    const std::vector<std::u16string> split = TextLines(edited);
    EXPECT_EQ(split.size(), 5u);
    // The flag picks the direction: false undoes, true redoes. The first undo has to take back the
    // whole split and leave the typed mark in place.
    ASSERT_TRUE(UndoOnce(edited, false));
    EXPECT_EQ(TextLines(edited), typed) << "undo joins the lines again";
    ASSERT_TRUE(UndoOnce(edited, false));
    EXPECT_EQ(TextLines(edited), original);
    ASSERT_TRUE(UndoOnce(edited, true));
    ASSERT_TRUE(UndoOnce(edited, true));
    EXPECT_EQ(TextLines(edited), split) << "redo splits them again";
}

TEST(InlineNLTest, RedoListIsDroppedWhenTheSplitIsNotRecorded)
{
    CTestDoc doc;
    doc.AppendLines({u"h", u"a\r\nb"});
    CPointU pos{1, 0};
    TypeText(doc, pos, u"!");
    // Leaves the undo list empty and one step on the redo list, the state in which the split
    // records nothing.
    ASSERT_TRUE(UndoOnce(doc, false));
    ASSERT_FALSE(doc.IsRedoEmpty());
    ASSERT_TRUE(doc.IsUndoEmpty());
    ASSERT_EQ(doc.RemoveInlineNL(false), 0);
    EXPECT_TRUE(doc.IsRedoEmpty()) << "a redo step would replay onto moved lines";
    EXPECT_FALSE(UndoOnce(doc, true));
    EXPECT_EQ(doc.GetLineCount(), 3);
}

/// A source of temporary-file reads that fail: the store's descriptor reads from a file
/// opened for writing only until the guard goes.
class CUnreadableTempFile {
public:
    // The temporary file must already be open, and the document must outlive the guard, because
    // the destructor writes to the same descriptor.
    explicit CUnreadableTempFile(CDocCore& doc) : m_fd(ov::FileDescriptor(doc.m_TempLineFile.m_hFile))
    {
        // Keeps the real file open under a second number while m_fd points elsewhere.
        m_saved = dup(m_fd);
        char name[] = "/tmp/ovinlXXXXXX";
        const int w = mkstemp(name);
        unlink(name);
        // The name is already unlinked, so the file is opened again through its descriptor in
        // /proc, which needs Linux. The new descriptor is write-only, so a read from it fails with
        // EBADF.
        const int wo = w >= 0 ? open(("/proc/self/fd/" + std::to_string(w)).c_str(), O_WRONLY) : -1;
        if (w >= 0)
            close(w);
        if (wo >= 0) {
            // Replaces the file behind the same descriptor number, so the store goes on using its
            // handle and notices nothing until it reads.
            dup2(wo, m_fd);
            close(wo);
        }
    }
    ~CUnreadableTempFile()
    {
        // dup2 closes the write-only file and puts the real one back under the old number. The
        // saved copy can be closed only after that.
        dup2(m_saved, m_fd);
        close(m_saved);
    }

private:
    int m_fd;
    int m_saved = -1;
};

TEST(InlineNLTest, UnreadableTempLineIsAFailureNotAnAnswer)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 64; ++i)
        lines.push_back(std::u16string(200, u'a') + (i == 50 ? u"\r\nb" : u""));
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        CMaxThreads maxThreads(threads);
        CTestDoc doc;
        doc.m_TempLineFile.SetGeometryForTest(12, 64);
        doc.AppendLines(lines);
        doc.m_nLoadedLimit = 4;
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        doc.m_nInlineNLZoneLines = 8;
        // Has to come before the descriptor is swapped, so that pending data goes to the real
        // file.
        doc.m_TempLineFile.Flush(true);
        // The first block stays cached: only the later zones meet the failing reads.
        ASSERT_EQ(doc.TextOf(0), lines[0]);
        const int64_t count = doc.GetLineCount();
        {
            // The inner scope ends the guard before the lines are read again below. Inside it the
            // check must return neither 0 nor HoldsBreaks, since either would be an answer about
            // lines it could not read.
            CUnreadableTempFile broken(doc);
            EXPECT_EQ(doc.RemoveInlineNL(true), Fail);
            EXPECT_EQ(doc.RemoveInlineNL(false), Fail);
        }
        EXPECT_EQ(doc.GetLineCount(), count) << "nothing is applied";
        EXPECT_EQ(doc.TextOf(50), lines[50]);
        EXPECT_EQ(doc.RemoveInlineNL(true), HoldsBreaks) << "readable again";
    }
}

TEST(InlineNLTest, RoundTripWithTheJoinsOfTheLayout)
{
    CTestDoc doc;
    doc.AppendLines({u"h1,h2", u"a,\"b", u"c\"", u"d,\"e", u"", u"f\"", u"g,h"}, LineEndCrLf);
    doc.m_nCsvMode = 1;  // quoted cells that may hold line breaks
    const std::vector<std::u16string> original = TextLines(doc);
    CPointU pos{0, 0};
    // Without a step in the history the split would not be recorded, and the walk through the
    // states below would come up one undo short.
    TypeText(doc, pos, u"x");
    const std::vector<std::u16string> typed = TextLines(doc);
    const int64_t n = doc.GetLogicalLines();
    CDocProgress progress;
    doc.AdjustSepPos2(0, n, 0, n, true, 0x08, -1, &progress, nullptr);
    const std::vector<std::u16string> joined = TextLines(doc);
    // The quoted cell of the second line takes in one more line and that of the fourth takes in
    // two, so seven lines become four.
    ASSERT_EQ(joined.size(), 4u);
    ASSERT_EQ(doc.RemoveInlineNL(false), 0);
    EXPECT_EQ(TextLines(doc), typed) << "the split gives back the lines the layout joined";
    // Each state comes back by undo, in order, and redo walks forward again.
    const std::vector<std::vector<std::u16string>> states = {original, typed, joined, typed};
    // Four states mean three steps: typing, join and split. Counting down to 1 compares with the
    // state before each step and keeps the unsigned index from wrapping.
    for (size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), states[k - 1]) << "undo to state " << k - 1;
    }
    for (size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), states[k]) << "redo to state " << k;
    }
}

/// The lines a split gives: each run of CR and LF that more text follows becomes its line
/// ends (a CR LF pair one end, any other unit one end), the rest stays.
std::vector<std::u16string> SplitModel(const std::vector<std::u16string>& textLines)
{
    std::vector<std::u16string> out;
    for (const std::u16string& whole : textLines) {
        size_t textEnd = whole.size();
        // The line's own end is the trailing CR LF, CR or LF (none on the last line).
        if (textEnd >= 2 && whole.compare(textEnd - 2, 2, u"\r\n") == 0)
            textEnd -= 2;
        else if (textEnd >= 1 && (whole[textEnd - 1] == u'\r' || whole[textEnd - 1] == u'\n'))
            textEnd -= 1;
        // Everything from tail on is copied unchanged, the trailing run together with the line's
        // own end. A line made only of breaks has tail 0, skips the loop and comes out whole.
        size_t tail = textEnd;
        while (tail > 0 && (whole[tail - 1] == u'\r' || whole[tail - 1] == u'\n'))
            --tail;
        std::u16string current;
        for (size_t i = 0; i < tail;) {
            const char16_t c = whole[i];
            if (c != u'\r' && c != u'\n') {
                current += c;
                ++i;
                continue;
            }
            // CR LF is taken as a pair only in that order; LF CR gives two line ends.
            const size_t n = c == u'\r' && i + 1 < tail && whole[i + 1] == u'\n' ? 2 : 1;
            out.push_back(current + whole.substr(i, n));
            current.clear();
            i += n;
        }
        // Runs for every input line, even an empty one, so the result never has fewer lines than
        // the input.
        out.push_back(current + whole.substr(tail));
    }
    return out;
}

// A xorshift generator. The state must not be zero, because zero would only yield zeros.
struct CRng {
    uint64_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    }
};

TEST(InlineNLTest, SplitFollowsTheModelAndUndoesToTheLinesBefore)
{
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        // The odd factor keeps the state nonzero for each seed used here, and the fixed seeds make
        // a failing case repeatable.
        CRng rng{seed * 0x9E3779B97F4A7C15ull};
        // The draws happen in this order, so adding or moving one changes the document that every
        // seed stands for.
        const bool tempFile = rng.Next() % 2 != 0, parallel = rng.Next() % 2 != 0, edited = rng.Next() % 2 != 0;
        std::vector<std::u16string> lines(1 + rng.Next() % 40);
        // Each line gets zero to eight units, and CR and LF are as likely as the letters, so empty
        // lines, long runs and runs at either end come up often.
        for (std::u16string& l : lines)
            for (uint32_t k = rng.Next() % 9; k > 0; --k)
                l += u"ab\r\n"[rng.Next() % 4];
        SCOPED_TRACE("seed " + std::to_string(seed) + (tempFile ? " temp file" : " memory") +
                     (parallel ? " parallel" : "") + (edited ? " edited" : ""));
        CMaxThreads threads(parallel ? 8 : 1);
        CTestDoc doc;
        doc.AppendLines(lines);
        doc.m_nInlineNLZoneLines = 3;
        if (tempFile) {
            doc.m_nLoadedLimit = 4;
            ASSERT_EQ(doc.SetWriteTempSub(), 1);
        }
        if (edited) {
            CPointU pos{0, 0};
            TypeText(doc, pos, u"x");
        }
        // Taken after the typing, because the x may turn a run at the start of the first line into
        // one between text.
        const std::vector<std::u16string> before = TextLines(doc);
        const std::vector<std::u16string> expected = SplitModel(before);
        // The model adds a line for each break it cuts at and never drops one, so a different
        // count means that there was something to split.
        const bool embedded = expected.size() != before.size();
        EXPECT_EQ(doc.RemoveInlineNL(true), embedded ? HoldsBreaks : 0);
        ASSERT_EQ(doc.RemoveInlineNL(false), 0);
        EXPECT_EQ(TextLines(doc), expected);
        EXPECT_EQ(doc.RemoveInlineNL(true), 0);
        // Only here is the split sure to be the latest step. With nothing to split, the undo could
        // take back the typing instead.
        if (edited && embedded) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(TextLines(doc), before);
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(TextLines(doc), expected);
        }
    }
}

}  // namespace
