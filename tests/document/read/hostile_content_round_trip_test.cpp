// Files of hostile content (mixed and lone CR and LF, NUL bytes, invalid and truncated
// UTF-8, UTF-16 with odd byte counts and lone surrogates, byte-order marks over another
// encoding's bytes, text detection takes for another encoding) opened in every storage and
// saved unchanged: the file's bytes come back, or the editor asked before saving over the
// file (and a refusal leaves the file as it was). A copy saved without a note that the text
// is not the file's bytes gives the bytes back too. A document reopened in another encoding
// and back saves as one opened once; one character typed at a line's start leaves every other
// line's bytes. The contents come from a seeded generator; a failure prints the seed and the
// bytes.

#include "core/document/basic_doc.h"

#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t Detect = 2031081;

// Answers every question No (the lossy save) or "open anyway" (the odd-sized UTF-16 file)
// and records what it was asked.
class CAnsweringPrompt : public IDocPrompt {
public:
    int MessageIdText(uint32_t id, const char16_t*, uint32_t type) override
    {
        m_asked.push_back(id);
        return (type & 0xF) == 3 ? 7 : 1;
    }
    int WarningIdRunning(uint32_t id, const char16_t*) override
    {
        m_warned.push_back(id);
        return 1;
    }
    int AskSaveOverChangedBytes(const char16_t* path, uint8_t causes) override
    {
        m_causes.push_back(causes);
        return MessageIdText(MessageSaveAfterLossyLoad, path, 0x33);
    }
    std::vector<uint32_t> m_asked, m_warned;
    std::vector<uint8_t> m_causes;
};

class CHostileDoc : public CBasicDoc {
public:
    CHostileDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(2);
        m_pPrompt = &prompt;
    }
    CAnsweringPrompt prompt;
};

// One piece of a hostile file.
std::string Piece(std::mt19937& rng)
{
    static const char* const Pieces[] = {
        "word", " ", "\t", "\r\n", "\n", "\r", "\r\r\n", "\n\r", "<NUL>",
        "\xC3\xA9",          // é
        "\xE4\xB8\xAD",      // 中
        "\xF0\x9F\x98\x80",  // an emoji outside the BMP
        "\xFF", "\xFE", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xE9", "\x82\xA0", "\x1B$B", "~{", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF",
        "<meta charset=\"shift_jis\">", "coding: latin-1",
    };
    std::uniform_int_distribution<size_t> pick(0, std::size(Pieces) - 1);
    const size_t at = pick(rng);
    if (std::string_view(Pieces[at]) == "<NUL>")
        return std::string(1, '\0');
    return Pieces[at];
}

// A file of a few pieces, sometimes after a byte-order mark, sometimes as UTF-16 units
// (lone surrogates among them) with an odd byte at the end.
std::string HostileFile(std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 5), count(0, 24), unit(0, 0xFFFF), coin(0, 1);
    const int k = kind(rng);
    std::string bytes;
    if (k == 1)
        bytes = "\xEF\xBB\xBF";
    else if (k == 2)
        bytes = "\xFF\xFE";
    else if (k == 3)
        bytes = "\xFE\xFF";
    if (k == 4 || k == 5) {
        const bool big = k == 5;
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            static const uint16_t Units[] = {'a', ' ', '\r', '\n', 0, 0xD800, 0xDC00, 0xD83D, 0xDE00, 0xFFFE, 0x4E2D};
            const uint16_t u = coin(rng) ? Units[size_t(unit(rng)) % std::size(Units)] : uint16_t(unit(rng));
            bytes += char(big ? u >> 8 : u & 0xFF);
            bytes += char(big ? u & 0xFF : u >> 8);
        }
        if (coin(rng))
            bytes += 'x';
        return bytes;
    }
    const int n = count(rng);
    for (int i = 0; i < n; ++i)
        bytes += Piece(rng);
    return bytes;
}

// The bytes of a literal, NUL bytes included.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

std::string Shown(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", c);
        out += hex;
    }
    return out;
}

class HostileContentRoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("hostile_round_trip_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Opens bytes in storage s and code page cp, then checks the rule of an unchanged save.
    void CheckUnchangedSave(const std::string& bytes, const CTextStorage& s, uint32_t cp, uint32_t reopenCp)
    {
        const std::string source = PathOf("source.txt"), copy = PathOf("copy.txt");
        WriteAll(source, bytes);
        CHostileDoc doc;
        if (reopenCp != 0 && OpenInStorage(doc, U16(source).c_str(), reopenCp, s) < 0)
            return;
        if (OpenInStorage(doc, U16(source).c_str(), cp, s) < 0)
            return;  // refused in words (the page, the odd size): nothing to save
        const bool noted = doc.m_bTextNotFileBytes || doc.m_bInvalidFound;
        // A copy in the document's encoding, signature and line ends.
        const int64_t copied = doc.SaveFile(U16(copy).c_str(), doc.m_nCodePage, doc.m_bSignature, 0, true);
        if (!noted && copied >= 0 && doc.m_nSaveLossyChars == 0) {
            EXPECT_EQ(Shown(ReadAll(copy)), Shown(bytes)) << "copy in code page " << doc.m_nCodePage;
        }
        if (s.readMode != 2)
            return;  // a document whose lines stay in the file never saves over it
        const int64_t saved = doc.SaveFile(U16(source).c_str(), doc.m_nCodePage, doc.m_bSignature, 0, false);
        const bool asked = !doc.prompt.m_asked.empty();
        EXPECT_EQ(asked, noted);
        if (asked) {
            EXPECT_EQ(saved, -1);
            EXPECT_EQ(doc.prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
        }
        EXPECT_EQ(Shown(ReadAll(source)), Shown(bytes)) << "saved over the file in code page " << doc.m_nCodePage;
    }

    fs::path m_dir;
};

// The named cases: each a class of content a reader could take apart.
TEST_F(HostileContentRoundTrip, NamedContentsSaveTheirBytesOrAskFirst)
{
    struct CCase {
        const char* name;
        std::string bytes;
    };
    const CCase cases[] = {
        {"mixed line ends", Bytes("a\r\nb\nc\rd\r\r\ne\n\rf")},
        {"lone cr at the end", Bytes("a\nb\r")},
        {"cr lf split by nothing", Bytes("\r\n\r\n\r")},
        {"nul bytes", Bytes("a\0b\n\0\0\r\n")},
        {"invalid utf-8", Bytes("caf\xC3\xA9 \xFF\xFE and \x80\n\xC3")},
        {"truncated utf-8 at the end", Bytes("ok \xE2\x82")},
        {"surrogate in utf-8", Bytes("a \xED\xA0\x80 b\n")},
        {"utf-8 signature over latin-1", Bytes("\xEF\xBB\xBF" "caf\xE9\n")},
        {"utf-16 signature over utf-8", Bytes("\xFF\xFE" "caf\xC3\xA9\n")},
        {"utf-16le odd bytes", Bytes("\xFF\xFE" "a\0b\0\n\0x")},
        {"utf-16le lone surrogates", Bytes("\xFF\xFE" "a\0\x00\xD8\n\0\x00\xDC")},
        {"utf-16be lone surrogate at the end", Bytes("\xFE\xFF\0a\xD8\x3D")},
        {"declared charset over utf-8", Bytes("<meta charset=\"shift_jis\">\xC3\xA9\n")},
        {"shift-jis looking bytes", Bytes("\x82\xA0\x82\xA2\r\n\x83\x41")},
        {"escape of iso-2022-jp", Bytes("\x1B$B$\"\x1B(B\n")},
        {"hz looking text", Bytes("a ~{ b ~} c\n")},
        // A character with two codes, and UTF-7 in a form its encoder does not write.
        {"nec row 13 copy of an ibm character", Bytes("x\xFA\x4A\n")},
        {"nec row 13 copy of a jis character", Bytes("\x87\x9A\r\n")},
        {"nec-selected ibm character", Bytes("\xED\x40")},
        {"big5 copy among the symbols", Bytes("\xA2\xCC\n")},
        {"utf-7 bytes written encoded", Bytes("a~b\n")},
        {"utf-7 run of a plain letter", Bytes("+AGE-\n")},
        {"utf-7 run with stray bits", Bytes("a+b@c")},
    };
    for (const CCase& c : cases)
        for (const CTextStorage& s : TextStorages)
            for (const uint32_t cp : {Detect, 65001u, 1252u, 65537u, 65538u, 50220u, 65539u, 65540u, 932u, 950u, 65000u}) {
                SCOPED_TRACE(std::string(c.name) + " " + s.name + " " + std::to_string(cp));
                CheckUnchangedSave(c.bytes, s, cp, 0);
            }
}

// The save question over the file is handed the causes the read found, each apart (bytes
// the encoding cannot read, a NUL, the other byte order's mark, the odd last byte) and
// together, in every storage that saves over its file; the read notes each cause even
// when another was noted first (a NUL before a byte that does not convert).
TEST_F(HostileContentRoundTrip, TheSaveQuestionNamesTheCausesTheReadFound)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        uint8_t causes;
    };
    const CCase cases[] = {
        {"invalid utf-8", Bytes("caf\xFF\n"), 65001u, ReadLossBadBytes},
        {"nul", Bytes("a\0b\n"), 65001u, ReadLossNul},
        {"nul in windows-1252", Bytes("a\0b\n"), 1252u, ReadLossNul},
        {"nul, then a byte that does not convert", Bytes("a\0b\n\xFF\n"), 65001u, ReadLossBadBytes | ReadLossNul},
        {"utf-16le under the big-endian mark", Bytes("\xFE\xFF" "a\0b\0"), 65537u, ReadLossOtherOrderMark},
        {"utf-16be under the little-endian mark", Bytes("\xFF\xFE\0a\0b"), 65538u, ReadLossOtherOrderMark},
        {"odd-sized utf-16le", Bytes("\xFF\xFE" "a\0b\0x"), Detect, ReadLossOddLastByte},
        {"odd-sized, other mark", Bytes("\xFE\xFF" "a\0b\0x"), 65537u, ReadLossOtherOrderMark | ReadLossOddLastByte},
        {"odd-sized utf-16 with a nul", Bytes("\xFF\xFE" "a\0\0\0x"), Detect, ReadLossNul | ReadLossOddLastByte},
        {"shift-jis character with two codes", Bytes("ok\n\x87\x9A\n"), 932u, ReadLossRewritten},
        {"big5 character with two codes", Bytes("\xA2\xCC\n"), 950u, ReadLossRewritten},
        {"utf-7 run of a plain letter", Bytes("+AGE-\n"), 65000u, ReadLossRewritten},
        {"shift-jis copy and a byte it cannot read", Bytes("\xFA\x4A\n\x81\n"), 932u,
         ReadLossBadBytes | ReadLossRewritten},
    };
    const std::string source = PathOf("source.txt");
    for (const CCase& c : cases)
        for (const CTextStorage& s : TextStorages) {
            if (s.readMode != 2)
                continue;
            SCOPED_TRACE(std::string(c.name) + " " + s.name);
            WriteAll(source, c.bytes);
            CHostileDoc doc;
            ASSERT_GE(OpenInStorage(doc, U16(source).c_str(), c.codePage, s), 0);
            EXPECT_EQ(ReadLossCauses(doc.m_bTextNotFileBytes, doc.m_bInvalidFound), c.causes);
            EXPECT_EQ(doc.SaveFile(U16(source).c_str(), doc.m_nCodePage, doc.m_bSignature, 0, false), -1);
            EXPECT_EQ(doc.prompt.m_causes, std::vector<uint8_t>{c.causes});
            EXPECT_EQ(Shown(ReadAll(source)), Shown(c.bytes));
        }
}

// The check for text a save writes as other bytes runs on the pages whose round trip is
// not exact only, and a clean line of such a page is not taken for one.
TEST(SaveRewriteCheck, RunsOnlyOnPagesWhoseRoundTripIsNotExact)
{
    struct CCase {
        uint32_t codePage;
        bool mayRewrite;
    };
    const CCase cases[] = {
        {65001, false}, {65537, false}, {65538, false}, {1252, false}, {28591, false}, {65539, false},
        {936, false}, {949, false}, {10002, false},
        {932, true}, {950, true}, {10001, true}, {54936, true}, {50220, true}, {65000, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(SaveMayRewriteBytes(c.codePage), c.mayRewrite);
    }
    EXPECT_FALSE(SaveRewritesBytes(932, "ok \x82\xA0\x81\xE6", 7));
    EXPECT_TRUE(SaveRewritesBytes(932, "ok \x87\x9A", 5));
    EXPECT_FALSE(SaveRewritesBytes(932, "ok \x81", 4)) << "a byte the page cannot read is the other check's";
    EXPECT_FALSE(SaveRewritesBytes(65000, "a+AH4-b", 7));
    EXPECT_TRUE(SaveRewritesBytes(65000, "a~b", 3));
}

TEST_F(HostileContentRoundTrip, SeededContentsSaveTheirBytesOrAskFirst)
{
    const uint32_t seed = 3901;
    std::mt19937 rng(seed);
    for (int round = 0; round < 100; ++round) {
        const std::string bytes = HostileFile(rng);
        for (const CTextStorage& s : TextStorages) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " " + s.name + ": " +
                         Shown(bytes));
            CheckUnchangedSave(bytes, s, Detect, 0);
            if (HasFailure())
                return;
        }
    }
}

// A document opened in one encoding and reopened in another (detection) is as one opened
// once: nothing of the first read's notes or signature stays.
TEST_F(HostileContentRoundTrip, ReopenedInAnotherEncodingSavesAsOpenedOnce)
{
    const uint32_t seed = 3902;
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const std::string bytes = HostileFile(rng);
        for (const CTextStorage& s : TextStorages)
            for (const uint32_t first : {1252u, 65537u, 65001u}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " " + s.name +
                             " first " + std::to_string(first) + ": " + Shown(bytes));
                CheckUnchangedSave(bytes, s, Detect, first);
                if (HasFailure())
                    return;
            }
    }
}

// The byte offset where line k starts (lines end at CR LF, LF or a lone CR, counted in
// units of unitBytes after skip bytes), or -1 when the text has fewer lines.
int64_t LineStart(const std::string& bytes, size_t skip, size_t unitBytes, bool bigEndian, int64_t k)
{
    auto unitAt = [&](size_t at) -> uint32_t {
        if (unitBytes == 1)
            return uint8_t(bytes[at]);
        const uint32_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    size_t at = skip;
    for (int64_t line = 0; line < k; ++line) {
        while (at + unitBytes <= bytes.size() && unitAt(at) != '\r' && unitAt(at) != '\n')
            at += unitBytes;
        if (at + unitBytes > bytes.size())
            return -1;
        const bool cr = unitAt(at) == '\r';
        at += unitBytes;
        if (cr && at + unitBytes <= bytes.size() && unitAt(at) == '\n')
            at += unitBytes;
    }
    return int64_t(at);
}

// One character typed at the start of one line, then saved: every other line keeps its
// bytes and its line end, in the file's encoding (UTF-8, Windows-1252, UTF-16 of both byte
// orders; files whose text is not their bytes ask first and are left out).
TEST_F(HostileContentRoundTrip, AnEditedLineLeavesEveryOtherLinesBytes)
{
    const uint32_t seed = 3903;
    std::mt19937 rng(seed);
    const std::string source = PathOf("source.txt"), copy = PathOf("copy.txt");
    int checked = 0;
    for (int round = 0; round < 100; ++round) {
        const std::string bytes = HostileFile(rng);
        for (const CTextStorage& s : TextStorages) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " " + s.name + ": " +
                         Shown(bytes));
            WriteAll(source, bytes);
            CHostileDoc doc;
            if (OpenInStorage(doc, U16(source).c_str(), Detect, s) < 0 || doc.m_bTextNotFileBytes ||
                doc.m_bInvalidFound)
                continue;
            const uint32_t cp = doc.m_nCodePage;
            const bool wide = cp == 65537 || cp == 65538;
            if (cp != 65001 && cp != 1252 && !wide)
                continue;
            const size_t skip = doc.m_bSignature ? (wide ? 2 : 3) : 0;
            const int64_t k = std::uniform_int_distribution<int64_t>(0, doc.GetLineCount() - 1)(rng);
            const int64_t at = LineStart(bytes, skip, wide ? 2 : 1, cp == 65538, k);
            ASSERT_GE(at, 0) << "line " << k << " of " << doc.GetLineCount();
            CPointU where {0, k};
            const std::u16string typed = u"Z";
            CDocCore::CInsertOptions options;
            options.m_pEnd = typed.data() + typed.size();
            ASSERT_EQ(doc.InsertStringLogical(where, typed.c_str(), false, false, false, 0, 0, options), ov::S_OK);
            std::string expected = bytes;
            expected.insert(size_t(at), !wide ? std::string("Z") : cp == 65538 ? std::string("\0Z", 2)
                                                                                : std::string("Z\0", 2));
            const std::string& target = s.readMode == 2 ? source : copy;
            ASSERT_GE(doc.SaveFile(U16(target).c_str(), cp, doc.m_bSignature, 0, s.readMode != 2), 0);
            EXPECT_TRUE(doc.prompt.m_asked.empty());
            EXPECT_EQ(Shown(ReadAll(target)), Shown(expected)) << "line " << k << " in code page " << cp;
            ++checked;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(checked, 30) << "the generator gave too few files to edit";
}

}  // namespace
