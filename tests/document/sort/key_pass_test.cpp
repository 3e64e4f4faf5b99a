// The key pass of the typed line sorts on its first key, IPv4 addresses: keys against a
// plain reference in every storage, worker count and view size; multi-selections with
// gaps; the faults that must leave the records unused; and the whole sort against GNU sort.

#include "core/document/sort/key_pass.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds small documents from generated or hand-written text, runs SortDocExtractKeys<LINE_IPV4>
// over them and compares the records with keys worked out independently. Text goes from MakeLines
// through JoinLines into OpenDoc, and the records mostly begin as Unwritten markers, so a record
// the pass skipped can be told from one keyed 0. CSortKeySeams lets a test force the number of
// workers, the piece size and a fault at a chosen item. The last test carries on into
// SortKeysOnPool and checks the resulting line order. The thread limit g_nMaxThread is shared by
// the whole process, so the parameterized fixture saves it and puts it back.
constexpr uint32_t Asc = ov::SortAscendingBit;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The address key as a person reads the rule: four dot-separated runs of one to three
/// digits, 0 to 255, no leading zero, nothing numeric after; 0 for anything else.
uint32_t ReferenceKey(std::u16string_view t, bool ignorePrefix)
{
    size_t i = 0;
    // The skip stops at a dot as well as at a digit, so ".1.2.3.4" keys 0 even with the prefix
    // rule: the first part then starts on the dot and has no digits.
    if (ignorePrefix)
        while (i < t.size() && !IsDigit(t[i]) && t[i] != u'.')
            ++i;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= t.size() || t[i] != u'.')
                return 0;
            ++i;
        }
        size_t j = i;
        while (j < t.size() && IsDigit(t[j]))
            ++j;
        const size_t n = j - i;
        // The limit of three digits also bounds v at 999, so the sum below can't overflow. A lone
        // "0" is a valid part, "01" is not.
        if (n == 0 || n > 3 || (n > 1 && t[i] == u'0'))
            return 0;
        uint32_t v = 0;
        for (size_t k = i; k < j; ++k)
            v = v * 10 + uint32_t(t[k] - u'0');
        if (v > 255)
            return 0;
        value = value << 8 | v;
        i = j;
    }
    if (i < t.size() && (IsDigit(t[i]) || t[i] == u'.'))
        return 0;
    return value;
}

// Turns one byte into one UTF-16 unit without decoding, which is right for the ASCII text passed
// here.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// Seeded lines: addresses (some with a tail), near-addresses, junk and empty lines.
std::vector<std::u16string> MakeLines(size_t n, uint32_t seed)
{
    static const char* const Near[] = {"256.1.1.1", "1.2.3.256", "300.1.1.1", "01.2.3.4", "1.02.3.4", "1.2.3.04",
                                       "1.2.3",     "1.2.3.4.5", "1..2.3.4", "1.2.3.4.", "1234.1.1.1", " 1.2.3.4",
                                       "x1.2.3.4",  "1.2.3.456", "ip=10.0.0.1", "+1.2.3.4"};
    static const char* const Tails[] = {"", "", "x", " rest", ":8080", "/24", ",x", "abc"};
    std::mt19937 rng(seed);
    std::vector<std::u16string> lines;
    for (size_t i = 0; i < n; ++i) {
        // Of the ten values, 0 to 5 make an address, 6 and 7 a near-address, 8 a run of up to 11
        // letters (possibly none), and 9 leaves the line empty.
        const unsigned kind = rng() % 10;
        std::string s;
        if (kind < 6) {
            // Few distinct values, so equal keys meet and stability shows.
            for (int p = 0; p < 4; ++p) {
                // The first two parts come from 0, 1, 100, 101, 200 and 201; the last two take any
                // byte value.
                const unsigned v = p < 2 ? rng() % 3 * 100 + rng() % 2 : rng() % 256;
                // The first part is raised to at least 1, so no generated address is 0.0.0.0. Such
                // a line would key 0 and be taken for a line without an address.
                s += (p ? "." : "") + std::to_string(std::max(v, p == 0 ? 1u : 0u));
            }
            // No tail begins with a digit or a dot, so the address before it stays valid. The
            // empty tail is listed twice to make bare addresses more frequent.
            s += Tails[rng() % 8];
        } else if (kind < 8) {
            s = Near[rng() % (sizeof(Near) / sizeof(Near[0]))];
        } else if (kind < 9) {
            for (unsigned k = rng() % 12; k > 0; --k)
                s += char('a' + rng() % 26);
        }
        lines.push_back(Widen(s));
    }
    return lines;
}

// The last line gets a newline too, so a document opened from this text has one more, empty, line
// than the list. Tests therefore take their ranges from the list and not from the document.
std::u16string JoinLines(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\n";
    return text;
}

/// One document in one storage, from a text.
struct CDocCase {
    const char* name;
    EDocStorage storage;
    uint32_t inPlaceCodePage;  // 0: FillDocument; else read in place with this code page
};

// Some tests pick entries by position, 0 for memory and 4 for the UTF-8 file, so the order
// matters. Where a code page is given, OpenDoc ignores the storage field.
const CDocCase DocCases[] = {
    {"memory", EDocStorage::Memory, 0},         {"temp_file", EDocStorage::TempFile, 0},
    {"utf16_le_file", EDocStorage::Utf16File, 0}, {"utf16_be_file", EDocStorage::Memory, 65538},
    {"utf8_file", EDocStorage::Utf8File, 0},      {"cp1252_file", EDocStorage::Memory, 1252},
};

struct COpenDoc {
    CTestDoc doc;
    // Holds the backing file while the test uses the document, whose lines may still be read from
    // it.
    std::unique_ptr<CTempTestFile> file;
};

bool OpenDoc(COpenDoc& d, const CDocCase& c, const std::u16string& text)
{
    if (!c.inPlaceCodePage)
        return FillDocument(d.doc, c.storage, text, d.file);
    std::string bytes;
    for (char16_t ch : text) {
        // Writes the high byte first, so "1" becomes the bytes 00 31.
        if (c.inPlaceCodePage == 65538) {
            bytes += char(ch >> 8);
            bytes += char(ch & 0xFF);
        } else {
            // Keeps the low byte of the unit, so the text must fit the single-byte code page; the
            // callers pass ASCII.
            bytes += char(ch);
        }
    }
    d.file = std::make_unique<CTempTestFile>(bytes);
    return LoadLinesInPlace(d.doc, d.file->Path(), c.inPlaceCodePage) == 0;
}

// An index of -7 can't be a line number, so it proves that a record was never written. The key is
// also nonzero, because 0 is a legitimate result.
std::vector<LINE_IPV4> Unwritten(size_t n) { return std::vector<LINE_IPV4>(n, LINE_IPV4{0xDEADBEEFu, -7}); }

class KeyPassTest : public ::testing::TestWithParam<CDocCase> {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    // Runs even when a failed ASSERT leaves the test body early, so a changed limit doesn't reach
    // later tests.
    void TearDown() override { g_nMaxThread = m_nThreads; }
    int m_nThreads = 0;
};

TEST_P(KeyPassTest, ParallelEqualsSerialAndTheReference)
{
    const auto lines = MakeLines(3000, 11);
    COpenDoc d;
    ASSERT_TRUE(OpenDoc(d, GetParam(), JoinLines(lines)));
    ASSERT_GE(d.doc.GetLineCount(), int64_t(lines.size()));
    g_nMaxThread = 15;
    const int64_t first = 5, end = int64_t(lines.size()) - 3;
    for (uint32_t prefix : {0u, ov::ovSortIgnorePrefix}) {
        // 64 is above the thread limit of 15 set before, yet the reported number of parts must
        // still be 64.
        for (int slots : {1, 2, 7, 15, 64}) {
            // The range has 2992 lines, which 97 doesn't divide: 30 full pieces cover 2910 and
            // leave 82.
            for (int64_t pieceLines : {0, 97}) {
                SCOPED_TRACE(testing::Message() << "slots " << slots << " piece " << pieceLines << " prefix " << prefix);
                CSortKeySeams seams;
                seams.nForceSlots = slots;
                seams.nMinItems = 4;
                seams.nPieceLines = pieceLines;
                auto keys = Unwritten(size_t(end - first));
                // Counts writes per record, starting from zero. The counters are atomic because
                // several workers may run at once, and the vector must outlive the call since the
                // seams hold a bare pointer to it. A count of 1 shows that no line was skipped or
                // keyed twice, which correct keys alone would not.
                std::vector<std::atomic<int32_t>> writes(keys.size());
                seams.pWrites = writes.data();
                int32_t parts = 0;
                // Success is any status of 0 or above; a pass with nothing to do returns 1. Column
                // -1 keys the whole line.
                ASSERT_GE(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc | prefix, nullptr,
                                                        first, end, nullptr, nullptr, &parts, nullptr, 0, &seams),
                          0);
                EXPECT_EQ(parts, slots);
                for (int64_t y = first; y < end; ++y) {
                    const LINE_IPV4& k = keys[size_t(y - first)];
                    ASSERT_EQ(writes[size_t(y - first)].load(), 1) << "line " << y << " written once";
                    ASSERT_EQ(k.index, y);
                    ASSERT_EQ(k.key, ReferenceKey(lines[size_t(y)], prefix != 0)) << "line " << y;
                }
            }
        }
    }
}

// The names become part of the test names, so gtest needs them unique and free of spaces and
// punctuation.
std::string StorageCaseName(const testing::TestParamInfo<CDocCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Storages, KeyPassTest, testing::ValuesIn(DocCases), StorageCaseName);

struct CCellCase {
    const char* name;
    uint32_t flags;
    // The expected key of each of the four lines of the test text, in document order.
    uint32_t want[4];
};

TEST(KeyPassCells, ColumnsAndUnquotedCells)
{
    const std::u16string text = u"a,10.0.0.1,x\n"
                                u"b,\"10.0.0.1\",x\n"
                                u"c\n"
                                u"d,ip=9.0.0.1\n";
    const CCellCase cases[] = {
        {"raw_column", Asc, {0x0A000001u, 0, 0, 0}},
        {"unquoted_cell", Asc | ov::ovSortUnquoteCells, {0x0A000001u, 0x0A000001u, 0, 0}},
        {"raw_column_prefix_skips_the_quote", Asc | ov::ovSortIgnorePrefix, {0x0A000001u, 0x0A000001u, 0, 0x09000001u}},
        {"unquoted_cell_prefix", Asc | ov::ovSortUnquoteCells | ov::ovSortIgnorePrefix,
         {0x0A000001u, 0x0A000001u, 0, 0x09000001u}},
    };
    for (const CDocCase& storage : {DocCases[0], DocCases[4]}) {
        COpenDoc d;
        ASSERT_TRUE(OpenDoc(d, storage, text));
        d.doc.m_nCsvMode = 1;  // the built-in comma-separated mode
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << storage.name << " " << c.name);
            auto keys = Unwritten(4);
            ASSERT_GE(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, 1, c.flags, nullptr, 0, 4, nullptr,
                                                    nullptr, nullptr),
                      0);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(keys[size_t(i)].index, i);
                EXPECT_EQ(keys[size_t(i)].key, c.want[i]) << "line " << i;
            }
        }
    }
}

/// A one-line selection of [a, b) on line y.
CSel SelOn(int64_t y, int32_t a, int32_t b) { return CSel{y, y, y, a, b, b, 0}; }

TEST(KeyPassSelections, GapsAreKeyedTopFirstWithEveryWorkerCount)
{
    std::vector<std::u16string> lines(400, u"junk");
    lines[3] = u"10.0.0.15 x";
    lines[4] = u"9.0.0.1";
    lines[150] = u"ab 192.168.1.10";
    lines[151] = u"1.2.3.4";
    // Its selection ends at 99, far beyond the 15 characters of the line, and must be cut to the
    // line end.
    lines[399] = u"255.255.255.255";
    COpenDoc d;
    ASSERT_TRUE(OpenDoc(d, DocCases[0], JoinLines(lines)));
    // Kept from the bottom of the document to the top.
    const std::vector<CSel> sels = {SelOn(399, 0, 99), SelOn(151, 3, 0), SelOn(150, 3, 15), SelOn(4, 0, 7),
                                    SelOn(3, 0, 8)};
    // Records come out from the top of the document down, the reverse of the selection list, so
    // the first one belongs to the last selection.
    const uint32_t want[] = {0x0A000001u, 0x09000001u, 0xC0A8010Au, 0, 0xFFFFFFFFu};
    const int64_t wantLines[] = {3, 4, 150, 151, 399};
    for (int slots : {1, 2, 5}) {
        for (int64_t pieceLines : {0, 1, 50}) {
            SCOPED_TRACE(testing::Message() << "slots " << slots << " piece " << pieceLines);
            CSortKeySeams seams;
            seams.nForceSlots = slots;
            seams.nMinItems = 1;
            seams.nPieceLines = pieceLines;
            // One record per selection, not per line of the range.
            auto keys = Unwritten(sels.size());
            std::vector<std::atomic<int32_t>> writes(keys.size());
            seams.pWrites = writes.data();
            ASSERT_GE(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc, nullptr, 0, 400, &sels,
                                                    nullptr, nullptr, nullptr, 0, &seams),
                      0);
            for (size_t k = 0; k < sels.size(); ++k) {
                EXPECT_EQ(writes[k].load(), 1) << k;
                EXPECT_EQ(keys[k].index, wantLines[k]) << k;
                EXPECT_EQ(keys[k].key, want[k]) << k << " (a selection ending before its start keys empty text)";
            }
        }
    }
}

struct CUnfitCase {
    const char* name;
    std::vector<CSel> sels;
    // The half-open line range given to the pass, which the selections must lie within.
    int64_t first, end;
    ov::HRESULT status;
};

TEST(KeyPassSelections, UnfitMultiSelectionsFailBeforeAnyKey)
{
    COpenDoc d;
    ASSERT_TRUE(OpenDoc(d, DocCases[0], JoinLines(std::vector<std::u16string>(20, u"1.2.3.4"))));
    const CUnfitCase cases[] = {
        {"spans_lines", {SelOn(9, 0, 1), CSel{2, 3, 3, 0, 1, 1, 0}}, 0, 20, E_SEL_SPANS_LINES},
        {"same_line", {SelOn(9, 0, 1), SelOn(9, 3, 4)}, 0, 20, E_SEL_SAME_LINE},
        {"below_range", {SelOn(15, 0, 1), SelOn(2, 0, 1)}, 0, 10, E_KEY_PASS_FAIL},
        {"above_range", {SelOn(15, 0, 1), SelOn(2, 0, 1)}, 5, 20, E_KEY_PASS_FAIL},
        {"out_of_order", {SelOn(2, 0, 1), SelOn(15, 0, 1)}, 0, 20, E_KEY_PASS_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keys = Unwritten(c.sels.size());
        EXPECT_EQ(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc, nullptr, c.first, c.end,
                                                &c.sels, nullptr, nullptr),
                  c.status);
        for (const auto& k : keys)
            EXPECT_EQ(k.index, -7) << "no record written";
    }
}

TEST(KeyPassSelections, NoItemsWriteNothingAndReturnOne)
{
    COpenDoc d;
    ASSERT_TRUE(OpenDoc(d, DocCases[0], JoinLines(std::vector<std::u16string>(20, u"1.2.3.4"))));
    const std::vector<CSel> none;
    auto keys = Unwritten(1);
    int32_t parts = 3;
    // An empty range without selections: the status is 1, distinct from the 0 of ordinary success
    // but not a failure.
    EXPECT_EQ(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc, nullptr, 7, 7, nullptr, nullptr,
                                            &parts),
              1);
    // An empty selection list is not the same as a null one: it selects nothing, even though the
    // range has 20 lines.
    EXPECT_EQ(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc, nullptr, 0, 20, &none, nullptr,
                                            &parts),
              1);
    EXPECT_EQ(keys[0].index, -7);
    EXPECT_EQ(parts, 3) << "never lowered";
}

/// Cancels at its k-th report.
struct CCancelProgress : CDocProgress {
    int m_nReports = 0;
    int m_nCancelAt = 0;
    bool ReportPos(int64_t, int64_t, bool) override
    {
        // The count is raised before the comparison, so it starts at 1 and a cancel position of 0
        // never matches. Once set, the cancel flag stays set and later reports return false too.
        if (++m_nReports == m_nCancelAt)
            m_bCancel = true;
        return !m_bCancel;
    }
};

struct CFaultCase {
    const char* name;
    CSortKeySeams seams;
    // 0 means that the case runs without a progress object.
    int cancelAt;
    ov::HRESULT status;
};

// A position of -1 leaves that fault out. The 1000 lines of the test make ten pieces of 100, so
// the faults strike with part of the work done.
CSortKeySeams FaultSeams(int64_t noMemory, int64_t unreadable, int32_t failAfter)
{
    CSortKeySeams s;
    s.nForceSlots = 4;
    s.nMinItems = 4;
    s.nPieceLines = 100;
    s.nNoMemoryItem = noMemory;
    s.nUnreadableItem = unreadable;
    s.nFailAfterPiece = failAfter;
    return s;
}

TEST(KeyPassFaults, EachGivesItsStatusAndTheDocumentIsUnchanged)
{
    const auto lines = MakeLines(1000, 5);
    const std::u16string text = JoinLines(lines);
    const CFaultCase cases[] = {
        {"no_memory_in_a_worker", FaultSeams(555, -1, -1), 0, E_PASS_NO_MEMORY},
        {"unreadable_line", FaultSeams(-1, 321, -1), 0, E_KEY_READ_FAULT},
        {"view_fails_after_piece_3", FaultSeams(-1, -1, 3), 0, E_KEY_PASS_FAIL},
        {"cancel_at_report_2", FaultSeams(-1, -1, -1), 2, E_PASS_ABORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so the modified flag checked at the end can't come from an
        // earlier one.
        COpenDoc d;
        ASSERT_TRUE(OpenDoc(d, DocCases[0], text));
        CCancelProgress progress;
        progress.m_nCancelAt = c.cancelAt;
        auto keys = Unwritten(lines.size());
        EXPECT_EQ(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), c.cancelAt ? &progress : nullptr, -1, Asc,
                                                nullptr, 0, int64_t(lines.size()), nullptr, nullptr, nullptr,
                                                nullptr, 0, &c.seams),
                  c.status);
        EXPECT_EQ(d.doc.m_bModified, 0);
    }
}

TEST(KeyPassFaults, AnUnreadableSourceLineFailsThePass)
{
    // Lines read in place from a UTF-16 BE file (read through the file, not a mapping),
    // then the file cut short or closed under the document: the reads fail.
    std::string bytes;
    for (char16_t ch : std::u16string(u"1.2.3.4\n5.6.7.8\n9.9.9.9\n")) {
        bytes += char(ch >> 8);
        bytes += char(ch & 0xFF);
    }
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cut short");
        COpenDoc d;
        d.file = std::make_unique<CTempTestFile>(bytes);
        ASSERT_EQ(LoadLinesInPlace(d.doc, d.file->Path(), 65538), 0);
        // Three lines and the empty one after the last newline; the pass below covers the first
        // three.
        ASSERT_EQ(d.doc.GetLineCount(), 4);
        if (close) {
            d.doc.m_File.Close();
        } else {
            const std::string path(d.file->m_path.begin(), d.file->m_path.end());
            // Four bytes are two UTF-16 units, so just "1." remains and even the first line can't
            // be read whole. The cut comes after loading, when the document has already found its
            // lines.
            ASSERT_EQ(::truncate(path.c_str(), 4), 0);
        }
        std::vector<LINE_IPV4> keys(3);
        EXPECT_EQ(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, Asc, nullptr, 0, 3, nullptr,
                                                nullptr, nullptr),
                  E_KEY_READ_FAULT);
    }
}

/// GNU sort's stable numeric sort on the four dotted fields, of the given lines.
std::vector<std::string> GnuSort(const std::vector<std::string>& lines, bool descending)
{
    std::string bytes;
    for (const auto& l : lines)
        bytes += l + "\n";
    CTempTestFile file(bytes);
    std::string path(file.m_path.begin(), file.m_path.end());
    // Splitting at dots makes each part a field, and -n reads its leading digits, so a tail such
    // as ":8080" in the fourth field doesn't count. The C locale keeps a comma from being read as
    // digit grouping. With -s, equal addresses keep their input order, also when the fields are
    // reversed for descending.
    const std::string cmd = std::string("LC_ALL=C sort -s -t. ") +
                            (descending ? "-k1,1nr -k2,2nr -k3,3nr -k4,4nr " : "-k1,1n -k2,2n -k3,3n -k4,4n ") + "'" + path + "'";
    std::vector<std::string> out;
    FILE* pipe = popen(cmd.c_str(), "r");
    // An empty result fails the caller's size check, so a missing program can't pass as agreement.
    if (!pipe)
        return out;
    // Longer lines would come back in pieces; the ones sent here have at most 20 characters.
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) {
        std::string s(buf);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        out.push_back(s);
    }
    pclose(pipe);
    return out;
}

TEST(KeyPassSort, StableSortAgreesWithGnuSort)
{
    const auto lines = MakeLines(20000, 2026);
    COpenDoc d;
    ASSERT_TRUE(OpenDoc(d, DocCases[0], JoinLines(lines)));
    // Makes sure at least two threads are allowed, without lowering a higher limit.
    g_nMaxThread = std::max(g_nMaxThread, 2);
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        const uint32_t flags = (descending ? 0 : Asc) | ov::ovSortStable;
        std::vector<LINE_IPV4> keys(lines.size());
        ASSERT_GE(SortDocExtractKeys<LINE_IPV4>(&d.doc, keys.data(), nullptr, -1, flags, nullptr, 0,
                                                int64_t(lines.size()), nullptr, nullptr, nullptr),
                  0);
        ASSERT_EQ(SortKeysOnPool<LINE_IPV4>(keys.data(), keys.data() + keys.size(), flags, nullptr, nullptr), 0);
        std::vector<std::string> keyed, noKey, got;
        // Lines without an address are set aside in document order, because GNU sort would read
        // numbers out of near-addresses that key 0 here.
        for (const auto& l : lines)
            (ReferenceKey(l, false) ? keyed : noKey).push_back(std::string(l.begin(), l.end()));
        std::vector<std::string> want = GnuSort(keyed, descending);
        ASSERT_EQ(want.size(), keyed.size());
        // Key 0 is the lowest, so these lines come first ascending and last descending. A stable
        // sort keeps them in document order both ways.
        want.insert(descending ? want.end() : want.begin(), noKey.begin(), noKey.end());
        // The sort moved the records and not the document's lines, so the index leads back to the
        // original text.
        for (const auto& k : keys)
            got.push_back(std::string(lines[size_t(k.index)].begin(), lines[size_t(k.index)].end()));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "position " << i;
    }
}

}  // namespace
