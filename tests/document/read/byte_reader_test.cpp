// The byte reader workers through the choice of reader: a seeded comparison with a plain
// splitter and converter over code pages, text stores, record sizes and streamed buffers
// of 16, 17 and 4,096 bytes; hexadecimal rows; the check for bytes that do not convert and
// its message; stop, first-part, last-line and insertion cases; failures; publishing.

#include "tests/document/read/read_test_util.h"

#include "core/document/read/read_text.h"
#include "core/document/read/thread_read_bytes.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/multibyte_map.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>
#include <thread>

namespace {

using ov::S_OK;

// The status expected from a read whose message was answered while m_bGoOn was false.
constexpr ov::HRESULT E_REFUSED = static_cast<ov::HRESULT>(0xA0000033u);

// One combination of text store, record size and way of reading. Prepare copies store into the
// read data, rebuilds the line array when small is set and forces streamed access when streamBytes
// is not 0.
struct CByteSetup {
    uint8_t store;
    bool small;
    uint32_t streamBytes;  // 0: the range is read whole
    std::string Name() const
    {
        return "store" + std::to_string(store) + (small ? "_small" : "_full") +
               (streamBytes ? "_streamed" + std::to_string(streamBytes) : "_whole");
    }
};

// Four access modes times four store and record pairs give 16 setups. Stores 1 and 2 are paired
// with small records, while store 0 runs with both sizes.
std::vector<CByteSetup> AllSetups()
{
    std::vector<CByteSetup> setups;
    // With 4 bytes held back (see EffectiveMax), buffers of 16 and 17 bytes cut lines at 12 and 13
    // bytes, so even short texts here cross a refill. 4,096 bytes hold most of these texts at
    // once.
    for (uint32_t stream : {0u, 16u, 17u, 4096u}) {
        setups.push_back({0, false, stream});
        setups.push_back({0, true, stream});
        setups.push_back({1, true, stream});
        setups.push_back({2, true, stream});
    }
    return setups;
}

// What a single read varies besides the setup. The defaults read the whole file with no extra line
// limit, no check and no stop.
struct CReadOptions {
    // 0 leaves the limit the file record already has. Another value replaces it before the first
    // buffer is read.
    uint64_t maxLine = 0;
    uint32_t lastLineOptions = 0;
    uint32_t breakLongLines = 0;
    uint64_t rangeEnd = ~uint64_t(0);
    bool stopBefore = false;
    bool firstPart = false;  // a first-part run, then the main run
    uint8_t check = 0;
    int32_t hexWidth = 16;
    bool insert = false;
};

// The longest line, in bytes, that the reader keeps uncut, needed so that Reference cuts at the
// same places. With a 16-byte buffer a maxLine of 0 gives 12 and a maxLine of 5 stays 5; read
// whole, 0 gives 0x3FFFFFC.
uint64_t EffectiveMax(const CByteSetup& s, uint64_t maxLine)
{
    uint64_t max = maxLine ? maxLine : 0x3FFFFFC;
    if (s.streamBytes)
        max = std::min<uint64_t>(max, s.streamBytes - 4);
    return max;
}

// Prepare builds the file, the read data and the document state, and Read adds the run itself.
// Tests that must change something between the two call Prepare and then ThreadReadFileToArraySub0
// themselves. The document is reused for many reads within a test, so whatever one read leaves
// behind has to be reset before the next.
class CByteReaderTest : public CSourceFileTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its own reset, so the pointer into the fixture is
        // cleared here as well.
        m_doc.m_pByteReadTuning = nullptr;
        CSourceFileTest::TearDown();
    }

    /// Opens bytes in code page cp for the setup; false when the file cannot be set up.
    void Prepare(const std::string& bytes, uint32_t cp, const CByteSetup& s, const CReadOptions& o)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        // Without this reset the assignment below would build the new seam before the old one is
        // destroyed, and the two would overlap.
        m_seam.reset();
        // The seam and the two limits together bring the file to streamed storage; the check after
        // the first buffer confirms it. The other branch puts the saved limits back, because an
        // earlier setup in the same test may have changed them.
        if (s.streamBytes) {
            m_seam = std::make_unique<CMapSeam>(-1);
            g_HostSettings.m_nMemoryThreshold = 101;
            g_nMaxMemoryFile = 0;
        } else {
            g_HostSettings.m_nMemoryThreshold = m_nThreshold;
            g_nMaxMemoryFile = m_nMaxFile;
        }
        m_doc.RemoveAll(true);
        // The chunks go before m_bSmall changes, so that no chunk laid out for the other record
        // size stays in use. Grow and UpdateEnd then set the array up again.
        if (s.small) {
            m_doc.m_aLines.FreeAllChunks();
            m_doc.m_aLines.m_bSmall = 1;
            m_doc.m_aLines.Grow();
            m_doc.m_aLines.UpdateEnd();
        }
        CMyFile& file = m_doc.m_File;
        // The record still belongs to the previous read of this document and must let go of that
        // file before Open fills it again.
        ReleaseMyFile(file);
        file.m_pDoc = &m_doc;
        uint64_t start = 0, end = o.rangeEnd;
        uint32_t cpOut = 0;
        ASSERT_EQ(Open(file, m_file->Path(), start, end, cp, cpOut, 0, 2, nullptr, 0), S_OK);
        // The buffer size and the line limit must be in place before the first buffer is read,
        // since that read already works with them.
        file.m_nStreamBytes = s.streamBytes ? s.streamBytes : ov::FileBlockBytes;
        if (o.maxLine)
            file.m_nMaxLineBytes = o.maxLine;
        // Code page 65540 takes the hexadecimal path from the first buffer on; the other code
        // pages take the text path.
        ASSERT_TRUE(cp == 65540 ? file.ReadFirstBufferHex() : file.ReadFirstBuffer());
        // An empty file is left out, as its storage kind need not follow the setup.
        if (!bytes.empty()) {
            ASSERT_EQ(file.m_nStorage == StorageStreamed, s.streamBytes != 0);
        }
        m_data.reset(ov::NewReadData());
        CThreadReadData& data = *m_data;
        data.m_pDoc = &m_doc;
        data.m_pArray = &m_doc.m_aLines;
        data.m_pFile = &file;
        data.m_nCodePage = cp;
        data.m_nTextStore = s.store;
        data.m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
        // Counting starts behind the byte order mark, so that the final count covers the whole
        // range, mark included.
        data.m_nReadBytes.store(file.m_nBomSize);
        data.m_nLastLineOptions = o.lastLineOptions;
        data.m_nBreakLongLines = o.breakLongLines;
        data.m_bCheckInvalid = o.check;
        data.m_bInsert = o.insert;
        // The stop is already pending when the reader starts. The stop tests rely on this: they
        // still get one finished line, then the end.
        if (o.stopBefore)
            data.RequestStop();
        // From here to the closing of the temporary line file, the state an earlier read may have
        // left in the shared document is put back. A position and line of -1 mean that no bad
        // character was found.
        m_doc.m_nHexBytesPerLine = o.hexWidth;
        m_doc.m_nFileCodePage = m_doc.m_nCodePage = cp;
        m_doc.m_byDefReturnType = LineEndLf;
        m_doc.m_nInvalidPos = -1;
        m_doc.m_nInvalidLine = -1;
        m_doc.m_bInvalidFound = 0;
        m_doc.m_bTextNotFileBytes = 0;
        m_doc.m_bSingleByteCP = m_doc.m_bAsciiSafeCP = false;
        m_doc.m_TempLineFile.Close();
        // Store 2 keeps its text in the temporary line file, so the file has to be open before the
        // read starts.
        if (s.store == 2) {
            ASSERT_TRUE(m_doc.m_TempLineFile.Open());
        }
        // Hexadecimal rows are built from the raw bytes and need no conversion map.
        if (cp == 65540)
            return;
        // The read data and the document both get the map's tables and flags, so that the reader
        // and later text access work from the same conversion.
        const ov::CMultiByte* map = ov::g_MultiByteMap.Set(cp);
        data.m_cpMap[0] = m_doc.m_cpTable[0] = map->m_pMap;
        data.m_cpMap[1] = m_doc.m_cpTable[1] = map->m_pInvalid;
        data.m_bSingleByte = map->m_bSingleByte;
        data.m_bAsciiSafe = map->m_bAsciiSafe;
        m_doc.m_bSingleByteCP = map->m_bSingleByte;
        m_doc.m_bAsciiSafeCP = map->m_bAsciiSafe;
        // A single-byte page has one entry for each of the 256 byte values, and the document keeps
        // its own copy of them.
        if (map->m_pMap && map->m_bSingleByte)
            std::copy(map->m_pMap, map->m_pMap + 256, m_doc.m_aByteTable);
    }

    /// Reads bytes into m_doc through the reader the choice picks; the status.
    ov::HRESULT Read(const std::string& bytes, uint32_t cp, const CByteSetup& s, const CReadOptions& o = {})
    {
        Prepare(bytes, cp, s, o);
        // A failed ASSERT inside Prepare returns from Prepare alone, so the failure has to be
        // looked up here before m_data is used.
        if (::testing::Test::HasFatalFailure())
            return ov::E_FAIL;
        CThreadReadData& data = *m_data;
        m_doc.m_pReadData = &data;
        ov::HRESULT status = S_OK;
        // A progress step of 8 bytes makes the first part stop early in all but the shortest
        // texts, which leaves the main run something to continue.
        if (o.firstPart) {
            m_tuning.m_nProgressBytes = 8;
            m_doc.m_pByteReadTuning = &m_tuning;
            data.m_bFirstScreen = 1;
            status = m_doc.ThreadReadFileToArraySub0(&data, &m_doc.m_aLines, &m_doc.m_File);
            // The flag is cleared and the tuning removed before the main run, so that it reads on
            // to the end of the range instead of stopping at a step.
            data.m_bFirstScreen = 0;
            m_doc.m_pByteReadTuning = nullptr;
            // The main run goes on from where the first part stopped.
            if (status == S_OK && !data.m_bFinished) {
                m_doc.m_File.m_bContainNull = 1;
                m_doc.m_File.m_nPendingReturnType = 0;
                m_doc.m_File.m_pPendingNewLine = nullptr;
                status = m_doc.ThreadReadFileToArraySub0(&data, &m_doc.m_aLines, &m_doc.m_File);
            }
        } else {
            status = m_doc.ThreadReadFileToArraySub0(&data, &m_doc.m_aLines, &m_doc.m_File);
        }
        // The next Prepare replaces m_data, so the document must not keep a pointer to it.
        m_doc.m_pReadData = nullptr;
        return status;
    }

    // Declared first and therefore destroyed last: the read data below holds pointers into this
    // document.
    CReadMessageDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CMapSeam> m_seam;
    CReadDataPtr m_data;
    // Its values stay set between reads of the same test; the reader sees them while
    // m_pByteReadTuning points here.
    CByteReadTuning m_tuning;
};

// ---- The plain reference: split, cut at the maximum, convert each piece alone ----

struct CReference {
    std::vector<CLineSeen> lines;
    // Set when the converted text cannot give the file's bytes back. The seeded comparison holds
    // it against m_bTextNotFileBytes.
    bool lossy = false;
};

// Moves a cut forward to the next character boundary. In UTF-8, "ab" and the three bytes of U+20AC
// cut at 4 would split the character; the byte at 4 is 0xAC, a continuation byte, so the cut moves
// to 5.
const char* NextBoundary(uint32_t cp, bool singleByte, const char* start, const char* cut, const char* end)
{
    const char* limit = start + std::min<ptrdiff_t>(end - start, 0x4000000);
    if (cp == 65001) {
        // Continuation bytes have the form 10xxxxxx. Stray ones behind a cut are taken along too,
        // up to the limit.
        while (cut < limit && (uint8_t(*cut) & 0xC0) == 0x80)
            ++cut;
        return cut;
    }
    // Single-byte pages have a boundary at each byte, and code pages from 65000 on other than
    // UTF-8 are cut where the limit falls.
    if (cp > 64999 || singleByte)
        return cut;
    // The walk begins at the line's start because a trail byte can look like a lead byte or a
    // letter when seen alone. In 932, 'a' 0x82 0xA0 cut at 2 steps from 0 to 1 to 3, so the cut
    // becomes 3.
    const char* p = start;
    // A character the cut falls in stays whole, a lead byte just before the cut included: a
    // character split in two would read as two wrong ones.
    while (p < cut)
        p = *p == 0 || limit - p < 2 ? p + 1 : ov::CharNextOf(cp, p);
    // A step over a longer form may pass the limit, and the result must not.
    return std::min(p, limit);
}

// Converts one piece with no knowledge of its neighbours and sets lossy, without ever clearing it,
// when bytes are lost. A single-byte page goes through its table byte by byte; the others go
// through MultiByteToUtf16.
std::u16string ConvertPiece(uint32_t cp, const std::string& piece, bool& lossy)
{
    const ov::CMultiByte* map = ov::g_MultiByteMap.Set(cp);
    std::u16string out;
    if (map->m_bSingleByte) {
        for (char b : piece) {
            const char16_t u = map->m_pMap[uint8_t(b)];
            // A zero byte counts as a loss like U+FFFD does. Code page 65539 is exempt from both.
            lossy |= cp != 65539 && (u == 0xFFFD || b == 0);
            out += u;
        }
        return out;
    }
    if (piece.empty())
        return out;
    // Two units a byte and 8 spare leave ample room. A result of zero or less becomes an empty
    // text through the max below.
    out.resize(piece.size() * 2 + 8);
    const int n = ov::MultiByteToUtf16(cp, 0, piece.data(), int(piece.size()), out.data(), int(out.size()));
    out.resize(size_t(std::max(n, 0)));
    // The test looks at the bytes and not at the converted text, so a U+FFFD properly encoded in
    // the file is no loss. A zero byte is one, because it becomes a space just below.
    lossy |= piece.find('\0') != std::string::npos ||
             FindFirstInvalidChar(cp, piece.data(), int64_t(piece.size())) >= 0;
    std::replace(out.begin(), out.end(), u'\0', u' ');
    return out;
}

// Looks for the next line end without regard to the limit, then either takes the line whole or
// cuts it. For 13 times 'x', CR LF and "yz" with max 12, the line end lies at 13, so 12 characters
// are cut off first, then "x" ends with CR LF, then "yz" is the last line.
CReference Reference(const std::string& bytes, uint32_t cp, uint64_t max, uint32_t breakLong, uint32_t lastLine)
{
    CReference ref;
    const bool singleByte = ov::g_MultiByteMap.Set(cp)->m_bSingleByte;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (;;) {
        const char* eol = p;
        while (eol < end && *eol != '\r' && *eol != '\n')
            ++eol;
        uint8_t kind = 0;
        bool found = eol < end;
        // A CR counts as CR LF when an LF follows within the range; as the very last byte it is a
        // plain CR.
        if (found)
            kind = *eol == '\n' ? LineEndLf : eol + 1 < end && eol[1] == '\n' ? LineEndCrLf : LineEndCr;
        // The line end itself does not count towards the limit: with max 12, a line of 12 bytes
        // and its CR LF stays whole.
        if (found && uint64_t(eol - p) <= max) {
            ref.lines.push_back({ConvertPiece(cp, std::string(p, eol), ref.lossy), kind});
            p = eol + (kind == LineEndCrLf ? 2 : 1);
            continue;
        }
        const char* cut = p + std::min<uint64_t>(max, uint64_t(end - p));
        // Moving the cut may carry it to the end of the range, which makes this piece the last
        // line, so the test for the end comes after the move.
        if (cut < end)
            cut = NextBoundary(cp, singleByte, p, cut, end);
        const std::u16string text = ConvertPiece(cp, std::string(p, cut), ref.lossy);
        if (cut == end) {
            // After a closing line break p equals end, so the empty last line comes from here. The
            // append option adds a further empty line when the last line has text: "abc" gives two
            // lines with it, while "abc\n" gives two with or without it.
            ref.lines.push_back({text, 0});
            if (cut > p && (lastLine & 1))
                ref.lines.push_back({u"", 0});
            return ref;
        }
        // With breakLong a cut becomes a real LF line end. Otherwise the piece is marked as having
        // none, and the next record continues the same line.
        ref.lines.push_back({text, breakLong ? int(LineEndLf) : int(LineEndNone)});
        p = cut;
    }
}

// Joins 0 to 23 random pieces, so empty files occur too. The pieces mix line ends, zero bytes,
// characters of several encodings and stray bytes, and meet in orders that are invalid in one code
// page and valid in another.
std::string RandomBytes(std::mt19937& rng, uint32_t cp)
{
    // The zero byte is built with a count because a plain literal would end at it. The last piece
    // has 33 bytes, more than the two small buffers and all the line limits used with it.
    static const std::vector<std::string> pieces = {
        "a", "bc", "xyz", "\r", "\n", "\r\n", std::string(1, '\0'), "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF",
        "\x81\x40", "\x82\xA0", "\xC3\xA9", "\x8E\xB1", "\x1B$B\x30\x21\x1B(B", "\x81\x30\x81\x30", "\x80",
        "long line without an end in sight",
    };
    std::string out;
    const int count = int(rng() % 24);
    for (int i = 0; i < count; ++i)
        out += pieces[rng() % pieces.size()];
    if (cp == 65539 && rng() % 2)
        out += std::string(1, '\0');
    return out;
}

// Widens byte by byte, which is right for ASCII text alone.
std::u16string Ascii16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Dump(const std::string& bytes)
{
    std::ostringstream os;
    // Taken as unsigned char, 0xFF prints as ff; a signed char would be extended to ffffffff.
    for (unsigned char b : bytes)
        os << std::hex << int(b) << ' ';
    return os.str();
}

// Every instance of the byte-table and converted groups agrees with the reference, in every
// text store, record size and access, with and without a first-part run.
TEST_F(CByteReaderTest, SeededComparisonWithPlainSplitterAndConverter)
{
    // The seed is fixed and the generator is defined by the standard, so a failing case comes back
    // on the next run. Adding or removing a draw changes all the cases after it.
    std::mt19937 rng(20261218);
    const uint32_t codePages[] = {65001, 1252, 1250, 932, 54936, 51932, 50220, 65539};
    const uint64_t maxima[] = {0, 5, 7, 12};
    // Eight code pages, six rounds, 16 setups and two ways of starting make 1,536 reads.
    for (uint32_t cp : codePages) {
        for (int round = 0; round < 6; ++round) {
            const std::string bytes = RandomBytes(rng, cp);
            const uint64_t maxLine = maxima[rng() % 4];
            const uint32_t breakLong = maxLine && rng() % 2 ? 1 : 0;
            const uint32_t lastLine = rng() % 2;
            // The bytes and options are drawn outside this loop, so all setups read the same case
            // and a difference between them points to the store, the record size or the access.
            for (const CByteSetup& s : AllSetups()) {
                for (bool firstPart : {false, true}) {
                    SCOPED_TRACE("cp " + std::to_string(cp) + " " + s.Name() + " max " + std::to_string(maxLine) +
                                 (firstPart ? " first-part" : "") + " bytes " + Dump(bytes));
                    CReadOptions o;
                    o.maxLine = maxLine;
                    o.breakLongLines = breakLong;
                    o.lastLineOptions = lastLine;
                    o.firstPart = firstPart;
                    ASSERT_EQ(Read(bytes, cp, s, o), S_OK);
                    // Worked out anew for each setup, because a streamed buffer lowers the limit
                    // and so moves the cuts.
                    const CReference ref = Reference(bytes, cp, EffectiveMax(s, maxLine), breakLong, lastLine);
                    EXPECT_EQ(LinesOf(m_doc), ref.lines);
                    EXPECT_EQ(m_data->m_nReadBytes.load(), bytes.size());
                    // Once the read is over, the published count must have caught up with the
                    // stored lines, the last one included.
                    EXPECT_EQ(m_doc.m_nViewLines.load(), m_doc.GetLineCount());
                    EXPECT_EQ(m_doc.m_bTextNotFileBytes != 0, ref.lossy);
                    for (int64_t i = 0; i < m_doc.GetLineCount(); ++i) {
                        const CStrLine* rec = m_doc.RecordAt(i);
                        // Lines without text in memory are passed over, and so is EmptyStrStruct,
                        // a shared object that cannot carry one line's number.
                        if (rec->m_pText && rec->m_pText != &EmptyStrStruct) {
                            EXPECT_EQ(rec->GetViewLine(), uint64_t(i)) << "line " << i;
                            const std::u16string_view text(rec->GetText(), size_t(rec->GetLength()));
                            EXPECT_EQ(text.find(u'\0'), std::u16string_view::npos) << "line " << i;
                        }
                    }
                }
            }
        }
    }
}

// The numbers behind the texts are the line ends: 0 for CR LF and also for a last line without
// any, 1 for CR, 2 for LF and 3 for a line cut at the limit.
TEST_F(CByteReaderTest, LineShapesOfTheFrame)
{
    struct CShape {
        const char* name;
        std::string bytes;
        CReadOptions options;
        std::vector<CLineSeen> expected;
    };
    CReadOptions appendNL;
    appendNL.lastLineOptions = 1;
    CReadOptions max4;
    max4.maxLine = 4;
    // The last text is written as two literals because a hexadecimal escape takes in all hex
    // digits that follow, and 'c' and 'd' are such digits. Its cut at 4 falls inside U+20AC and
    // moves to 5.
    const CShape shapes[] = {
        {"empty_range", "", {}, {{u"", 0}}},
        {"no_line_end", "abc", {}, {{u"abc", 0}}},
        {"no_line_end_append", "abc", appendNL, {{u"abc", 0}, {u"", 0}}},
        {"lf_then_empty", "abc\n", {}, {{u"abc", 2}, {u"", 0}}},
        {"mixed_kinds", "a\r\nb\rc\n", {}, {{u"a", 0}, {u"b", 1}, {u"c", 2}, {u"", 0}}},
        {"cr_last_byte", "ab\r", {}, {{u"ab", 1}, {u"", 0}}},
        {"cut_keeps_utf8_whole", "ab\xE2\x82\xAC" "cd\n", max4, {{u"ab\u20AC", 3}, {u"cd", 2}, {u"", 0}}},
    };
    for (const CByteSetup& s : AllSetups()) {
        for (const CShape& c : shapes) {
            SCOPED_TRACE(s.Name() + " " + c.name);
            ASSERT_EQ(Read(c.bytes, 65001, s, c.options), S_OK);
            EXPECT_EQ(LinesOf(m_doc), c.expected);
        }
    }
}

// A range that ends inside a line gives that line back: the range end moves to its start
// and the last record is empty.
TEST_F(CByteReaderTest, RangeEndingInsideALineGivesItBack)
{
    for (const CByteSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CReadOptions o;
        o.rangeEnd = 5;  // "ab\ncd" of "ab\ncdef\ngh"
        ASSERT_EQ(Read("ab\ncdef\ngh", 1252, s, o), S_OK);
        const std::vector<CLineSeen> expected = {{u"ab", 2}, {u"", 0}};
        EXPECT_EQ(LinesOf(m_doc), expected);
        // The range ended at 5, inside the line that starts at 3, so both the range end and the
        // count of bytes read go back to 3.
        EXPECT_EQ(m_doc.m_File.m_nRangeEnd, 3u);
        EXPECT_EQ(m_data->m_nReadBytes.load(), 3u);
    }
}

// A CR LF split by a refill is one line end, whichever side of the buffer's end the CR
// lies on.
TEST_F(CByteReaderTest, CrLfAcrossRefillIsOneLineEnd)
{
    // The CR moves from offset 10 to 19, past the end of the first 16 bytes, so some of these
    // texts have CR and LF on different sides of a refill.
    for (size_t pad = 10; pad < 20; ++pad) {
        const std::string bytes = std::string(pad, 'x') + "\r\nyz";
        SCOPED_TRACE(pad);
        ASSERT_EQ(Read(bytes, 1252, {0, true, 16}), S_OK);
        // A 16-byte buffer allows 12 bytes a line. A pad of 12 stays whole, while a pad of 13
        // gives a cut piece of 12 and a piece of 1 that carries the CR LF.
        const std::vector<CLineSeen> expected =
            pad <= 12 ? std::vector<CLineSeen>{{std::u16string(pad, u'x'), 0}, {u"yz", 0}}
                      : std::vector<CLineSeen>{{std::u16string(12, u'x'), 3}, {std::u16string(pad - 12, u'x'), 0},
                                               {u"yz", 0}};
        EXPECT_EQ(LinesOf(m_doc), expected);
    }
}

// ---- The check for bytes that do not convert ----

TEST_F(CByteReaderTest, FirstBadCharacterIsAUtf16IndexAndOneMessage)
{
    struct CBadCase {
        const char* name;
        uint32_t cp;
        std::string bytes;
        int32_t pos;
        int64_t line;
    };
    // Positions count UTF-16 units, not bytes. U+20AC is three bytes but one unit, so the 0xFF
    // behind it and 'A' is at 2; a four-byte form is two units, which puts the 0xFF of the second
    // case at 3.
    const CBadCase cases[] = {
        {"euro_then_a_then_ff", 65001, "ok\n\xE2\x82\xAC" "A\xFF\nno\xFE\n", 2, 1},
        {"after_four_byte_form", 65001, "\xF0\x9F\x98\x80" "A\xFF", 3, 0},
        {"first_finding_only", 65001, "a\xFF\nb\xFF\n", 1, 0},
        {"lone_continuation", 65001, "xyz\x80", 3, 0},
        {"sjis_bad_trail", 932, "ab\x81\x7F", 2, 0},
    };
    for (const CByteSetup& s : AllSetups()) {
        for (const CBadCase& c : cases) {
            SCOPED_TRACE(s.Name() + " " + c.name);
            CReadOptions o;
            o.check = 1;
            // The document collects messages across reads, so the list is emptied before each
            // case.
            m_doc.m_anMessages.clear();
            ASSERT_EQ(Read(c.bytes, c.cp, s, o), S_OK);
            EXPECT_EQ(m_doc.m_nInvalidPos, c.pos);
            EXPECT_EQ(m_doc.m_nInvalidLine, c.line);
            EXPECT_EQ(m_doc.m_bInvalidFound, 1);
            EXPECT_EQ(m_doc.m_anMessages, std::vector<uint32_t>{1103});
            // The first finding switches the check off, which is why the second bad line of a text
            // raises no message.
            EXPECT_EQ(m_data->m_bCheckInvalid, 0);
            EXPECT_EQ(m_doc.m_bTextNotFileBytes, 1);
        }
    }
}

// A refusal ends the read with the line that raised the message stored and published; a
// clean file keeps the check on; without the check no message is asked, yet the loss is
// noted for saving.
TEST_F(CByteReaderTest, RefusalCleanFileAndUncheckedRead)
{
    for (const CByteSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CReadOptions checked;
        checked.check = 1;
        // The document now answers its message with a refusal. The value is turned back below,
        // since the same document serves the next setup.
        m_doc.m_bGoOn = false;
        m_doc.m_anMessages.clear();
        m_doc.m_anLinesAtMessage.clear();
        EXPECT_EQ(Read("a\nb\xFF\nc\n", 65001, s, checked), E_REFUSED);
        // "a" and the line with the bad byte are there; "c" was not read. The line count recorded
        // at the message is 2 as well, so the bad line was stored before the question was asked.
        EXPECT_EQ(m_doc.GetLineCount(), 2);
        EXPECT_EQ(m_doc.m_anLinesAtMessage, std::vector<int64_t>{2});
        EXPECT_EQ(m_data->m_nTotalBytes.load(), ~uint64_t(0));
        EXPECT_EQ(m_doc.TextOf(1), u"b\uFFFD");
        m_doc.m_bGoOn = true;

        m_doc.m_anMessages.clear();
        ASSERT_EQ(Read("caf\xC3\xA9\n", 65001, s, checked), S_OK);
        EXPECT_TRUE(m_doc.m_anMessages.empty());
        EXPECT_EQ(m_data->m_bCheckInvalid, 1);
        EXPECT_EQ(m_doc.m_nInvalidPos, -1);
        EXPECT_EQ(m_doc.m_bTextNotFileBytes, 0);

        ASSERT_EQ(Read("caf\xFF\n", 65001, s, {}), S_OK);
        EXPECT_TRUE(m_doc.m_anMessages.empty());
        EXPECT_EQ(m_doc.m_nInvalidPos, -1);
        EXPECT_EQ(m_doc.m_bTextNotFileBytes, 1);
    }
}

// Every store notes a character from U+0300 on (a combining mark, a wide character), so that
// a line left in the file is measured as the same text held in memory would be.
TEST_F(CByteReaderTest, CharactersFromU0300OnSetTheCheckFlagInEveryStore)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::string bytes;
        bool flag;
    };
    // U+00FF is the highest character without the flag here, and U+0301 the lowest with it. The
    // case with the zero byte gives its length of 6, as the string would otherwise end after 'a';
    // it shows that the search goes on past a zero.
    const CCase cases[] = {
        {"utf8_latin_only", 65001, "caf\xC3\xA9 \xC3\xBF\n", false},
        {"utf8_combining_mark", 65001, "ab\ne\xCC\x81\n", true},
        {"utf8_wide", 65001, "a\xE4\xB8\xAD\n", true},
        {"utf8_surrogate_pair", 65001, "a\xF0\x9F\x98\x80\n", true},
        {"utf8_mark_after_nul", 65001, std::string("a\0e\xCC\x81\n", 6), true},
        {"double_byte_kana", 932, "a\x82\xA0\n", true},
        {"single_byte_latin", 1252, "caf\xE9\n", false},
        {"single_byte_euro", 1252, "\x80\n", true},
    };
    for (const CByteSetup& s : AllSetups())
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + s.Name());
            // Cleared before each read, so that a hit from an earlier case cannot pass for one of
            // this case.
            m_doc.m_bCheckChars = false;
            ASSERT_EQ(Read(c.bytes, c.codePage, s), S_OK);
            EXPECT_EQ(m_doc.m_bCheckChars, c.flag);
        }
}

// The searches behind the flag test whole blocks at a time and stop at the first block with a
// hit: one character at every place of texts around the block size, just at and just under
// each threshold, against a plain test of every element.
TEST(ComplexCharacterSearch, FindsOneCharacterAtEveryPlaceOfTheBlocks)
{
    // Maps each byte to itself, so 0xFF stays U+00FF, below the threshold, and 0x80 alone lies
    // above it.
    char16_t table[256];
    for (int b = 0; b < 256; ++b)
        table[b] = char16_t(b);
    table[0x80] = 0x20AC;  // as 1252: one byte from U+0300 on
    struct CByteCase {
        const char* name;
        uint32_t codePage;
        const char16_t* table;
        uint8_t hit;
        uint8_t miss;
    };
    // For UTF-8 the lead byte decides: 0xCC starts U+0300 and 0xCB still ends at U+02FF. For a
    // double-byte page any byte from 0x80 on counts, and with a table the mapped character does.
    const CByteCase byteCases[] = {
        {"utf8", 65001, nullptr, 0xCC, 0xCB},
        {"double_byte", 932, nullptr, 0x80, 0x7F},
        {"table", 1252, table, 0x80, 0xFF},
    };
    struct CUnitCase {
        const char* name;
        bool swapped;
        char16_t hit;
        char16_t miss;
    };
    const CUnitCase unitCases[] = {
        {"host_order", false, 0x0300, 0x02FF},
        {"swapped", true, 0x0003, 0xFF02},  // big-endian U+0300 and U+02FF read in host order
    };
    // The lengths lie just under, at and just over 64 and 128, and 200 leaves a rest of 8 behind
    // three blocks of 64, so whole blocks and the rest behind them are both searched.
    for (const int64_t n : {1, 2, 63, 64, 65, 127, 128, 129, 200}) {
        for (int64_t at = 0; at < n; ++at) {
            SCOPED_TRACE("length " + std::to_string(n) + " at " + std::to_string(at));
            for (const CByteCase& c : byteCases) {
                SCOPED_TRACE(c.name);
                std::string bytes(size_t(n), 'a');
                bytes[size_t(at)] = char(c.miss);
                EXPECT_FALSE(ov::AnyComplexBytes(bytes.data(), n, c.codePage, c.table));
                bytes[size_t(at)] = char(c.hit);
                EXPECT_TRUE(ov::AnyComplexBytes(bytes.data(), n, c.codePage, c.table));
                // A hit past the range is not seen.
                EXPECT_FALSE(ov::AnyComplexBytes(bytes.data(), at, c.codePage, c.table));
            }
            for (const CUnitCase& c : unitCases) {
                SCOPED_TRACE(c.name);
                // 0x6100 is 'a' with its two bytes exchanged, a filler that must not count as a
                // hit when swapped is set. Read without the exchange it would lie far above the
                // threshold.
                std::u16string units(size_t(n), c.swapped ? u'\x6100' : u'a');
                units[size_t(at)] = c.miss;
                EXPECT_FALSE(ov::AnyComplexUnits(units.data(), n, c.swapped));
                units[size_t(at)] = c.hit;
                EXPECT_TRUE(ov::AnyComplexUnits(units.data(), n, c.swapped));
                EXPECT_FALSE(ov::AnyComplexUnits(units.data(), at, c.swapped));
            }
        }
    }
}

// ---- Hexadecimal rows of the binary page ----

TEST_F(CByteReaderTest, HexRowsInEveryStore)
{
    struct CHexCase {
        const char* name;
        size_t size;
        int32_t width;
        uint32_t lastLine;
        std::vector<size_t> rows;
    };
    // Rows that fill the range exactly are followed by an empty one, as text after a closing line
    // break is. The append option adds an empty row behind a partly filled last row: 40 bytes give
    // 16, 16, 8 and then 0.
    const CHexCase cases[] = {
        {"rows_16_16_8", 40, 16, 0, {16, 16, 8}},
        {"full_rows_then_empty", 32, 16, 0, {16, 16, 0}},
        {"empty_file", 0, 16, 0, {0}},
        {"append_empty_row", 40, 16, 1, {16, 16, 8, 0}},
        {"width_one", 3, 1, 0, {1, 1, 1, 0}},
    };
    for (const CByteSetup& s : AllSetups()) {
        for (const CHexCase& c : cases) {
            SCOPED_TRACE(s.Name() + " " + c.name);
            std::string bytes(c.size, '\0');
            // 37 is odd, so the values do not repeat within 256 bytes, and a row taken from the
            // wrong offset shows up.
            for (size_t i = 0; i < c.size; ++i)
                bytes[i] = char(i * 37 + 5);
            CReadOptions o;
            o.hexWidth = c.width;
            o.lastLineOptions = c.lastLine;
            ASSERT_EQ(Read(bytes, 65540, s, o), S_OK);
            ASSERT_EQ(size_t(m_doc.GetLineCount()), c.rows.size());
            size_t at = 0;
            for (size_t r = 0; r < c.rows.size(); ++r) {
                std::u16string expected;
                for (size_t i = 0; i < c.rows[r]; ++i) {
                    static const char Digits[] = "0123456789ABCDEF";
                    const auto b = uint8_t(bytes[at + i]);
                    expected += {char16_t(Digits[b >> 4]), char16_t(Digits[b & 15]), u' '};
                }
                at += c.rows[r];
                const CStrLine* rec = m_doc.RecordAt(int64_t(r));
                // A record with neither text nor stored bytes is an empty row and is compared
                // without asking for its text.
                const std::u16string text = !rec->m_pText && rec->m_cbStored == 0 ? u"" : m_doc.TextOf(int64_t(r));
                EXPECT_EQ(text, expected) << "row " << r;
                EXPECT_EQ(rec->GetLineEnd(), 0) << "row " << r;
                // Store 1 counts one stored byte for each file byte. Store 2 holds the finished
                // text: two digits and a space are three UTF-16 units, or 6 bytes, so a row of 16
                // takes 96.
                if (s.store == 1) {
                    EXPECT_EQ(rec->m_cbStored, c.rows[r]) << "row " << r;
                }
                if (s.store == 2) {
                    EXPECT_EQ(rec->m_cbStored, 6 * c.rows[r]) << "row " << r;
                }
            }
            EXPECT_EQ(m_data->m_nReadBytes.load(), c.size);
        }
    }
}

TEST_F(CByteReaderTest, HexUnitsAndBadWidths)
{
    // The length is given because the first byte is zero. One row of three bytes gives nine
    // characters, the space after the last byte included.
    ASSERT_EQ(Read(std::string("\x00\x7F\xFF", 3), 65540, {0, false, 0}), S_OK);
    EXPECT_EQ(m_doc.TextOf(0), u"00 7F FF ");
    // Zero, a negative width and one that is too large are refused with a status.
    for (int32_t width : {0, -3, 22369739}) {
        SCOPED_TRACE(width);
        CReadOptions o;
        o.hexWidth = width;
        EXPECT_EQ(Read("abc", 65540, {2, true, 0}, o), ov::E_INVALIDARG);
    }
}

// ---- Stop, first part, insertion, failures ----

// A stop ends the range of the read's own file record (an insertion reads another file than
// the document's); the document's own file record keeps its range.
TEST_F(CByteReaderTest, StopEndsTheRangeOfTheReadsOwnFile)
{
    for (const CByteSetup& s : {CByteSetup{0, false, 0}, CByteSetup{0, true, 0}, CByteSetup{2, true, 0}}) {
        SCOPED_TRACE(s.Name());
        CReadOptions stop;
        stop.stopBefore = true;
        Prepare("ab\r\ncd\nef", 1252, s, stop);
        ASSERT_FALSE(HasFatalFailure());
        // A second record on the same file stands in for the file of an insertion. It is local, so
        // it is released at the end of the loop body; Prepare releases the document's own record
        // alone.
        CMyFile other;
        other.m_pDoc = &m_doc;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cpOut = 0;
        ASSERT_EQ(Open(other, m_file->Path(), start, end, 1252, cpOut, 0, 2, nullptr, 0), S_OK);
        other.m_nStreamBytes = ov::FileBlockBytes;
        ASSERT_TRUE(other.ReadFirstBuffer());
        const uint64_t ownEnd = m_doc.m_File.m_nRangeEnd;
        m_data->m_pFile = &other;
        m_doc.m_pReadData = m_data.get();
        EXPECT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &other), S_OK);
        m_doc.m_pReadData = nullptr;
        EXPECT_EQ(m_doc.GetLineCount(), 1);
        // The stop was pending from the start, yet "ab" and its CR LF are finished first: 4 bytes.
        EXPECT_EQ(other.m_nRangeEnd, 4u) << "range start plus the bytes read";
        EXPECT_EQ(m_doc.m_File.m_nRangeEnd, ownEnd);
        ReleaseMyFile(other);
    }
}

TEST_F(CByteReaderTest, StopFirstPartAndInsertion)
{
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += "123456789\n";
    for (const CByteSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CReadOptions stop;
        stop.stopBefore = true;
        ASSERT_EQ(Read("ab\r\ncd\nef", 1252, s, stop), S_OK);
        EXPECT_EQ(m_doc.GetLineCount(), 1);
        EXPECT_EQ(m_doc.m_File.m_nRangeEnd, 4u) << "range start plus the bytes read";

        // A first part that stops at its first progress step, 64 bytes in.
        Prepare(big, 1252, s, {});
        ASSERT_FALSE(HasFatalFailure());
        m_tuning.m_nProgressBytes = 64;
        m_doc.m_pByteReadTuning = &m_tuning;
        m_data->m_bFirstScreen = 1;
        // The document counts first parts across reads, so the count starts again for each setup.
        m_doc.m_nFirstParts = 0;
        ASSERT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File), S_OK);
        EXPECT_EQ(m_doc.GetLineCount(), 7);
        EXPECT_EQ(m_data->m_nFirstScreenLines, 7u);
        EXPECT_EQ(m_data->m_bFinished, 0);
        EXPECT_EQ(m_doc.m_nFirstParts, 1);
        EXPECT_EQ(m_doc.m_nViewLines.load(), 7);
        // A first part that reaches the range's end first is marked finished.
        m_tuning.m_nProgressBytes = 1 << 20;
        Prepare("ab\ncd", 1252, s, {});
        m_data->m_bFirstScreen = 1;
        ASSERT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File), S_OK);
        EXPECT_EQ(m_data->m_bFinished, 1);
        m_doc.m_pByteReadTuning = nullptr;

        // An insertion never publishes a line count.
        CReadOptions insert;
        insert.insert = true;
        Prepare("x\ny\n", 65001, s, insert);
        // 77 is a value this read cannot produce, as it stores 3 lines; finding it unchanged shows
        // that nothing was published.
        m_doc.m_nViewLines.store(77);
        ASSERT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File), S_OK);
        EXPECT_EQ(m_doc.m_nViewLines.load(), 77);
        EXPECT_EQ(m_doc.GetLineCount(), 3);
    }
}

// A timed step comes only after the least time passed on the injected clock.
TEST_F(CByteReaderTest, TimedProgressFollowsTheClock)
{
    // Static so that the lambda can use it without a capture; a lambda with captures does not
    // convert to a function pointer.
    static int64_t s_now = 0;
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += "123456789\n";
    Prepare(big, 65001, {0, false, 0}, {});
    ASSERT_FALSE(HasFatalFailure());
    // Each line is 10 bytes and so makes a step. A step moves the clock by about 40 ms, less than
    // the 50 required, so some steps must pass without a report; with the clock ignored, the count
    // would not stay under 99.
    m_tuning.m_nProgressBytes = 10;
    m_tuning.m_nProgressMs = 50;
    m_tuning.m_pfnNowMs = [] { return s_now += 20; };
    m_doc.m_pByteReadTuning = &m_tuning;
    m_doc.m_nProgress = 0;
    ASSERT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File), S_OK);
    // 99 steps after the first; the clock moves 20 ms a look and a step looks twice.
    EXPECT_GT(m_doc.m_nProgress, 20);
    EXPECT_LT(m_doc.m_nProgress, 99);
    m_doc.m_pByteReadTuning = nullptr;
}

TEST_F(CByteReaderTest, InjectedFailures)
{
    // The temporary line file refuses the text: the read fails with the lines before it
    // kept and published.
    std::string lines;
    // 2,000 lines of 7 bytes are enough for the temporary file to have to write in the middle of
    // the read, where the refusal can take effect.
    for (int i = 0; i < 2000; ++i)
        lines += "line-" + std::string(1, char('a' + i % 26)) + "\n";
    // These three code pages take the converted, the byte-table and the hexadecimal path.
    for (uint32_t cp : {65001u, 1252u, 65540u}) {
        SCOPED_TRACE(cp);
        m_doc.m_TempLineFile.SetGeometryForTest(12, 4);
        m_doc.m_TempLineFile.m_pfnWriteFile = [](ov::FileHandle, const void*, uint64_t) { return false; };
        EXPECT_EQ(Read(lines, cp, {2, true, 0}), ov::E_FAIL);
        EXPECT_LT(m_doc.GetLineCount(), 2000);
        EXPECT_EQ(m_doc.m_nViewLines.load(), m_doc.GetLineCount());
        // The real write function comes back before Close, so that closing does not meet the
        // refusing one.
        m_doc.m_TempLineFile.m_pfnWriteFile = nullptr;
        m_doc.m_TempLineFile.Close();
    }
    // A temporary-file position that would reach 2^44 ends the read; nothing is cut to
    // 44 bits.
    for (uint32_t cp : {65001u, 1252u, 65540u}) {
        SCOPED_TRACE(cp);
        Prepare("ab\ncd\n", cp, {2, true, 0}, {});
        ASSERT_FALSE(HasFatalFailure());
        // Set after Prepare, which opens the temporary file anew. Four bytes are left: "ab" as two
        // UTF-16 units would end exactly at 2^44, and the hexadecimal row of six bytes would need
        // 36.
        m_doc.m_TempLineFile.m_nEnd = (uint64_t(1) << 44) - 4;
        EXPECT_EQ(m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File),
                  E_LINES_TOO_LARGE);
        EXPECT_EQ(m_doc.GetLineCount(), 1);
        m_doc.m_TempLineFile.Close();
    }
    // A refill that finds the file cut short returns its status at once, before the
    // bytes read are written back.
    for (uint32_t cp : {65001u, 65540u}) {
        SCOPED_TRACE(cp);
        std::string bytes(200, 'q');
        // Line ends at 10, 21, 32 and so on make lines of ten characters, below the limit of 12,
        // so no cut at the limit takes part.
        for (size_t i = 10; i < bytes.size(); i += 11)
            bytes[i] = '\n';
        Prepare(bytes, cp, {0, true, 16}, {});
        ASSERT_FALSE(HasFatalFailure());
        // Prepare has already read the first buffer of 16 bytes, so the loss is met by a refill
        // inside the read and not by the opening.
        Truncate(m_file->Path(), 20);
        // A known start value, so that any count written back after the failure would be seen.
        m_data->m_nReadBytes.store(0);
        const ov::HRESULT status =
            m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File);
        EXPECT_TRUE(ov::Failed(status)) << std::hex << status;
        EXPECT_EQ(m_data->m_nReadBytes.load(), 0u);
    }
}

// Another thread reads every record up to the published count while the reader runs.
TEST_F(CByteReaderTest, PublishedLinesAreFinished)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n";
    Prepare(big, 65001, {0, false, 0}, {});
    ASSERT_FALSE(HasFatalFailure());
    // Small steps without a least time publish the count often, which gives the watcher many
    // chances to look at a line just published.
    m_tuning.m_nProgressBytes = 512;
    m_tuning.m_nProgressMs = 0;
    m_doc.m_pByteReadTuning = &m_tuning;
    std::atomic<bool> done{false};
    std::atomic<int64_t> bad{0};
    std::thread watcher([&] {
        int64_t seen = 0;
        while (!done.load()) {
            // The acquire load keeps the reads of the records below from moving ahead of the read
            // of the count.
            const int64_t n = m_doc.m_nViewLines.load(std::memory_order_acquire);
            for (int64_t i = seen; i < n; ++i) {
                // Held for one record at a time: the reader may be growing the array meanwhile,
                // and a longer hold would keep it waiting.
                ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
                const CStrLine* rec = m_doc.RecordAt(i);
                // The file ends with a line break, so its last line (20000) is empty.
                const std::u16string expected = i < 20000 ? Ascii16("line " + std::to_string(i)) : u"";
                // A missing text pointer is accepted for the empty last line alone; elsewhere it
                // means that a line was published before it was finished.
                if ((!rec->m_pText && !expected.empty()) ||
                    std::u16string_view(rec->m_pText ? rec->GetText() : u"", size_t(rec->GetLength())) != expected)
                    ++bad;
            }
            // Lines already checked are not read again, and a count lower than an earlier one does
            // not move the start back.
            seen = std::max(seen, n);
        }
    });
    // No ASSERT may stand between the start of the thread and join: an early return would destroy
    // a joinable std::thread, which ends the process. The results are therefore checked after
    // join.
    const ov::HRESULT status = m_doc.ThreadReadFileToArraySub0(m_data.get(), &m_doc.m_aLines, &m_doc.m_File);
    done = true;
    watcher.join();
    m_doc.m_pByteReadTuning = nullptr;
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(m_doc.GetLineCount(), 20001);
}

}  // namespace
