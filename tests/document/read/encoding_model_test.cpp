// A seeded model check of opening and saving over hostile bytes in many encodings: random
// files (invalid, truncated and overlong UTF-8, encoded surrogates, NUL, lone CR, CR LF
// across the parallel read's part cuts, a signature and a false one, UTF-16 of both orders
// with lone halves and odd sizes, single- and double-byte code pages with bytes the page
// does not map and a lead byte at the file's end) are opened in every storage, read
// sequentially and in small parallel parts, and compared line by line (text, line end) and
// in the document's code page, signature and modified flag with a reference decoder written
// from the rules. Each is then saved unchanged, after an edit, into UTF-8 and UTF-16, and
// into code pages that may not hold the text (refused with nothing written when one does
// not); a file read in place and rewritten by another program reads as it was or fails, and
// its copy fails in words.
// A failure prints the seed, the round and the bytes.

#include "core/document/basic_doc.h"

#include "core/document/read/parallel_read.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/codepage/code_page.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_files.h"
#include "tests/document/read/source_file_fixture.h"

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

// Answers every question No ("open anyway" for the odd-sized UTF-16 file).
class CQuietPrompt : public IDocPrompt {
public:
    int MessageIdText(uint32_t, const char16_t*, uint32_t type) override { return (type & 0xF) == 3 ? 7 : 1; }
    int WarningIdRunning(uint32_t, const char16_t*) override { return 1; }
    int AskSaveOverChangedBytes(const char16_t*, uint8_t) override { return 7; }
};

class CModelDoc : public CBasicDoc {
public:
    CModelDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(2);
        m_pPrompt = &prompt;
    }
    CQuietPrompt prompt;
};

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

std::string ShownUnits(const std::u16string& text)
{
    std::string out;
    for (const char16_t u : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", unsigned(u));
        out += hex;
    }
    return out;
}

// ---- The reference, from the rules ----

/// UTF-8 to UTF-16 with one U+FFFD for each ill-formed piece, cut as the converter's rules
/// say: a bad lead byte or one without a continuation byte alone, a lead byte and a
/// continuation byte outside its range together, else the bytes before the missing one.
std::u16string DecodeUtf8(std::string_view s)
{
    std::u16string out;
    size_t i = 0;
    auto cont = [&](size_t at) { return at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        int need = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        }
        if (need == 0) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        // A lead byte alone; with a continuation byte outside its range, the two together.
        if (!cont(i + 1)) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (uint8_t(s[i + 1]) < lo || uint8_t(s[i + 1]) > hi) {
            out += char16_t(0xFFFD);
            i += 2;
            continue;
        }
        uint32_t cp = b & (0x3F >> need);
        size_t k = 1;
        for (; k <= size_t(need); ++k) {
            if (!cont(i + k))
                break;
            cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        }
        if (k <= size_t(need)) {
            out += char16_t(0xFFFD);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else
            out += char16_t(cp);
        i += k;
    }
    return out;
}

/// One line of the reference: its text and line end (0 CR LF, 1 CR, 2 LF, 3 none).
struct CRefLine {
    std::u16string text;
    int kind;
};

bool IsWide(uint32_t cp) { return cp == 65537 || cp == 65538; }

/// The lines of bytes opened in code page cp (signature already taken off).
std::vector<CRefLine> ReferenceLines(const std::string& body, uint32_t cp)
{
    std::vector<CRefLine> lines;
    if (IsWide(cp)) {
        std::u16string units;
        for (size_t i = 0; i + 1 < body.size(); i += 2) {
            const uint8_t a = uint8_t(body[i]), b = uint8_t(body[i + 1]);
            units += char16_t(cp == 65538 ? (a << 8) | b : (b << 8) | a);
        }
        std::u16string cur;
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t u = units[i];
            if (u == u'\r' || u == u'\n') {
                int kind = u == u'\n' ? 2 : 1;
                if (u == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
                    kind = 0;
                    ++i;
                }
                lines.push_back({cur, kind});
                cur.clear();
            } else
                cur += u == 0 ? u' ' : u;
        }
        lines.push_back({cur, 3});
        return lines;
    }
    std::string cur;
    auto decode = [&](const std::string& bytes) {
        std::u16string text;
        if (cp == 65001)
            text = DecodeUtf8(bytes);
        else if (!bytes.empty()) {
            const int n = ov::MultiByteToUtf16(cp, 0, bytes.data(), int(bytes.size()), nullptr, 0);
            text.resize(size_t(n));
            ov::MultiByteToUtf16(cp, 0, bytes.data(), int(bytes.size()), text.data(), n);
        }
        for (char16_t& u : text)
            if (u == 0)
                u = u' ';
        return text;
    };
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            int kind = c == '\n' ? 2 : 1;
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                kind = 0;
                ++i;
            }
            lines.push_back({decode(cur), kind});
            cur.clear();
        } else
            cur += c;
    }
    lines.push_back({decode(cur), 3});
    return lines;
}

std::string SignatureOf(uint32_t cp)
{
    return cp == 65001 ? "\xEF\xBB\xBF" : cp == 65537 ? "\xFF\xFE" : cp == 65538 ? "\xFE\xFF" : "";
}

/// UTF-16 text in a code page as the reference writes it (no record, never strict).
std::string Encode(const std::u16string& text, uint32_t cp)
{
    if (IsWide(cp)) {
        std::string out;
        for (const char16_t u : text) {
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            out += cp == 65538 ? hi : lo;
            out += cp == 65538 ? lo : hi;
        }
        return out;
    }
    if (text.empty())
        return {};
    const int n = ov::Utf16ToMultiByte(cp, 0, text.data(), int(text.size()), nullptr, 0, nullptr);
    std::string out(size_t(n), '\0');
    ov::Utf16ToMultiByte(cp, 0, text.data(), int(text.size()), out.data(), n, nullptr);
    return out;
}

// The surrogates of the lines without their other half: UTF-8 cannot hold them (a save in
// UTF-8 counts each as lost and writes U+FFFD for it).
uint64_t LoneSurrogates(const std::vector<CRefLine>& lines)
{
    uint64_t lone = 0;
    for (const CRefLine& line : lines) {
        const std::u16string& t = line.text;
        for (size_t i = 0; i < t.size(); ++i) {
            const bool high = t[i] >= 0xD800 && t[i] <= 0xDBFF, low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
            if (high && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
                ++i;
            else
                lone += high || low;
        }
    }
    return lone;
}

std::string EncodeLines(const std::vector<CRefLine>& lines, uint32_t cp)
{
    std::string out;
    static const char16_t* const Ends[] = {u"\r\n", u"\r", u"\n", u""};
    for (size_t i = 0; i < lines.size(); ++i) {
        out += Encode(lines[i].text, cp);
        if (i + 1 < lines.size())
            out += Encode(Ends[lines[i].kind], cp);
    }
    return out;
}

// ---- The generator ----

std::string BytePiece(std::mt19937& rng, uint32_t cp)
{
    static const char* const Common[] = {
        "a", "word", " ", "\t", "\r\n", "\n", "\r", "\r\r\n", "\n\r", "<NUL>", "\x7F", "\xFF", "\x80", "\x81", "\xA0",
    };
    static const char* const Utf8[] = {
        "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xEF\xBB\xBF",
        "\xC2\x80", "\xEF\xBF\xBF", "\xE0\xA0",
    };
    static const char* const Dbcs[] = {
        "\x82\xA0", "\x93\xFA", "\x81\x7F", "\x88\x40", "\xA4\xA1", "\xB0\xA1", "\xC4\xE3", "\xA1\x40", "\xF9\xFE",
        "\xFE\xFE", "\x81\x30", "\x80", "\xA0", "\xFD", "\xC8\xFE", "\x81",
    };
    static const char* const Single[] = {"\xE9", "\xC0", "\x98", "\x8D", "\x90", "\x9D", "\xFE", "\x88", "\xAD"};
    const int which = int(rng() % 3);
    auto pick = [&](const auto& table) { return std::string(table[rng() % std::size(table)]); };
    std::string p;
    if (which == 0)
        p = pick(Common);
    else if (cp == 65001)
        p = pick(Utf8);
    else if (cp == 932 || cp == 936 || cp == 949 || cp == 950)
        p = pick(Dbcs);
    else
        p = pick(Single);
    if (p == "<NUL>")
        return std::string(1, '\0');
    return p;
}

/// A file for code page cp: sometimes its signature or a false one first, then pieces; a
/// double-byte lead byte at the end now and then; UTF-16 of either order with lone halves
/// and an odd last byte.
std::string HostileFile(std::mt19937& rng, uint32_t cp, int size)
{
    std::string bytes;
    const int start = int(rng() % 6);
    if (start == 1)
        bytes = SignatureOf(cp);
    else if (start == 2)
        bytes = "\xEF\xBB";  // a signature cut short
    else if (start == 3)
        bytes = cp == 65537 ? "\xFE\xFF" : "\xFF\xFE";  // the other order's mark
    if (IsWide(cp)) {
        static const uint16_t Units[] = {'a', ' ', '\r', '\n', 0, 0xD800, 0xDC00, 0xD83D, 0xDE00, 0xFFFE, 0x4E2D,
                                         0x0D0A, 0x0A0D, 0xFEFF};
        for (int i = 0; i < size; ++i) {
            const uint16_t u = rng() % 3 ? Units[rng() % std::size(Units)] : uint16_t(rng());
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            bytes += cp == 65538 ? hi : lo;
            bytes += cp == 65538 ? lo : hi;
        }
        if (rng() % 4 == 0)
            bytes += 'x';
        return bytes;
    }
    for (int i = 0; i < size; ++i)
        bytes += BytePiece(rng, cp);
    if (rng() % 4 == 0)
        bytes += cp == 932 ? "\x82" : cp == 65001 ? "\xE4\xB8" : "\x81";
    return bytes;
}

// ---- The check ----

struct CReadWay {
    const char* name;
    uint64_t partBytes;  // 0: the default tuning
    int threads;
};

constexpr CReadWay ReadWays[] = {
    {"default", 0, 0},
    {"parallel_small_parts", 16, 4},
    {"parallel_tiny_parts", 4, 7},
};

class EncodingModel : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("encoding_model_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    /// Opens bytes in code page cp through storage s and read way w, and compares it with the
    /// reference. False when the open was refused.
    bool OpenAndCompare(CModelDoc& doc, const std::string& bytes, uint32_t cp, const CTextStorage& s,
                        const CReadWay& w, std::vector<CRefLine>& ref)
    {
        const std::string source = PathOf("source.txt");
        WriteAll(source, bytes);
        CParallelReadTuning tuning;
        if (w.partBytes != 0) {
            tuning.m_nPartBytes = w.partBytes;
            tuning.m_nThreads = w.threads;
            tuning.m_nPieceBytes = w.partBytes;
            doc.m_pParallelReadTuning = &tuning;
        }
        const int64_t opened = OpenInStorage(doc, U16(source).c_str(), cp, s);
        doc.m_pParallelReadTuning = nullptr;
        if (opened < 0)
            return false;
        EXPECT_TRUE(IsInStorage(doc, s));
        const std::string sig = SignatureOf(cp);
        // Either order's mark opens a UTF-16 file (the other order's noted as a loss).
        const bool hasSig = (!sig.empty() && bytes.compare(0, sig.size(), sig) == 0) ||
                            (IsWide(cp) && bytes.size() >= 2 && SignatureOf(131075 - cp) == bytes.substr(0, 2));
        std::string body = hasSig ? bytes.substr(sig.size()) : bytes;
        ref = ReferenceLines(body, cp);
        EXPECT_EQ(doc.m_nCodePage, cp);
        EXPECT_EQ(bool(doc.m_bSignature), hasSig);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.GetLineCount(), int64_t(ref.size()));
        for (int64_t y = 0; y < std::min<int64_t>(doc.GetLineCount(), int64_t(ref.size())); ++y) {
            std::u16string text;
            EXPECT_EQ(doc.GetLineText(y, text), ov::S_OK) << "line " << y;
            // The last line's end is never written: its kind is the document's default.
            const bool last = y + 1 == doc.GetLineCount();
            const int kind = last ? 3 : doc.GetReturnType(y);
            if (text != ref[size_t(y)].text || kind != ref[size_t(y)].kind) {
                ADD_FAILURE() << "line " << y << ": " << ShownUnits(text) << "/" << kind << ", want "
                              << ShownUnits(ref[size_t(y)].text) << "/" << ref[size_t(y)].kind;
                break;
            }
        }
        return true;
    }

    void CheckFile(const std::string& bytes, uint32_t cp)
    {
        for (const CTextStorage& s : TextStorages)
            for (const CReadWay& w : ReadWays) {
                SCOPED_TRACE(std::string(s.name) + " " + w.name);
                CModelDoc doc;
                std::vector<CRefLine> ref;
                if (!OpenAndCompare(doc, bytes, cp, s, w, ref)) {
                    // Counted and told: every refusal is one the test expects.
                    m_refused.push_back(std::string(s.name) + " " + w.name + " code page " + std::to_string(cp));
                    continue;
                }
                if (testing::Test::HasFailure())
                    return;
                if (s.inPlace && !bytes.empty()) {
                    CheckChangedUnderTheRead(doc, bytes, ref);
                    if (testing::Test::HasFailure())
                        return;
                    continue;
                }
                CheckSaves(doc, bytes, cp, ref, s);
                if (testing::Test::HasFailure())
                    return;
            }
    }

    /// Another program rewrites the file read in place (same size, its time a second on):
    /// every line then reads as it was or fails with a status, never as other bytes or zeros,
    /// and a copy fails in words with nothing written.
    void CheckChangedUnderTheRead(CModelDoc& doc, const std::string& bytes, const std::vector<CRefLine>& ref)
    {
        // A small file read in place is mapped whole: its lines are read under the map-fault
        // guard, from the file as it is now.
        EXPECT_EQ(doc.m_File.m_nStorage, StorageMappedWhole);
        std::string other = bytes;
        for (char& c : other)
            c = c == '\r' || c == '\n' ? c : char(0);
        ov::test::RewriteInPlace(PathOf("source.txt"), other);
        for (int64_t y = 0; y < std::min<int64_t>(doc.GetLineCount(), int64_t(ref.size())); ++y) {
            std::u16string text;
            if (doc.GetLineText(y, text) == ov::S_OK) {
                EXPECT_EQ(ShownUnits(text), ShownUnits(ref[size_t(y)].text)) << "line " << y << " read the new bytes";
            }
        }
        const std::string copy = PathOf("copy.txt");
        WriteAll(copy, "kept");
        EXPECT_EQ(doc.SaveFile(U16(copy).c_str(), 65001, false, 0, true), -1);
        EXPECT_EQ(doc.m_hrSave, StatusSaveSourceChanged);
        EXPECT_EQ(ReadAll(copy), "kept");
    }

    /// An unchanged copy in the same code page gives the bytes back when the read noted no
    /// loss; copies in UTF-8 and UTF-16 hold the reference text; a copy in the file's code
    /// page after an edit holds the edited text.
    void CheckSaves(CModelDoc& doc, const std::string& bytes, uint32_t cp, std::vector<CRefLine>& ref,
                    const CTextStorage& s)
    {
        const std::string copy = PathOf("copy.txt");
        const bool noted = doc.m_bTextNotFileBytes || doc.m_bInvalidFound;
        ASSERT_GE(doc.SaveFile(U16(copy).c_str(), cp, doc.m_bSignature, 0, true), 0) << "status " << doc.m_hrSave;
        if (!noted && doc.m_nSaveLossyChars == 0) {
            EXPECT_EQ(Shown(ReadAll(copy)), Shown(bytes)) << "unchanged copy";
        }
        for (const uint32_t target : {65001u, 65537u, 65538u}) {
            if (target == cp)
                continue;
            SCOPED_TRACE("copy into " + std::to_string(target));
            ASSERT_GE(doc.SaveFile(U16(copy).c_str(), target, true, 0, true), 0) << "status " << doc.m_hrSave;
            EXPECT_EQ(doc.m_nSaveLossyChars, target == 65001 ? LoneSurrogates(ref) : 0u);
            EXPECT_EQ(Shown(ReadAll(copy)), Shown(SignatureOf(target) + EncodeLines(ref, target)));
        }
        // Into code pages that may not hold the text: written as the reference encodes it,
        // or, when some character has no code there, refused with nothing written.
        doc.m_bSaveRefusesLoss = true;
        for (const uint32_t target : {1252u, 932u, 949u}) {
            if (target == cp)
                continue;
            SCOPED_TRACE("copy into " + std::to_string(target));
            bool lossy = false;
            for (const CRefLine& line : ref) {
                bool used = false;
                if (!line.text.empty())
                    ov::Utf16ToMultiByte(target, 0, line.text.data(), int(line.text.size()), nullptr, 0, &used);
                lossy = lossy || used;
            }
            WriteAll(copy, "kept");
            const int64_t saved = doc.SaveFile(U16(copy).c_str(), target, false, 0, true);
            if (lossy) {
                EXPECT_EQ(saved, -1);
                EXPECT_EQ(doc.m_hrSave, StatusSaveWouldLoseText);
                EXPECT_GT(doc.m_nSaveLossyChars, 0u);
                EXPECT_EQ(ReadAll(copy), "kept") << "nothing written";
            } else {
                EXPECT_GE(saved, 0) << "status " << doc.m_hrSave;
                EXPECT_EQ(Shown(ReadAll(copy)), Shown(EncodeLines(ref, target)));
            }
        }
        doc.m_bSaveRefusesLoss = false;
        EXPECT_FALSE(doc.m_bModified) << "a copy changes nothing";
        // An edit: a character typed at the start of the middle line.
        const int64_t y = doc.GetLineCount() / 2;
        CPointU where {0, y};
        const std::u16string typed = u"Z";
        CDocCore::CInsertOptions options;
        options.m_pEnd = typed.data() + typed.size();
        ASSERT_EQ(doc.InsertStringLogical(where, typed.c_str(), false, false, false, 0, 0, options), ov::S_OK);
        EXPECT_TRUE(doc.m_bModified);
        ref[size_t(y)].text.insert(0, u"Z");
        const std::string target = PathOf("edited.txt");
        doc.m_bSaveRefusesLoss = true;
        if (LoneSurrogates(ref) != 0) {
            // UTF-8 cannot hold them: refused with nothing written, then written when allowed.
            fs::remove(target);
            EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, s.readMode != 2), -1);
            EXPECT_EQ(doc.m_hrSave, StatusSaveWouldLoseText);
            EXPECT_EQ(doc.m_nSaveLossyChars, LoneSurrogates(ref));
            EXPECT_FALSE(fs::exists(target));
            EXPECT_TRUE(doc.m_bModified);
            doc.m_bSaveRefusesLoss = false;
        }
        const int64_t saved = doc.SaveFile(U16(target).c_str(), 65001, false, 0, s.readMode != 2);
        ASSERT_GE(saved, 0) << "status " << doc.m_hrSave;
        EXPECT_EQ(Shown(ReadAll(target)), Shown(EncodeLines(ref, 65001))) << "edited, into UTF-8";
        EXPECT_EQ(bool(doc.m_bModified), s.readMode != 2) << "only a save that takes the file clears it";
    }

    fs::path m_dir;
    /// The opens refused (storage, read way, code page).
    std::vector<std::string> m_refused;
};

constexpr uint32_t Pages[] = {65001, 1252, 1251, 932, 936, 949, 950, 65537, 65538};

TEST_F(EncodingModel, SeededHostileFilesReadAsTheRulesSayAndSaveBack)
{
    const uint32_t seed = 4601;
    std::mt19937 rng(seed);
    for (int round = 0; round < 60; ++round) {
        const uint32_t cp = Pages[size_t(round) % std::size(Pages)];
        const int size = size_t(round) < std::size(Pages) ? 0 : 1 + int(rng() % 40);
        const std::string bytes = HostileFile(rng, cp, size);
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " code page " +
                     std::to_string(cp) + ": " + Shown(bytes));
        CheckFile(bytes, cp);
        if (HasFailure())
            return;
    }
    // No hostile file is refused by any reader: each open gives lines the reference gives.
    EXPECT_EQ(m_refused.size(), 0u) << testing::PrintToString(m_refused);
}

/// Every open streamed while it lives: no memory budget and every view refused.
class CStreamedScope {
public:
    CStreamedScope()
    {
        g_HostSettings.m_nMemoryThreshold = 101;
        g_nMaxMemoryFile = 0;
    }
    ~CStreamedScope()
    {
        g_HostSettings.m_nMemoryThreshold = m_nThreshold;
        g_nMaxMemoryFile = m_nMaxFile;
    }
    CStreamedScope(const CStreamedScope&) = delete;
    CStreamedScope& operator=(const CStreamedScope&) = delete;

private:
    const unsigned m_nThreshold = g_HostSettings.m_nMemoryThreshold;
    const int64_t m_nMaxFile = g_nMaxMemoryFile;
    CMapSeam m_refused {-1};
};

// The same hostile files streamed through read buffers of a few bytes, some smaller than
// one character or one UTF-16 unit, odd-sized ones cutting units (a memory budget of
// nothing and every view refused): each open ends, and its lines, long ones cut into
// pieces without a line end, join into the lines and line ends the reference gives (a
// CR LF split by a buffer's end is one line end), in memory and in the temporary line
// file, double-byte code pages too; no open takes more lines than bytes.
TEST_F(EncodingModel, SeededHostileFilesReadThroughTinyStreamedBuffers)
{
    const uint32_t seed = 4602;
    std::mt19937 rng(seed);
    CStreamedScope streamed;
    static const char16_t* const Ends[] = {u"\r\n", u"\r", u"\n", u""};
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        const uint32_t cp = Pages[size_t(round) % std::size(Pages)];
        const std::string bytes = HostileFile(rng, cp, 1 + int(rng() % 40));
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " code page " +
                     std::to_string(cp) + ": " + Shown(bytes));
        const std::string source = PathOf("source.txt");
        WriteAll(source, bytes);
        const std::string sig = SignatureOf(cp);
        const bool hasSig = (!sig.empty() && bytes.compare(0, sig.size(), sig) == 0) ||
                            (IsWide(cp) && bytes.size() >= 2 && SignatureOf(131075 - cp) == bytes.substr(0, 2));
        std::u16string want;
        const std::vector<CRefLine> ref = ReferenceLines(hasSig ? bytes.substr(sig.size()) : bytes, cp);
        for (size_t y = 0; y < ref.size(); ++y)
            want += ref[y].text + (y + 1 < ref.size() ? Ends[ref[y].kind] : u"");
        for (const CTextStorage& s : TextStorages) {
            if (s.inPlace)
                continue;  // read in place maps the file: nothing is streamed
            for (const uint64_t streamBytes : {1u, 2u, 3u, 4u, 5u, 8u, 17u}) {
                SCOPED_TRACE(std::string(s.name) + ", buffers of " + std::to_string(streamBytes) + " bytes");
                CModelDoc doc;
                doc.m_File.m_nStreamBytes = streamBytes;
                ASSERT_GE(OpenInStorage(doc, U16(source).c_str(), cp, s), 0);
                ASSERT_LE(doc.GetLineCount(), int64_t(bytes.size()) + 1);
                std::u16string got;
                // The lines as the reference gives them: the pieces of a cut line (no line
                // end) joined, each line with its line end (the last line has none), so a
                // line end split by a buffer's end shows as two.
                std::vector<std::u16string> gotLines(1), wantLines;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                    std::u16string text;
                    ASSERT_EQ(doc.GetLineText(y, text), ov::S_OK) << "line " << y;
                    const bool last = y + 1 == doc.GetLineCount();
                    const uint8_t kind = last ? LineEndNone : doc.GetReturnType(y);
                    got += text + Ends[kind];
                    gotLines.back() += text + Ends[kind];
                    if (!last && kind != LineEndNone)
                        gotLines.emplace_back();
                }
                for (size_t y = 0; y < ref.size(); ++y)
                    wantLines.push_back(ref[y].text + (y + 1 < ref.size() ? Ends[ref[y].kind] : u""));
                // A character the cut of a piece falls in, a double-byte one whose lead byte
                // ends the piece too, stays whole in the piece.
                EXPECT_EQ(ShownUnits(got), ShownUnits(want));
                ASSERT_EQ(gotLines.size(), wantLines.size()) << "lines";
                for (size_t y = 0; y < wantLines.size(); ++y) {
                    EXPECT_EQ(ShownUnits(gotLines[y]), ShownUnits(wantLines[y])) << "line " << y;
                }
                if (HasFailure())
                    break;
            }
        }
    }
}

// A filtered open streamed through buffers of a few bytes cuts a long line of double-byte
// characters into pieces, each with a space so the filter keeps it: a character the cut
// falls in, its lead byte just before the cut or its trail byte past the buffer's end, stays
// whole in one piece, and the pieces join into the line's text.
TEST_F(EncodingModel, AFilteredOpenThroughTinyStreamedBuffersKeepsDoubleByteCharactersWhole)
{
    struct CPage {
        uint32_t cp;
        std::string unit;  // a double-byte character, a space and a single-byte one
        std::u16string text;
    };
    const CPage pages[] = {
        {932, "\x82\xA0 a", u"\u3042 a"},
        {936, "\xC4\xE3 a", u"\u4F60 a"},
        {949, "\xB0\xA1 a", u"\uAC00 a"},
        {950, "\xA4\x40 a", u"\u4E00 a"},
    };
    CStreamedScope streamed;
    for (const CPage& page : pages) {
        std::string bytes;
        std::u16string want;
        for (int i = 0; i < 12; ++i) {
            bytes += page.unit;
            want += page.text;
        }
        bytes += ' ';  // the last piece, however short, holds a space too
        want += u' ';
        const std::string source = PathOf("source.txt");
        WriteAll(source, bytes);
        for (const CTextStorage& s : TextStorages) {
            if (s.inPlace)
                continue;  // read in place maps the file: nothing is streamed
            for (const uint64_t streamBytes : {8u, 9u, 10u, 11u, 17u}) {
                SCOPED_TRACE("code page " + std::to_string(page.cp) + ", " + s.name + ", buffers of " +
                             std::to_string(streamBytes) + " bytes");
                CModelDoc doc;
                doc.m_File.m_nStreamBytes = streamBytes;
                doc.SetOpenFilter(u" ", 0);
                ASSERT_GE(OpenInStorage(doc, U16(source).c_str(), page.cp, s), 0);
                ASSERT_GT(doc.GetLineCount(), 1);
                std::u16string got;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                    std::u16string text;
                    ASSERT_EQ(doc.GetLineText(y, text), ov::S_OK) << "line " << y;
                    EXPECT_NE(text.find(u' '), std::u16string::npos) << "line " << y;
                    got += text;
                }
                EXPECT_EQ(ShownUnits(got), ShownUnits(want));
            }
        }
    }
}

}  // namespace
