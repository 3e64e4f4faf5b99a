// The key passes of the separated-values join: the hash pass over whole and split key
// cells, the text keys, and their sorts, against references built in the test (cells known
// from the generator, SHA-256 from OpenSSL, pieces cut with std::u16string::find).

#include "core/document/join/join_keys.h"

#include "core/document/doc_core.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/team.h"
#include "core/document/sort/key_pass.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

/// The hash record the pass stores: the eight state words of SHA-256 over the units' UTF-16
/// LE bytes, each word little-endian.
std::array<uint64_t, 4> RefHash(const std::u16string& text)
{
    // Each UTF-16 unit goes in low byte first, so the digest doesn't depend on the host's byte
    // order. The text "a" is hashed as the two bytes 61 00 (hex), and an empty text as zero bytes.
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    unsigned char digest[32];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char words[32];
    // SHA-256 writes its state words big-endian. Reversing the four bytes in each word gives the
    // little-endian form: digest bytes 4 to 7 land in words[7] down to words[4]. The order of the
    // eight words stays the same.
    for (int w = 0; w < 8; ++w)
        for (int b = 0; b < 4; ++b)
            words[w * 4 + b] = digest[w * 4 + 3 - b];
    std::array<uint64_t, 4> out;
    // Copying the bytes instead of shifting them together keeps the 32 bytes exactly as laid out
    // above, so the four 64-bit values can be compared directly with m_aHash of a record.
    std::memcpy(out.data(), words, 32);
    return out;
}

// Folds with the product's own MakeLowerFast, so the references agree with it on what lower case
// is. The tests that use this helper therefore check where folding happens, not the case mapping
// itself.
std::u16string Lower(std::u16string s)
{
    // The conversion runs in place, with source and destination the same buffer. An empty text has
    // nothing to fold and skips the call.
    if (!s.empty())
        ::MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}

/// One expected key: line, ordinal and the text hashed.
struct CRefKey {
    int64_t y;
    // Counts the pieces kept within one cell, from 0. Whole-cell keys have no ordinal in their
    // record and carry 0 here.
    int32_t x;
    std::u16string text;
    bool operator==(const CRefKey&) const = default;
};

// Makes a failed comparison readable. Units of 128 and above print as a question mark, so a
// surrogate pair shows as two of them.
std::string Show(const std::vector<CRefKey>& keys)
{
    std::string s;
    for (const CRefKey& k : keys) {
        s += "(" + std::to_string(k.y) + "," + std::to_string(k.x) + ",";
        for (char16_t u : k.text)
            s += u < 128 ? char(u) : '?';
        s += ")";
    }
    return s;
}

/// The reference pieces of a cell: fold the whole cell, then split the folded text with
/// the separator as the user gave it.
std::vector<CRefKey> RefPieces(int64_t y, const std::u16string& given, const std::u16string& sep, int32_t most,
                               bool fold)
{
    // Folding comes before the search, and the separator itself is never folded. With "aXb" and
    // the separator "X" the cell becomes "axb", nothing matches, and the whole cell is one piece.
    const std::u16string cell = fold ? Lower(given) : given;
    // An empty cell still gives one key with the empty text, unlike a cell made only of
    // separators, which gives none.
    if (cell.empty())
        return {{y, 0, u""}};
    std::vector<CRefKey> out;
    size_t at = 0;
    int32_t x = 0;
    // The separator must not be empty, or the position would never advance. For "a<>b<><>c" cut at
    // "<>", the starts are 0, 3, 6 and 8. The piece at 6 is empty and skipped, which leaves a, b
    // and c with ordinals 0, 1 and 2.
    while (at <= cell.size()) {
        const size_t hit = cell.find(sep, at);
        const size_t end = hit == std::u16string::npos ? cell.size() : hit;
        if (end > at) {
            // The ordinal advances only for a piece that is kept, so skipped empty pieces leave no
            // gaps. Because it is already at least 1 when compared with the limit, a limit of 0
            // never stops the loop and means no limit.
            out.push_back({y, x++, cell.substr(at, end - at)});
            if (x == most)
                break;
        }
        if (hit == std::u16string::npos)
            break;
        // After a separator at the very end of the cell, the position equals the cell's length.
        // One more round then finds no hit and an empty piece, and ends the loop.
        at = hit + sep.size();
    }
    return out;
}

/// The records turned back into reference keys by hash lookup among the candidates.
template <class TKey>
std::vector<CRefKey> Decode(const std::vector<TKey>& keys, const std::vector<CRefKey>& candidates)
{
    std::vector<CRefKey> out;
    // The order of the records is kept, so comparing the result with the reference also checks
    // their order. Tests with several workers must sort the records first.
    for (const TKey& k : keys) {
        // The placeholder text stays when no candidate on the same line has this hash. A wrong
        // hash or a wrong line number then shows up as a mismatch in the test's output.
        CRefKey r{k.m_nY, 0, u"<unknown hash>"};
        // Only the split record stores an ordinal, and it is taken from the record, not from the
        // matching candidate. Two equal pieces in one cell both match the first candidate's text
        // but still keep their own ordinals.
        if constexpr (std::is_same_v<TKey, HASH_INFO256_YX>)
            r.x = k.m_nX;
        // The line is compared first, so the reference hash is computed only for candidates on the
        // record's own line and not for the whole document.
        for (const CRefKey& c : candidates)
            if (c.y == k.m_nY && RefHash(c.text) == std::array<uint64_t, 4>{k.m_aHash[0], k.m_aHash[1], k.m_aHash[2],
                                                                            k.m_aHash[3]}) {
                r.text = c.text;
                break;
            }
        out.push_back(r);
    }
    return out;
}

class CJoinDoc : public CTestDoc {
public:
    // Gives callers that ask the document for its progress the same object that the tests pass
    // explicitly.
    CDocProgress* GetProgress() override { return &m_progress; }
    CDocProgress m_progress;
};

/// A document in the storage asked, mode 1 (comma-separated). UTF-16 BE is a file read in
/// place in code page 65538.
enum class EStore { Memory, TempFile, Utf16Le, Utf16Be, Utf8 };
// Parameterises the suites below, so a new storage kind added here runs through the case tables
// and the hash model check. It also needs a name in StoreName and a branch in Fill.
constexpr EStore AllStores[] = {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf16Be, EStore::Utf8};
const char* StoreName(EStore s)
{
    switch (s) {
    case EStore::Memory: return "memory";
    case EStore::TempFile: return "temp_file";
    case EStore::Utf16Le: return "utf16le_file";
    case EStore::Utf16Be: return "utf16be_file";
    case EStore::Utf8: return "utf8_file";
    }
    return "?";
}

// Puts a newline between lines and none after the last, so an empty last line still counts as a
// line: {"a", ""} becomes "a" plus one newline, and Fill expects two lines from it.
std::u16string Joined(const Lines& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? u"\n" : u"");
    return text;
}

// Loads the lines in the storage asked and turns on comma-separated mode. The caller owns the
// temporary file through the last parameter, because a document that reads in place still needs it
// after this function returns. The ASSERT macros need a function that returns void.
void Fill(CJoinDoc& doc, EStore store, const Lines& lines, std::unique_ptr<CTempTestFile>& file)
{
    const std::u16string text = Joined(lines);
    if (store == EStore::Utf16Be) {
        std::string bytes;
        for (char16_t u : text) {
            // High byte first, the opposite of RefHash. The hash must still come out the same,
            // since keys are defined over little-endian bytes whatever the storage.
            bytes.push_back(char(u >> 8));
            bytes.push_back(char(u & 0xFF));
        }
        file = std::make_unique<CTempTestFile>(bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), 65538), 0);
        doc.m_bModified = 0;
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    } else {
        const EDocStorage s = store == EStore::Memory     ? EDocStorage::Memory
                              : store == EStore::TempFile ? EDocStorage::TempFile
                              : store == EStore::Utf16Le  ? EDocStorage::Utf16File
                                                          : EDocStorage::Utf8File;
        ASSERT_TRUE(FillDocument(doc, s, text, file));
    }
    // The tests use indexes into the lines as document line numbers, which holds only if the
    // loader split the text in the same places.
    ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
    // Without this mode the hash pass refuses with 0x80004005, as RefusalsChangeNothing expects.
    doc.m_nCsvMode = 1;
}

// Runs the pass over the lines from first up to but not including end. The record type selects the
// kind of key: HASH_INFO256_Y for whole cells, HASH_INFO256_YX for split ones, which also need a
// separator. The slot and minimum-line arguments let a small document be shared among several
// workers.
template <class TKey>
ov::HRESULT Hash(CJoinDoc& doc, std::vector<TKey>& keys, uint32_t column, uint32_t flags, int64_t first, int64_t end,
                 const char16_t* sep = nullptr, int32_t most = 0, int slots = 0, int64_t minLines = 0,
                 int32_t* threads = nullptr)
{
    CThreadDataDD data;
    data.nForceSlots = slots;
    data.nMinLinesForTest = minLines;
    return doc.GetAllHashSplit<TKey>(data, keys, &doc.m_progress, column, flags, first, end, threads, sep, most);
}

// ---- The hash pass: edge cases ------------------------------------------------------

struct CHashCase {
    const char* name;
    Lines lines;
    // Counted from 0. A line with too few cells is read as having an empty cell there.
    uint32_t column;
    uint32_t flags;
    const char16_t* sep;  // null: whole cells
    // The most pieces taken from one cell, where 0 sets no limit. With 2, "a;b;c" gives a and b,
    // and c is dropped.
    int32_t most;
    // Also serves as the candidate list for Decode, so a key that isn't listed here decodes to the
    // unknown-hash text.
    std::vector<CRefKey> want;  // in line order (one worker)
};

const CHashCase HashCases[] = {
    {"whole_cells", {u"a,x", u"b,y"}, 1, 0, nullptr, 0, {{0, 0, u"x"}, {1, 0, u"y"}}},
    {"missing_column_and_empty_cell_hash_the_empty_text", {u"a", u"b,", u"c,z"}, 1, 0, nullptr, 0,
     {{0, 0, u""}, {1, 0, u""}, {2, 0, u"z"}}},
    {"quoted_cell_is_unquoted", {u"\"a,b\",1", u"\"q\"\"x\",2"}, 0, 0, nullptr, 0, {{0, 0, u"a,b"}, {1, 0, u"q\"x"}}},
    {"fold_lowers", {u"ABC", u"abc"}, 0, JoinKeyFold, nullptr, 0, {{0, 0, u"abc"}, {1, 0, u"abc"}}},
    {"no_fold_keeps_case", {u"ABC"}, 0, 0, nullptr, 0, {{0, 0, u"ABC"}}},
    {"spaces_belong_to_the_key", {u" a ,b"}, 0, 0, nullptr, 0, {{0, 0, u" a "}}},
    {"split_skips_empty_pieces", {u"a;;b;"}, 0, 0, u";", 0, {{0, 0, u"a"}, {0, 1, u"b"}}},
    {"only_separators_give_no_key", {u";;", u"c"}, 0, 0, u";", 0, {{1, 0, u"c"}}},
    {"empty_cell_gives_one_key", {u",x"}, 0, 0, u";", 0, {{0, 0, u""}}},
    {"most_pieces", {u"a;b;c"}, 0, 0, u";", 2, {{0, 0, u"a"}, {0, 1, u"b"}}},
    {"longer_separator", {u"a<>b<><>c"}, 0, 0, u"<>", 0, {{0, 0, u"a"}, {0, 1, u"b"}, {0, 2, u"c"}}},
    // The cell is folded before the split: a capital separator no longer occurs in it, and a
    // lower-case separator splits the cell's capital forms of it.
    {"capital_separator_is_looked_for_in_the_folded_cell", {u"aXb"}, 0, JoinKeyFold, u"X", 0, {{0, 0, u"axb"}}},
    {"folded_cell_is_split_by_the_separator", {u"xABy", u"aB", u"c"}, 0, JoinKeyFold, u"ab", 0,
     {{0, 0, u"x"}, {0, 1, u"y"}, {2, 0, u"c"}}},
    {"unfolded_cell_keeps_capital_forms_of_the_separator", {u"xABy"}, 0, 0, u"ab", 0, {{0, 0, u"xABy"}}},
    {"folded_pieces", {u"Ab;CD"}, 0, JoinKeyFold, u";", 0, {{0, 0, u"ab"}, {0, 1, u"cd"}}},
};

// The parameter holds an index into the table, not the case itself, together with the storage.
// Each case is so checked in each storage kind.
class JoinHashCaseTest : public ::testing::TestWithParam<std::tuple<size_t, EStore>> {};

TEST_P(JoinHashCaseTest, Keys)
{
    const CHashCase& c = HashCases[std::get<0>(GetParam())];
    CJoinDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, std::get<1>(GetParam()), c.lines, file);
    std::vector<CRefKey> got;
    // The presence of a separator decides the record type, because only HASH_INFO256_YX can hold
    // the ordinal of a piece. Both branches use one slot, which makes the order of the records
    // predictable without a sort.
    if (c.sep) {
        std::vector<HASH_INFO256_YX> keys;
        ASSERT_EQ(Hash(doc, keys, c.column, c.flags, 0, doc.GetLineCount(), c.sep, c.most, 1), 0);
        got = Decode(keys, c.want);
    } else {
        std::vector<HASH_INFO256_Y> keys;
        ASSERT_EQ(Hash(doc, keys, c.column, c.flags, 0, doc.GetLineCount(), nullptr, 0, 1), 0);
        got = Decode(keys, c.want);
    }
    EXPECT_EQ(got, c.want) << Show(got);
}

INSTANTIATE_TEST_SUITE_P(Table, JoinHashCaseTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(HashCases)),
                                            ::testing::ValuesIn(AllStores)),
                         [](const auto& info) {
                             // Parameterised test names must be unique within the suite, so the
                             // case name is joined with the storage name. Two cases with the same
                             // name would clash.
                             return std::string(HashCases[std::get<0>(info.param)].name) + "_" +
                                    StoreName(std::get<1>(info.param));
                         });

TEST(JoinHashKeys, RefusalsChangeNothing)
{
    CJoinDoc doc;
    // Two lines make 0 to 2 the widest valid range, so an end of 3 below is just one too far.
    doc.AppendLines({u"a,b", u"c,d"});
    std::vector<HASH_INFO256_Y> keys(1);
    // A marker in a record that was there before the call. If a refused call cleared, resized or
    // overwrote the array, the checks at the end would notice.
    keys[0].m_nY = 77;
    // No separated-values mode.
    EXPECT_EQ(Hash(doc, keys, 0, 0, 0, 2), ov::HRESULT(0x80004005u));
    doc.m_nCsvMode = 1;
    // A range outside the document, backwards, or a column no line can have.
    EXPECT_EQ(Hash(doc, keys, 0, 0, 0, 3), ov::HRESULT(0x80070057u));
    EXPECT_EQ(Hash(doc, keys, 0, 0, 2, 1), ov::HRESULT(0x80070057u));
    EXPECT_EQ(Hash(doc, keys, 0, 0, -1, 1), ov::HRESULT(0x80070057u));
    EXPECT_EQ(Hash(doc, keys, 0x80000000u, 0, 0, 2), ov::HRESULT(0x80070057u));
    // Split keys need a separator.
    std::vector<HASH_INFO256_YX> split;
    // An empty separator is refused just like a null one when split records are asked for. The
    // whole-cell calls above pass null and are not refused for that.
    EXPECT_EQ(Hash(doc, split, 0, 0, 0, 2, u""), ov::HRESULT(0x80070057u));
    EXPECT_EQ(Hash(doc, split, 0, 0, 0, 2, nullptr), ov::HRESULT(0x80070057u));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].m_nY, 77);
    EXPECT_TRUE(split.empty());
    // An empty range appends nothing and answers 1.
    EXPECT_EQ(Hash(doc, keys, 0, 0, 1, 1), 1);
    EXPECT_EQ(keys.size(), 1u);
}

// ---- The hash pass: model check ------------------------------------------------------

/// A seeded document of key cells (letters of both cases, separators, quotes, commas and a
/// surrogate pair), its lines and its cells as the generator made them.
struct CGenerated {
    Lines lines;
    std::vector<std::vector<std::u16string>> cells;
};

// Builds the cells first and writes the lines from them, so the reference never depends on a
// parser. The same seed gives the same document. No newline is ever generated, so each entry stays
// one document line.
CGenerated Generate(uint32_t seed, int lineCount)
{
    std::mt19937 rng(seed);
    const std::u16string alphabet = u"aAbB;;x, \"\U0001F600";
    CGenerated g;
    for (int i = 0; i < lineCount; ++i) {
        // From 0 to 3 cells. With none, the line is empty and its row has no entries, so tests
        // must check the row's size before reading a cell.
        const int cols = int(rng() % 4);
        std::u16string line;
        std::vector<std::u16string> row;
        for (int c = 0; c < cols; ++c) {
            std::u16string cell;
            const int len = int(rng() % 7);
            for (int k = 0; k < len; ++k) {
                // The alphabet has 12 units, the last two being the halves of the surrogate pair.
                // Index 10 appends both halves and index 11 appends nothing, so a cell never holds
                // half a pair and may have fewer characters than draws.
                const size_t at = rng() % 12;
                if (alphabet[at] >= 0xD800 && alphabet[at] < 0xDC00)
                    cell += alphabet.substr(at, 2);
                else if (alphabet[at] < 0xD800 || alphabet[at] > 0xDFFF)
                    cell += alphabet[at];
            }
            row.push_back(cell);
            // A cell with a comma or a quote must be quoted to survive parsing. About one in five
            // of the others is quoted too, which tests that needless quotes don't change the key.
            const bool quote = cell.find_first_of(u",\"") != std::u16string::npos || rng() % 5 == 0;
            std::u16string field = cell;
            if (quote) {
                field.clear();
                // Quotes inside a quoted field are doubled: the cell a"b is written as "a""b". The
                // row keeps the plain cell, which is what the pass should hash.
                for (char16_t u : cell)
                    field += u == u'"' ? u"\"\"" : std::u16string(1, u);
                field = u"\"" + field + u"\"";
            }
            line += (c ? u"," : u"") + field;
        }
        g.lines.push_back(line);
        g.cells.push_back(row);
    }
    return g;
}

// Removes the order in which workers delivered their records, so the result can be compared
// element by element with a reference built in line order.
template <class TKey>
void SortByRow(std::vector<TKey>& keys)
{
    std::sort(keys.begin(), keys.end(), CompareYX<TKey>{});
}

class JoinHashModelTest : public ::testing::TestWithParam<EStore> {};

TEST_P(JoinHashModelTest, KeysEqualTheReference)
{
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const CGenerated g = Generate(seed, 400);
        CJoinDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, GetParam(), g.lines, file);
        for (const bool fold : {false, true}) {
            for (const uint32_t column : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " fold " << fold << " column " << column);
                std::vector<CRefKey> whole, pieces;
                for (size_t y = 0; y < g.cells.size(); ++y) {
                    // A missing column counts as an empty cell and still gives a key. This covers
                    // both empty lines and rows that are too short.
                    const std::u16string cell = column < g.cells[y].size() ? g.cells[y][column] : u"";
                    whole.push_back({int64_t(y), 0, fold ? Lower(cell) : cell});
                    // May add nothing for a line, as for the cell ";;", so the list of pieces can
                    // have fewer entries than some lines suggest and must not be indexed by line.
                    for (const CRefKey& k : RefPieces(int64_t(y), cell, u";", 0, fold))
                        pieces.push_back(k);
                }
                const uint32_t flags = fold ? JoinKeyFold : 0;
                std::vector<HASH_INFO256_Y> keys;
                // Four slots and a minimum of 7 lines spread the 400 lines over several workers,
                // so the records need sorting before they are decoded.
                ASSERT_EQ(Hash(doc, keys, column, flags, 0, doc.GetLineCount(), nullptr, 0, 4, 7), 0);
                SortByRow(keys);
                const std::vector<CRefKey> got = Decode(keys, whole);
                ASSERT_EQ(got, whole) << Show(got);
                std::vector<HASH_INFO256_YX> split;
                ASSERT_EQ(Hash(doc, split, column, flags, 0, doc.GetLineCount(), u";", 0, 4, 7), 0);
                SortByRow(split);
                const std::vector<CRefKey> gotPieces = Decode(split, pieces);
                ASSERT_EQ(gotPieces, pieces) << Show(gotPieces);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, JoinHashModelTest, ::testing::ValuesIn(AllStores),
                         [](const auto& info) { return std::string(StoreName(info.param)); });

TEST(JoinHashKeys, SeveralWorkersGiveTheKeysOfOne)
{
    const CGenerated g = Generate(9, 3000);
    for (const EStore store : {EStore::Memory, EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        CJoinDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, store, g.lines, file);
        std::vector<HASH_INFO256_YX> one;
        // The range leaves out lines at both ends of the document, so workers also start and stop
        // inside it. This one-worker result is the reference for the runs below.
        ASSERT_EQ(Hash(doc, one, 0, JoinKeyFold, 5, 2990, u";", 0, 1), 0);
        // One worker gives its keys in line order.
        EXPECT_TRUE(std::is_sorted(one.begin(), one.end(), CompareYX<HASH_INFO256_YX>{}));
        for (const int slots : {2, 4, 15}) {
            std::vector<HASH_INFO256_YX> many;
            int32_t threads = 0;
            ASSERT_EQ(Hash(doc, many, 0, JoinKeyFold, 5, 2990, u";", 0, slots, 3, &threads), 0);
            // Confirms that the pass really used the slots asked for. Otherwise a silent fall back
            // to one worker would make the comparison meaningless.
            EXPECT_EQ(threads, slots);
            SortByRow(many);
            // Must hold before the loop, which indexes both arrays by the same position.
            ASSERT_EQ(many.size(), one.size());
            for (size_t i = 0; i < one.size(); ++i) {
                ASSERT_EQ(many[i].m_nY, one[i].m_nY);
                ASSERT_EQ(many[i].m_nX, one[i].m_nX);
                ASSERT_EQ(0, std::memcmp(many[i].m_aHash, one[i].m_aHash, 32));
            }
        }
    }
}

// ---- The hash pass: faults ------------------------------------------------------------

TEST(JoinHashKeys, FailuresLeaveTheArrayAsItWas)
{
    Lines lines;
    for (int i = 0; i < 600; ++i)
        lines.push_back(u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + u",v");
    enum class EFault { NoMemoryInWorker, UnreadableLine, Cancel };
    for (const EFault fault : {EFault::NoMemoryInWorker, EFault::UnreadableLine, EFault::Cancel}) {
        SCOPED_TRACE(int(fault));
        CJoinDoc doc;
        doc.AppendLines(lines);
        doc.m_nCsvMode = 1;
        // Three marked records stand for keys from an earlier pass. After a failure there must be
        // exactly these three, with nothing appended by the workers that did finish.
        std::vector<HASH_INFO256_Y> keys(3);
        for (HASH_INFO256_Y& k : keys)
            k.m_nY = -5;
        ov::HRESULT expected = 0;
        // Looked up before the fault is set, together with its text pointer, so the record can be
        // put back afterwards whichever fault was chosen.
        CStrLine* rec = doc.RecordAt(417);
        StrStruct* text = rec->m_pText;
        const std::thread::id caller = std::this_thread::get_id();
        switch (fault) {
        case EFault::NoMemoryInWorker:
            // Raises only in slots whose first block is above 0, so the slot at the start of the
            // range runs normally and the failure has to travel from another worker to the caller.
            doc.m_threadStart = [](CParallelData*, CParallelSlot* slot) {
                if (slot->nBlockFirst > 0)
                    ov::RaiseNoMemory();
            };
            expected = ov::HRESULT(0x8007000Eu);
            break;
        case EFault::UnreadableLine:
            rec->m_pText = nullptr;
            rec->m_cbStored = 2;
            expected = ov::HRESULT(0x8007001Eu);
            break;
        case EFault::Cancel:
            // A worker on the pool holds on until the pass is stopped; the waiter's first
            // report is answered "cancelled".
            doc.m_threadStart = [caller](CParallelData* data, CParallelSlot*) {
                // The calling thread must not wait here, since it is the one that has to reach the
                // progress report that cancels the pass.
                if (std::this_thread::get_id() == caller)
                    return;
                // The 30-second limit keeps the test from hanging if the pass is never stopped.
                // Normally the loop ends as soon as Aborted answers true.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!data->Aborted() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            break;
        }
        CCancellingProgress cancelling(1);
        CThreadDataDD data;
        data.nForceSlots = 3;
        data.nMinLinesForTest = 10;
        const ov::HRESULT status = doc.GetAllHashSplit<HASH_INFO256_Y>(
            data, keys, fault == EFault::Cancel ? &cancelling : &doc.m_progress, 0, 0, 0, 600, nullptr, nullptr, 0);
        // The document gets its own text pointer back before it is destroyed at the end of the
        // round.
        rec->m_pText = text;
        rec->m_cbStored = 0;
        if (fault == EFault::Cancel)
            EXPECT_EQ(status, ov::HRESULT(0x80004004u));
        else
            EXPECT_EQ(status, expected);
        ASSERT_EQ(keys.size(), 3u);
        for (const HASH_INFO256_Y& k : keys)
            EXPECT_EQ(k.m_nY, -5);
    }
}

// ---- Sorts of the key arrays ---------------------------------------------------------

/// Restores the sort teams' seams.
struct CTeamSeams {
    // The seams are global, so they are reset in a destructor, which also runs when an ASSERT
    // leaves the test early. Tests declare this object before setting any seam.
    ~CTeamSeams()
    {
        ParallelSortDetail::SetTeamThreadsForTest(0);
        ParallelSortDetail::SetMemoryLoadForTest(nullptr);
        ParallelSortDetail::SetTeamSubmitForTest(nullptr);
        ParallelSortDetail::SetRefuseAllocationsForTest(false);
    }
};

unsigned LoadLow() { return 40; }
unsigned LoadHigh() { return 80; }
// Answers that the task was not taken and never runs it, so the sort has to finish without help
// from the pool.
bool RefuseAll(void (*)(void*), void*) { return false; }

std::vector<HASH_INFO256_YX> RandomKeys(size_t n, uint32_t seed, bool allEqualHashes)
{
    std::mt19937_64 rng(seed);
    std::vector<HASH_INFO256_YX> keys(n);
    for (size_t i = 0; i < n; ++i) {
        // Words range from 0 to 4, so many keys share their first words and the comparison has to
        // go on to later ones. With equal hashes only the line and ordinal can decide.
        for (uint64_t& w : keys[i].m_aHash)
            w = allEqualHashes ? 7 : rng() % 5;  // few distinct words: ties go to the next word
        // About two keys fall on each line: for 2048 keys the lines run from 0 to 1024. The added
        // 1 also keeps the divisor above zero for tiny arrays.
        keys[i].m_nY = int64_t(rng() % (n / 2 + 1));
        keys[i].m_nX = int32_t(i);  // distinct: no two keys compare equal
    }
    return keys;
}

TEST(JoinKeySort, TeamsGiveTheStableOrderOfDistinctKeys)
{
    CTeamSeams restore;
    struct CCase {
        size_t n;
        bool equal;
        unsigned (*load)();
        bool refuseAlloc;
        bool refusePool;
    };
    // Crosses array size, equal hashes and memory load with refused allocations or a refusing
    // pool. Each refusal must cost only speed, never change the order.
    const CCase cases[] = {{2047, false, LoadLow, false, false}, {2048, false, LoadLow, false, false},
                           {2048, false, LoadHigh, false, false}, {50000, false, LoadLow, false, false},
                           {50000, false, LoadHigh, false, false}, {50000, true, LoadLow, false, false},
                           {50000, true, LoadHigh, false, false}, {50000, false, LoadLow, true, false},
                           {50000, false, LoadHigh, false, true}, {50000, false, LoadLow, false, true}};
    ParallelSortDetail::SetTeamThreadsForTest(8);
    for (const CCase& c : cases) {
        for (const bool byHash : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.n << " equal " << c.equal << " load " << c.load() << " alloc "
                                            << c.refuseAlloc << " pool " << c.refusePool << " byHash " << byHash);
            ParallelSortDetail::SetMemoryLoadForTest(c.load);
            ParallelSortDetail::SetRefuseAllocationsForTest(c.refuseAlloc);
            ParallelSortDetail::SetTeamSubmitForTest(c.refusePool ? &RefuseAll : nullptr);
            std::vector<HASH_INFO256_YX> keys = RandomKeys(c.n, uint32_t(c.n), c.equal);
            // Since the ordinals are distinct, exactly one order is correct. The standard stable
            // sort can then serve as the reference, even for a sort that isn't stable itself.
            std::vector<HASH_INFO256_YX> want = keys;
            if (byHash)
                std::stable_sort(want.begin(), want.end(), CompareHashYX<HASH_INFO256_YX>{});
            else
                std::stable_sort(want.begin(), want.end(), CompareYX<HASH_INFO256_YX>{});
            SortJoinKeys(keys.data(), keys.data() + keys.size(), byHash, {.nThreads = 8});
            for (size_t i = 0; i < keys.size(); ++i) {
                // Line and ordinal are enough here, because the ordinal is the key's index in the
                // generated array and so identifies the record.
                ASSERT_EQ(keys[i].m_nY, want[i].m_nY) << i;
                ASSERT_EQ(keys[i].m_nX, want[i].m_nX) << i;
            }
            ParallelSortDetail::SetRefuseAllocationsForTest(false);
        }
    }
    // The whole-cell records by line; one thread allowed sorts serially.
    std::vector<HASH_INFO256_Y> rows(5000);
    // 7919 shares no factor with 5000, so the products taken modulo 5000 hit each line exactly
    // once: 0, 2919, 838 and so on. After sorting, entry i must hold line i. The hash words vary
    // to show that they don't affect this order.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {{i % 3, 0, 0, 0}, int64_t((i * 7919) % rows.size())};
    SortJoinKeys(rows.data(), rows.data() + rows.size(), false, {.nThreads = 1});
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].m_nY, int64_t(i));
}

// ---- Text keys -------------------------------------------------------------------------

struct CHeaps {
    // Receives the heaps that GetAllValues makes and owns them. It must stay in scope until the
    // key texts have been read, and must not be copied, or the heaps would be deleted twice.
    std::vector<CMyHeap2Base*> list;
    ~CHeaps()
    {
        for (CMyHeap2Base* h : list)
            delete h;
    }
};

std::u16string TextOf(const LINE_STR_LEN& k)
{
    // Uses the stored length and so doesn't rely on a terminating zero.
    return std::u16string(k.text, size_t(k.length));
}

struct CTextCase {
    const char* name;
    Lines lines;
    // Counted from 0, with -1 for the whole line. Anything below that is refused, as
    // FailuresAreReported checks.
    int32_t column;
    uint32_t flags;
    Lines want;
};

// Without JoinKeyUnquote a cell keeps its quotes, but the comma inside them still doesn't end it,
// so the raw key is "a,b" with its quotes. Whole-line keys ignore the commas altogether.
const CTextCase TextCases[] = {
    {"whole_lines", {u"Ab,c", u"", u"x"}, -1, 0, {u"Ab,c", u"", u"x"}},
    {"whole_lines_folded", {u"Ab,C"}, -1, JoinKeyFold, {u"ab,c"}},
    {"unquoted_cells", {u"\"a,b\",1", u"x,2", u"y"}, 0, JoinKeyUnquote, {u"a,b", u"x", u"y"}},
    {"raw_cells", {u"\"a,b\",1"}, 0, 0, {u"\"a,b\""}},
    {"missing_cell_and_empty_quoted_cell", {u"a", u"b,\"\""}, 1, JoinKeyUnquote, {u"", u""}},
    {"folded_cells", {u"K,ABC", u"k,abc"}, 1, JoinKeyFold | JoinKeyUnquote, {u"abc", u"abc"}},
};

class JoinTextCaseTest : public ::testing::TestWithParam<std::tuple<size_t, EStore>> {};

TEST_P(JoinTextCaseTest, Keys)
{
    const CTextCase& c = TextCases[std::get<0>(GetParam())];
    CJoinDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, std::get<1>(GetParam()), c.lines, file);
    CHeaps heaps;
    // The caller provides one entry per line of the range. Unlike the hash pass, nothing is
    // appended, and a missing cell fills its entry with an empty text.
    std::vector<LINE_STR_LEN> keys(c.lines.size());
    ASSERT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, c.column, c.flags, 0, doc.GetLineCount(), &heaps.list,
                           nullptr),
              0);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].line, int64_t(i));
        EXPECT_EQ(TextOf(keys[i]), c.want[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JoinTextCaseTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(TextCases)),
                                            ::testing::ValuesIn(AllStores)),
                         [](const auto& info) {
                             return std::string(TextCases[std::get<0>(info.param)].name) + "_" +
                                    StoreName(std::get<1>(info.param));
                         });

TEST(JoinTextKeys, WorkersAndPiecesGiveTheKeysOfOne)
{
    const CGenerated g = Generate(4, 2500);
    for (const EStore store : AllStores) {
        SCOPED_TRACE(StoreName(store));
        CJoinDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, store, g.lines, file);
        for (const uint32_t flags : {JoinKeyUnquote, JoinKeyUnquote | JoinKeyFold}) {
            std::vector<LINE_STR_LEN> keys(2490);
            CHeaps heaps;
            CSortKeySeams seams;
            seams.nForceSlots = 4;
            seams.nMinItems = 3;
            seams.nPieceLines = 700;  // several views
            int32_t threads = 0;
            ASSERT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, 1, flags, 10, 2500, &heaps.list, &threads,
                                   &seams),
                      0);
            EXPECT_EQ(threads, 4);
            // No sort is needed even with four workers, because each key's place is fixed by its
            // line and not by which worker finished first.
            for (size_t i = 0; i < keys.size(); ++i) {
                const size_t y = i + 10;
                const std::u16string cell = g.cells[y].size() > 1 ? g.cells[y][1] : u"";
                ASSERT_EQ(keys[i].line, int64_t(y));
                ASSERT_EQ(TextOf(keys[i]), (flags & JoinKeyFold) ? Lower(cell) : cell) << y;
            }
        }
    }
}

TEST(JoinTextKeys, FailuresAreReported)
{
    CJoinDoc doc;
    Lines lines(300, u"a,b");
    doc.AppendLines(lines);
    doc.m_nCsvMode = 1;
    struct CCase {
        const char* name;
        CSortKeySeams seams;
        ov::HRESULT want;
    };
    CCase cases[] = {{"unreadable_line", {}, ov::HRESULT(0x8007001Eu)},
                     {"no_memory", {}, ov::HRESULT(0x8007000Eu)},
                     {"later_view_not_mapped", {}, ov::HRESULT(0x80004005u)}};
    // The faults sit at items 123 and 200 of 300, away from the start, so they strike after the
    // pass has begun its work.
    cases[0].seams.nUnreadableItem = 123;
    cases[1].seams.nNoMemoryItem = 200;
    // Pieces of 100 lines divide the 300 lines into three, and the failure comes after the first,
    // when some keys may already exist.
    cases[2].seams.nPieceLines = 100;
    cases[2].seams.nFailAfterPiece = 1;
    for (CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.seams.nForceSlots = 3;
        c.seams.nMinItems = 5;
        std::vector<LINE_STR_LEN> keys(300);
        CHeaps heaps;
        // Only the status is checked after a failure. Heaps already placed in the list are still
        // freed by CHeaps.
        EXPECT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, 0, JoinKeyUnquote, 0, 300, &heaps.list, nullptr,
                               &c.seams),
                  c.want);
    }
    // Refusals before anything is made.
    std::vector<LINE_STR_LEN> keys(2);
    CHeaps heaps;
    // The array has just two entries for this range of 301 lines, so the refusal must come before
    // any key is written.
    EXPECT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, 0, 0, 0, 301, &heaps.list, nullptr),
              ov::HRESULT(0x80070057u));
    // A null heap list is refused even though the range and column are valid.
    EXPECT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, 0, 0, 0, 2, nullptr, nullptr),
              ov::HRESULT(0x80070057u));
    EXPECT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, -2, 0, 0, 2, &heaps.list, nullptr),
              ov::HRESULT(0x80070057u));
    // An empty range inside the document is not an error and answers 1, as in the hash pass.
    EXPECT_EQ(GetAllValues(&doc, keys.data(), &doc.m_progress, 0, 0, 5, 5, &heaps.list, nullptr), 1);
}

// ---- The order of text keys ------------------------------------------------------------

TEST(SortByLengthString, LengthThenUnits)
{
    // The length decides first, so "b" precedes "aa". Among the two-unit texts, "Ax", "aa" and the
    // one starting with U+FF01 must follow in that order, which holds only if units are compared
    // as unsigned 16-bit values.
    const std::u16string texts[] = {u"ccc", u"b", u"aa", u"\uFF01x", u"Ax", u"", u"b", u""};
    std::vector<LINE_STR_LEN> keys;
    for (size_t i = 0; i < std::size(texts); ++i)
        keys.push_back({texts[i].c_str(), texts[i].size(), int64_t(i)});
    SortByLengthString(keys.data(), keys.data() + keys.size());
    Lines got;
    for (const LINE_STR_LEN& k : keys)
        got.push_back(TextOf(k));
    EXPECT_EQ(got, (Lines{u"", u"", u"b", u"b", u"Ax", u"aa", u"\uFF01x", u"ccc"}));
    // Empty and single arrays stay as they are.
    SortByLengthString(keys.data(), keys.data());
    // The end is one past the first entry, so only that entry is in the range and the rest of the
    // array stays out of it.
    SortByLengthString(keys.data(), keys.data() + 1);
    EXPECT_EQ(TextOf(keys[0]), u"");
}

TEST(SortByLengthString, TeamsGiveTheSerialOrder)
{
    CTeamSeams restore;
    ParallelSortDetail::SetTeamThreadsForTest(8);
    std::mt19937 rng(3);
    std::vector<std::u16string> texts(30000);
    for (std::u16string& t : texts) {
        const int len = int(rng() % 6) + 1;
        // About a third of the units lie from 0xFF00 to 0xFF03 and the others from a to d. This
        // mixes values with the top bit set and clear, and short texts from so few units give many
        // duplicates.
        for (int i = 0; i < len; ++i)
            t += char16_t(rng() % 3 == 0 ? 0xFF00 + rng() % 4 : u'a' + rng() % 4);
    }
    // Returns a fresh array in the original order for each sort. The keys only point into the
    // texts, which must not change while any of these arrays is in use.
    auto make = [&] {
        std::vector<LINE_STR_LEN> keys;
        for (size_t i = 0; i < texts.size(); ++i)
            keys.push_back({texts[i].c_str(), texts[i].size(), int64_t(i)});
        return keys;
    };
    std::vector<LINE_STR_LEN> serial = make();
    SortByLengthString(serial.data(), serial.data() + serial.size(), {.nThreads = 1});
    for (unsigned (*load)() : {LoadLow, LoadHigh}) {
        ParallelSortDetail::SetMemoryLoadForTest(load);
        std::vector<LINE_STR_LEN> parallel = make();
        SortByLengthString(parallel.data(), parallel.data() + parallel.size(), {.nThreads = 8});
        // Compares the texts and not the line numbers, because equal texts may come out in a
        // different order among themselves.
        for (size_t i = 0; i < serial.size(); ++i)
            ASSERT_EQ(TextOf(parallel[i]), TextOf(serial[i])) << i;
    }
    // Checks the serial result on its own, since agreement between the sorts alone would not show
    // that the order is right.
    for (size_t i = 1; i < serial.size(); ++i) {
        ASSERT_LE(serial[i - 1].length, serial[i].length);
        if (serial[i - 1].length == serial[i].length) {
            ASSERT_LE(TextOf(serial[i - 1]), TextOf(serial[i]));
        }
    }
}

}  // namespace
