// The counting loop family against a naive count: lines in memory, in the temporary line
// file and read in place (UTF-16 either way round, UTF-8, a single-byte page), with every
// line-end mode, limits, hidden lines, the prefix and code points; long lines read in
// slices; a failing copy from the temporary line file fails the count.

#include "core/document/layout/count_chars.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::vector<std::u16string> Texts = {
    u"plain ascii", u"", u"caf\u00e9 cr\u00e8me", u"\U0001F600 smile", u"\u65e5\u672c\u8a9e", u"x",
    u"tabs\tand spaces", u"\u00e9\u00e9\u00e9", u"last line \U0001F680",
};
const uint8_t Kinds[] = {LineEndCrLf, LineEndLf, LineEndCr, LineEndCrLf, LineEndLf, LineEndCrLf,
                         LineEndCr,   LineEndLf, LineEndLf};

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if ((c & 0xFC00) == 0xD800 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Encode(const std::u16string& s, uint32_t page)
{
    std::string out;
    if (page == 65001)
        return Utf8(s);
    for (char16_t c : s) {
        if (page == 65537) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        } else if (page == 65538) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        } else {
            out += char(c);  // single-byte: the texts below hold only Latin-1 characters
        }
    }
    return out;
}

std::string FileOf(const std::vector<std::u16string>& texts, uint32_t page)
{
    std::string bytes;
    const char16_t* ends[] = {u"\r\n", u"\r", u"\n", u""};
    for (size_t i = 0; i < texts.size(); ++i) {
        const uint8_t kind = Kinds[i % 9];
        const uint8_t k = kind == LineEndCrLf ? 0 : kind == LineEndCr ? 1 : kind == LineEndLf ? 2 : 3;
        bytes += Encode(texts[i] + (i + 1 == texts.size() ? u"" : ends[k]), page);
    }
    return bytes;
}

int64_t Points(const std::u16string& s)
{
    int64_t n = 0;
    for (char16_t c : s)
        n += (c & 0xFC00) != 0xDC00;
    return n;
}

struct COptions {
    uint8_t mode;
    bool exact, hidden, prefix, points;
    int limit;  // 0 none, 1 above the total, 2 small
};

/// The count the loops must give for [first, end).
int64_t Naive(CTestDoc& doc, int64_t first, int64_t end, const COptions& o, bool byteFile)
{
    int64_t n = 0;
    const bool points = o.exact && o.mode == 0 && o.limit == 0 && o.points;
    for (int64_t i = first; i < end; ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        if (o.hidden && (rec->m_byFlags & LINE_HIDDEN))
            continue;
        n += o.prefix ? 2 : 0;
        std::u16string text = doc.TextOf(i);
        if (text == u"<none>")
            text.clear();
        if (!o.exact && byteFile && !rec->m_pText && rec->InSourceFile())
            n += rec->m_cbStored;
        else
            n += points ? Points(text) : int64_t(text.size());
        const uint8_t kind = rec->GetLineEnd();
        if (o.exact && kind != LineEndNone)
            n += o.mode == 0 ? LineEndUnits[kind] : o.mode == 1 ? 1 : o.mode == 2 ? 2 : 0;
    }
    return n;
}

void CheckAllOptions(CTestDoc& doc, bool byteFile, const char* what)
{
    const int64_t count = doc.GetLineCount();
    for (int64_t i = 0; i < count; i += 3)
        doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
    for (int mode = 0; mode < 4; ++mode)
        for (int bits = 0; bits < 16; ++bits)
            for (int limit = 0; limit < 3; ++limit) {
                const COptions o{uint8_t(mode), (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                                 limit};
                SCOPED_TRACE(testing::Message() << what << " mode " << mode << " exact " << o.exact << " hidden "
                                                << o.hidden << " prefix " << o.prefix << " points " << o.points
                                                << " limit " << limit);
                const int64_t expected = Naive(doc, 0, count, o, byteFile);
                CCountNumOfCharsData data;
                data.m_nFirst = 0;
                data.m_nEnd = count;
                data.nForceSlots = 3;
                data.nCrLfMode = o.mode;
                data.bExactCrLf = o.exact;
                data.bSkipHidden = o.hidden;
                data.bAddPrefix = o.prefix;
                data.nPrefixLen = 2;
                data.bCodePoints = o.points;
                data.nLimit = limit == 1 ? expected + 100 : limit == 2 ? 5 : 0;
                int64_t total = 0;
                const ov::HRESULT hr =
                    DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
                        &doc, data, &total, 0, false);
                if (limit == 2 && expected > 5) {
                    EXPECT_EQ(hr, S_LIMIT_REACHED);
                    EXPECT_GE(total, 5);
                } else {
                    EXPECT_EQ(hr, 0);
                    EXPECT_EQ(total, expected);
                }
                if (::testing::Test::HasFailure())
                    return;
            }
}

std::vector<std::u16string> ManyTexts(size_t n)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(Texts[i % Texts.size()]);
    return out;
}

TEST(CountCharsTest, LinesInMemory)
{
    CTestDoc doc;
    const std::vector<std::u16string> texts = ManyTexts(40);
    doc.AppendLines(texts);
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        doc.RecordAt(i)->SetLineEnd(i + 1 == doc.GetLineCount() ? LineEndNone : Kinds[i % 9]);
    CheckAllOptions(doc, false, "memory");
}

// The parallel count of the whole document on `slots` slots in line-end mode `mode` with a
// limit: the limit reached with a total between the limit and the whole count exactly when
// the whole count (`expected`) reaches the limit, else the whole count.
void ExpectLimitedCount(CTestDoc& doc, int slots, uint8_t mode, int64_t limit, int64_t expected)
{
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = doc.GetLineCount();
    data.nForceSlots = slots;
    data.nCrLfMode = mode;
    data.bExactCrLf = 1;
    data.nLimit = limit;
    int64_t total = 0;
    const ov::HRESULT hr = DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
        &doc, data, &total, 0, false);
    if (expected >= limit) {
        EXPECT_EQ(hr, S_LIMIT_REACHED);
        EXPECT_GE(total, limit);
        EXPECT_LE(total, expected);
    } else {
        EXPECT_EQ(hr, 0);
        EXPECT_EQ(total, expected);
    }
}

// A count with a limit over many lines on several slots: every slot adds what it counted
// to the run's count after each step and stops once that reaches the limit, so the answer
// is the limit reached with a total at the limit or past it exactly when the whole count
// is, else the whole count; limits at the count's edges and at the steps' edges.
TEST(CountCharsTest, ALimitOverManyStepsIsReachedExactlyWhenTheWholeCountReachesIt)
{
    CTestDoc doc;
    doc.AppendLines(ManyTexts(200003));
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        doc.RecordAt(i)->SetLineEnd(i + 1 == doc.GetLineCount() ? LineEndNone : Kinds[i % 9]);
    const int64_t count = doc.GetLineCount();
    const COptions whole{0, true, false, false, false, 0};
    const int64_t expected = Naive(doc, 0, count, whole, false);
    const int64_t step = Naive(doc, 0, 65536, whole, false);
    const int64_t limits[] = {1, step - 1, step, step + 1, expected / 3, expected - 1, expected, expected + 1,
                              expected * 2};
    for (const int slots : {1, 2, 3, 7, 15})
        for (const int64_t limit : limits) {
            SCOPED_TRACE(testing::Message() << slots << " slots, limit " << limit << " of " << expected);
            ExpectLimitedCount(doc, slots, 0, limit, expected);
        }
    // Through the selection length: the limit or the whole count.
    const CPointU end{doc.GetLineLength(count - 1, true), count - 1};
    const int64_t length = doc.GetSelStringLength({0, 0}, end, false, 0, 0, false, false, false, false, 0, false);
    for (const int64_t limit : limits)
        EXPECT_EQ(doc.GetSelStringLength({0, 0}, end, false, 0, limit, false, false, false, false, 0, false),
                  std::min(length, limit))
            << limit;
}

// A limited count on 1, 3 and 7 slots in each line-end mode: the limit reached with a total
// between the limit and the whole count exactly when the whole count reaches the limit,
// else the whole count.
void CheckLimits(CTestDoc& doc, bool byteFile, const char* what)
{
    const int64_t count = doc.GetLineCount();
    for (const uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        const COptions whole{mode, true, false, false, false, 0};
        const int64_t expected = Naive(doc, 0, count, whole, byteFile);
        for (const int slots : {1, 3, 7})
            for (const int64_t limit : {int64_t(1), expected / 3, expected - 1, expected, expected + 1}) {
                if (limit <= 0)
                    continue;
                SCOPED_TRACE(testing::Message() << what << ", mode " << int(mode) << ", " << slots << " slots, limit "
                                                << limit << " of " << expected);
                ExpectLimitedCount(doc, slots, mode, limit, expected);
            }
    }
}

TEST(CountCharsTest, LinesInTheTemporaryFile)
{
    CTestDoc doc;
    doc.AppendLines(ManyTexts(40));
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        doc.RecordAt(i)->SetLineEnd(i + 1 == doc.GetLineCount() ? LineEndNone : Kinds[i % 9]);
        if (i % 2)
            doc.ReleaseLine(i);
    }
    CheckAllOptions(doc, true, "temporary file");
    CheckLimits(doc, true, "temporary file");
}

TEST(CountCharsTest, LinesReadInPlace)
{
    struct CPage {
        uint32_t page;
        bool byteFile;
        bool latin1Only;
    };
    const CPage pages[] = {{65537, false, false}, {65538, false, false}, {65001, true, false}, {1252, true, true}};
    for (const CPage& p : pages) {
        std::vector<std::u16string> texts = ManyTexts(27);
        if (p.latin1Only)
            for (std::u16string& t : texts)
                for (char16_t& c : t)
                    c = c > 0xFF ? u'?' : c;
        CTempTestFile file(FileOf(texts, p.page));
        CTestDoc doc;
        doc.m_bAsciiSafeCP = true;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), p.page), 0);
        ASSERT_EQ(doc.GetLineCount(), int64_t(texts.size()));
        CheckAllOptions(doc, p.byteFile, ("page " + std::to_string(p.page)).c_str());
        CheckLimits(doc, p.byteFile, ("page " + std::to_string(p.page)).c_str());
    }
}

// A line longer than one slice is measured in slices that never split a character.
TEST(CountCharsTest, LongLinesAreMeasuredInSlices)
{
    std::u16string line;
    std::mt19937 rng(11);
    while (line.size() < 30000)
        line += Texts[rng() % Texts.size()];
    for (uint32_t page : {65001u, 65537u, 65538u}) {
        SCOPED_TRACE(page);
        CTempTestFile file(Encode(line, page));
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), page), 0);
        doc.m_File.SetBlockShiftForTest(12);
        ov::SetCountSliceBytesForTest(1000);
        for (bool points : {false, true}) {
            CCountNumOfCharsData data;
            data.m_nFirst = 0;
            data.m_nEnd = 1;
            data.bExactCrLf = 1;
            data.bCodePoints = points;
            int64_t total = 0;
            EXPECT_EQ((DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
                          &doc, data, &total, 0, false)),
                      0);
            EXPECT_EQ(total, points ? Points(line) : int64_t(line.size())) << "points " << points;
        }
        ov::SetCountSliceBytesForTest(0);
    }
}

// A line of 100 MiB read in place counts its true length (no single mapping that large).
TEST(CountCharsTest, HundredMebibyteLineReadInPlace)
{
    std::string bytes(100u << 20, 'a');
    for (size_t i = 0; i + 2 < bytes.size(); i += 4096) {
        bytes[i] = char(0xC3);
        bytes[i + 1] = char(0xA9);
    }
    const int64_t expected = int64_t(bytes.size()) - int64_t((bytes.size() + 4095) / 4096);
    CTempTestFile file(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    EXPECT_EQ(doc.LogicalToSerial("test", CPointU{0, 0}, CPointU{0, 1}, 0, 0, true, false, false, false, 0),
              expected);
}

// A line whose text cannot be copied out of the temporary line file fails the count (its
// block is not cached and the file cannot be read).
TEST(CountCharsTest, AFailingTemporaryFileCopyFailsTheCount)
{
    CTestDoc doc;
    doc.AppendLines({u"one", u"two \U0001F600", u"three"});
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    doc.ReleaseLine(1);
    ASSERT_EQ(doc.RecordAt(1)->m_pText, nullptr);
    CStrLineFile& store = doc.m_TempLineFile;
    store.Flush(true);
    const ov::FileHandle saved = store.m_hFile;
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    store.m_hFile = ov::HandleFromDescriptor(folder);
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 3;
    data.bExactCrLf = 1;
    data.bCodePoints = 1;
    int64_t total = 0;
    const ov::HRESULT hr =
        DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(&doc, data, &total,
                                                                                                0, false);
    store.m_hFile = saved;
    close(folder);
    EXPECT_LT(hr, 0);
    EXPECT_TRUE(data.Aborted());
    data.m_bStop = 0;
    EXPECT_EQ((DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
                  &doc, data, &total, 0, false)),
              0)
        << "the same count succeeds once the file reads again";
    EXPECT_EQ(total, 3 + 1 + 5 + 1 + 5);
}

}  // namespace
