// Saving against a simple reference: a seeded generator makes a file of known tokens (each
// with its UTF-16 units and its bytes in the file's code page) and line ends, the document
// opens it in each storage, is saved unchanged, edited (text typed into a line, text
// deleted, lines split and joined) and saved again, and saved in other encodings. After
// every step the document's lines are the model's, and every file written holds the bytes
// the reference gives: each line's tokens in the target encoding, joined by the document's
// line ends, the byte-order mark as set, nothing after the last line. Large documents cross
// the parts of the parallel UTF-8 writer. A failure prints the seed.
// A second check round-trips random text through every encoding the editor writes against
// ICU's conversion of the same text: what a page holds is saved, read back and compared;
// a character it cannot hold is refused before the file written earlier changes.

#include "core/document/basic_doc.h"

#include "core/document/read/read_workers.h"
#include "core/document/save/memory_writer.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/lines_of_text.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One piece of text: its UTF-16 units and its bytes in a byte code page.
struct CToken {
    std::u16string units;
    std::string bytes;
};

struct CPage {
    uint32_t codePage;
    std::vector<CToken> extra;  // beyond ASCII, with their bytes in this page
};

// The Unicode pages take their bytes from the units.
const CPage Pages[] = {
    {65001, {{u"\u00e9", ""}, {u"\u4e2d", ""}, {u"\U0001F600", ""}}},
    {65537, {{u"\u00e9", ""}, {u"\u4e2d", ""}, {u"\U0001F600", ""}, {u"\xD800", ""}}},
    {65538, {{u"\u00e9", ""}, {u"\u4e2d", ""}, {u"\U0001F600", ""}, {u"\xDC01", ""}}},
    {1252, {{u"\u00e9", "\xE9"}, {u"\u20ac", "\x80"}, {u"\u00df", "\xDF"}}},
    {1251, {{u"\u0416", "\xC6"}, {u"\u044f", "\xFF"}}},
    {932, {{u"\u3042", "\x82\xA0"}, {u"\u4e2d", "\x92\x86"}, {u"\uff71", "\xB1"}}},
    {936, {{u"\u4e2d", "\xD6\xD0"}}},
    {949, {{u"\uac00", "\xB0\xA1"}}},
    {950, {{u"\u4e2d", "\xA4\xA4"}}},
    {54936, {{u"\u4e2d", "\xD6\xD0"}, {u"\U0001F600", "\x94\x39\xFC\x36"}}},
    {51932, {{u"\u3042", "\xA4\xA2"}}},
    {28591, {{u"\u00e9", "\xE9"}}},
    {10000, {{u"\u00e9", "\x8E"}}},
};

bool IsUnicode(uint32_t codePage)
{
    return codePage == 65001 || codePage == 65537 || codePage == 65538;
}

bool IsSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDFFF;
}

// UTF-16 big-endian bytes of text (UTF-8 and little-endian come from the shared helpers).
std::string Utf16BeOf(const std::u16string& text)
{
    std::string out;
    for (const char16_t u : text) {
        out += char(u >> 8);
        out += char(u & 0xFF);
    }
    return out;
}

// One line of the model: token indexes (0..3 ASCII "a", "b", " ", "7", then the page's
// extras) and its line-end kind.
struct CModelLine {
    std::vector<int> tokens;
    uint8_t kind = LineEndNone;
};

class CModel {
public:
    explicit CModel(const CPage& page) : m_pPage(&page)
    {
        for (const char16_t* ascii : {u"a", u"b", u" ", u"7"})
            m_tokens.push_back({ascii, std::string(1, char(ascii[0]))});
        for (const CToken& t : page.extra)
            m_tokens.push_back(t);
    }

    const CToken& Token(int i) const { return m_tokens[size_t(i)]; }
    int TokenCount() const { return int(m_tokens.size()); }

    std::u16string Text(const CModelLine& line) const
    {
        std::u16string text;
        for (const int t : line.tokens)
            text += Token(t).units;
        return text;
    }
    int64_t Units(const CModelLine& line, size_t tokens) const
    {
        int64_t n = 0;
        for (size_t i = 0; i < tokens; ++i)
            n += int64_t(Token(line.tokens[i]).units.size());
        return n;
    }
    // Whether every token can be written in codePage (the Unicode pages hold all but lone
    // surrogates, which only UTF-16 keeps).
    bool Holds(uint32_t codePage) const
    {
        for (const CModelLine& line : lines)
            for (const int t : line.tokens) {
                const std::u16string& u = Token(t).units;
                if (codePage == m_pPage->codePage && !IsUnicode(codePage))
                    continue;
                if (codePage == 65001 && u.size() == 1 && IsSurrogate(u[0]))
                    return false;
            }
        return true;
    }

    // The bytes of the model in codePage (its own page or a Unicode one), line ends by the
    // kinds given (the document's), the last line without one.
    std::string Bytes(uint32_t codePage, bool signature, const std::vector<uint8_t>& kinds) const
    {
        std::string out;
        if (signature)
            out = codePage == 65001 ? "\xEF\xBB\xBF" : codePage == 65537 ? "\xFF\xFE" : "\xFE\xFF";
        static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
        for (size_t y = 0; y < lines.size(); ++y) {
            std::u16string text = Text(lines[y]);
            const bool last = y + 1 == lines.size();
            const std::u16string end = last ? u"" : Ends[kinds[y]];
            if (codePage == 65001)
                out += ToUtf8Bytes(text + end);
            else if (codePage == 65537)
                out += ToUtf16LeBytes(text + end);
            else if (codePage == 65538)
                out += Utf16BeOf(text + end);
            else {
                for (const int t : lines[y].tokens)
                    out += Token(t).bytes;
                out += std::string(end.begin(), end.end());
            }
        }
        return out;
    }

    std::vector<CModelLine> lines;

private:
    const CPage* m_pPage;
    std::vector<CToken> m_tokens;
};

class CModelDoc : public CBasicDoc {
public:
    CModelDoc() : CBasicDoc(nullptr, nullptr) { NewDocument(0); }
};

// The line-end kinds of the document's records.
std::vector<uint8_t> KindsOf(CBasicDoc& doc)
{
    std::vector<uint8_t> kinds;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        kinds.push_back(doc.RecordAt(y)->GetLineEnd());
    return kinds;
}

std::string Shown(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < 400; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
    return bytes.size() > 400 ? out + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}

// Lines as UTF-8 with their line ends shown.
std::string Listed(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& line : lines) {
        for (const char16_t u : line)
            out += u == u'\r' ? std::string("<CR>") : u == u'\n' ? std::string("<LF>") : ToUtf8Bytes(std::u16string(1, u));
        out += " | ";
    }
    return out;
}

// The first place two byte strings differ, for a failure message.
std::string FirstDifference(const std::string& got, const std::string& want)
{
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    if (i == got.size() && i == want.size())
        return {};
    const size_t from = i < 16 ? 0 : i - 16;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(i) + "\n got: " + Shown(got.substr(from, 48)) + "\nwant: " + Shown(want.substr(from, 48));
}

class SaveReferenceModel : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("save_reference_model_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // This test is about bytes: syncs to the device would only make it slow.
        m_noSync = ov::DefaultWriteFileCalls();
        m_noSync.pfnFsync = [](int) { return 0; };
        m_nSavedMax = g_nMaxThread;
        g_nMaxThread = std::max(g_nMaxThread, 2);
    }
    void TearDown() override
    {
        g_nMaxThread = m_nSavedMax;
        fs::remove_all(m_dir);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Runs seeds 1 to the count the environment variable names (byDefault without it),
    // stopping at the first that fails, with no sync to the device.
    template <class TRun>
    void RunSeeds(const char* variable, uint32_t byDefault, TRun&& run)
    {
        ov::CScopedWriteFileCalls scope(m_noSync);
        const char* asked = std::getenv(variable);
        const uint32_t seeds = asked ? uint32_t(std::strtoul(asked, nullptr, 10)) : byDefault;
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            run(seed);
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
    }

    // Expects the file at path to hold want.
    static void ExpectBytes(const std::string& path, const std::string& want, const char* what)
    {
        const std::string got = ReadAll(path);
        EXPECT_TRUE(got == want) << what << ": " << FirstDifference(got, want);
    }

    // Expects the document's lines to be the model's, line ends included.
    static void ExpectLines(CBasicDoc& doc, const CModel& model, const char* what)
    {
        static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
        const std::vector<std::u16string> lines = SavedLines(doc);
        std::vector<std::u16string> want;
        for (size_t y = 0; y < model.lines.size(); ++y)
            want.push_back(model.Text(model.lines[y]) + (y + 1 < model.lines.size() ? Ends[model.lines[y].kind] : u""));
        ASSERT_TRUE(lines == want) << what << "\n got: " << Listed(lines) << "\nwant: " << Listed(want);
    }

    void RunSeed(uint32_t seed);

    fs::path m_dir;
    ov::CWriteFileCalls m_noSync;
    int m_nSavedMax = 0;
};

// The CR lines before an empty LF line: the two read back as one CR LF line, so the
// document joins such a pair an edit makes (the model's edits never make one).
int CrLfPairs(const CModel& model)
{
    int pairs = 0;
    for (size_t y = 0; y + 1 < model.lines.size(); ++y)
        pairs += model.lines[y].kind == LineEndCr && model.lines[y + 1].kind == LineEndLf &&
                 model.lines[y + 1].tokens.empty();
    return pairs;
}

// One random edit of doc, the same on the model: type tokens into a line, delete some of a
// line's tokens, split a line or join it with the next. done tells what was done.
void Edit(std::mt19937& rng, CBasicDoc& doc, CModel& model, std::string& done)
{
    std::uniform_int_distribution<int> what(0, 3), token(0, model.TokenCount() - 1), count(1, 4);
    const int64_t y = std::uniform_int_distribution<int64_t>(0, int64_t(model.lines.size()) - 1)(rng);
    CModel next = model;
    CModelLine& line = next.lines[size_t(y)];
    const size_t at = std::uniform_int_distribution<size_t>(0, line.tokens.size())(rng);
    const int kind = what(rng);
    static const char* const Names[] = {"typed", "deleted", "split", "joined"};
    done = std::string(Names[kind]) + " at line " + std::to_string(y) + " token " + std::to_string(at);
    std::u16string text;  // typed
    size_t end = at;      // deleted
    switch (kind) {
    case 0: {
        std::vector<int> typed;
        for (int i = count(rng); i > 0; --i) {
            typed.push_back(token(rng));
            text += model.Token(typed.back()).units;
        }
        line.tokens.insert(line.tokens.begin() + ptrdiff_t(at), typed.begin(), typed.end());
        break;
    }
    case 1:
        end = std::min(line.tokens.size(), at + size_t(count(rng)));
        line.tokens.erase(line.tokens.begin() + ptrdiff_t(at), line.tokens.begin() + ptrdiff_t(end));
        break;
    case 2: {
        // The upper line takes the end the document gives a typed break (read after it).
        CModelLine tail;
        tail.tokens.assign(line.tokens.begin() + ptrdiff_t(at), line.tokens.end());
        tail.kind = line.kind;
        line.tokens.resize(at);
        line.kind = LineEndCrLf;
        next.lines.insert(next.lines.begin() + ptrdiff_t(y + 1), tail);
        break;
    }
    default: {
        if (size_t(y) + 1 >= model.lines.size())
            return;
        const CModelLine below = next.lines[size_t(y) + 1];
        line.tokens.insert(line.tokens.end(), below.tokens.begin(), below.tokens.end());
        line.kind = below.kind;
        next.lines.erase(next.lines.begin() + ptrdiff_t(y + 1));
        break;
    }
    }
    // A break typed at the start of a line after a CR line: see the note at the test.
    // A break whose empty line could pair with a CR line: its kind is the document's.
    const CModelLine& before = model.lines[size_t(y)];
    const bool breakMayPair = kind == 2 && ((at == 0 && y > 0 && model.lines[size_t(y) - 1].kind == LineEndCr) ||
                                            (at == before.tokens.size() && before.kind == LineEndLf));
    if (CrLfPairs(next) > CrLfPairs(model) || breakMayPair) {
        done += " (skipped: it makes a CR line before an empty LF line)";
        return;
    }
    const CModelLine& old = model.lines[size_t(y)];
    CPointU pos{model.Units(old, at), y};
    CDocCore::CInsertOptions options;
    if (kind == 0 || kind == 2) {
        if (kind == 2)
            text = u"\n";
        options.m_pEnd = text.data() + text.size();
        ASSERT_EQ(doc.InsertStringLogical(pos, text.c_str(), false, false, false, 0, 0, options), ov::S_OK);
    } else if (kind == 1) {
        ASSERT_EQ(doc.DeleteStringLogical(pos, {model.Units(old, end), y}, false, 0, false), ov::S_OK);
    } else {
        CPointU start{model.Units(old, old.tokens.size()), y};
        ASSERT_EQ(doc.DeleteStringLogical(start, {0, y + 1}, false, 0, false), ov::S_OK);
    }
    if (kind == 2) {
        ASSERT_EQ(doc.GetLineCount(), int64_t(next.lines.size())) << done;
        next.lines[size_t(y)].kind = doc.RecordAt(y)->GetLineEnd();
    }
    model = std::move(next);
}

void SaveReferenceModel::RunSeed(uint32_t seed)
{
    std::mt19937 rng(seed);
    const CPage& page = Pages[std::uniform_int_distribution<size_t>(0, std::size(Pages) - 1)(rng)];
    CModel model(page);
    // Mostly small files; now and then one of many lines that crosses the parallel UTF-8
    // writer's parts and the writer's buffer.
    const bool large = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
    const int64_t lineCount = large ? std::uniform_int_distribution<int64_t>(4096, 9000)(rng)
                                    : std::uniform_int_distribution<int64_t>(1, 12)(rng);
    std::uniform_int_distribution<int> kind(0, 2), token(0, model.TokenCount() - 1);
    std::uniform_int_distribution<int> length(0, large ? 80 : 10);
    for (int64_t y = 0; y < lineCount; ++y) {
        CModelLine line;
        for (int i = length(rng); i > 0; --i)
            line.tokens.push_back(token(rng));
        line.kind = uint8_t(kind(rng));
        // An empty LF line after a CR line would read as part of one CR LF.
        while (line.tokens.empty() && line.kind == LineEndLf && !model.lines.empty() &&
               model.lines.back().kind == LineEndCr)
            line.kind = uint8_t(kind(rng));
        model.lines.push_back(line);
    }
    // A last line with its line end is followed by an empty line without one.
    if (std::uniform_int_distribution<int>(0, 1)(rng))
        model.lines.push_back({});
    model.lines.back().kind = LineEndNone;
    const bool signature = IsUnicode(page.codePage) && std::uniform_int_distribution<int>(0, 1)(rng);

    std::vector<uint8_t> kinds;
    for (const CModelLine& line : model.lines)
        kinds.push_back(line.kind);
    const std::string original = model.Bytes(page.codePage, signature, kinds);
    const std::string source = PathOf("source.txt");
    WriteAll(source, original);

    for (const CTextStorage& s : TextStorages) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", code page " << page.codePage << ", " << s.name
                                        << ", " << model.lines.size() << " lines, signature " << signature);
        WriteAll(source, original);
        CModel edited = model;
        CModelDoc doc;
        ASSERT_EQ(OpenInStorage(doc, U16(source).c_str(), page.codePage, s), int64_t(original.size()));
        ASSERT_TRUE(IsInStorage(doc, s));
        ASSERT_EQ(doc.m_bSignature, signature);
        ExpectLines(doc, edited, "opened");

        // Unchanged: the file's bytes, as a copy under another name.
        const std::string copy = PathOf("copy.txt");
        ASSERT_EQ(doc.SaveFile(U16(copy).c_str(), page.codePage, signature, 0, true), int64_t(original.size()));
        ExpectBytes(copy, original, "unchanged copy");

        // Edited: the reference of the edited model, in the document's line ends.
        const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < edits; ++i) {
            std::string done;
            Edit(rng, doc, edited, done);
            ExpectLines(doc, edited, done.c_str());
            if (HasFatalFailure())
                return;
        }
        const std::string want = edited.Bytes(page.codePage, signature, KindsOf(doc));
        const std::string saved = s.readMode == 2 ? source : PathOf("saved.txt");
        EXPECT_EQ(doc.SaveFile(U16(saved).c_str(), page.codePage, signature, 0, false), int64_t(want.size()));
        ExpectBytes(saved, want, "edited and saved");
        EXPECT_FALSE(doc.m_bModified && s.readMode == 2);
        EXPECT_EQ(CountTempFiles(m_dir), 0);

        // Another encoding: UTF-8 with its mark and UTF-16 big-endian, as copies.
        for (const uint32_t other : {65001u, 65538u}) {
            SCOPED_TRACE(other);
            const std::string otherPath = PathOf("other.txt");
            fs::remove(otherPath);
            if (!edited.Holds(other)) {
                // A save that may lose nothing is refused and writes nothing.
                doc.m_bSaveRefusesLoss = true;
                EXPECT_EQ(doc.SaveFile(U16(otherPath).c_str(), other, true, 0, true), -1);
                EXPECT_EQ(doc.m_hrSave, StatusSaveWouldLoseText);
                EXPECT_GT(doc.m_nSaveLossyChars, 0u);
                EXPECT_FALSE(fs::exists(otherPath));
                EXPECT_EQ(CountTempFiles(m_dir), 0);
                doc.m_bSaveRefusesLoss = false;
                continue;
            }
            const std::string otherWant = edited.Bytes(other, true, KindsOf(doc));
            EXPECT_EQ(doc.SaveFile(U16(otherPath).c_str(), other, true, 0, true), int64_t(otherWant.size()));
            ExpectBytes(otherPath, otherWant, "saved in another encoding");
        }
        ExpectLines(doc, edited, "after the saves");
        fs::remove(PathOf("saved.txt"));
    }
}

// Seeds 1 to 40 by default; OV_SAVE_MODEL_SEEDS asks for more.
TEST_F(SaveReferenceModel, SavedBytesAreTheReferenceOfWhatTheDocumentShows)
{
    RunSeeds("OV_SAVE_MODEL_SEEDS", 40, [this](uint32_t seed) { RunSeed(seed); });
}

// ---- round trips against ICU ----

// A page the editor writes and ICU's name of the same table.
struct CIcuPage {
    uint32_t codePage;
    const char* icuName;
};

const CIcuPage IcuPages[] = {
    {65001, "UTF-8"},         {65537, "UTF-16LE"},      {65538, "UTF-16BE"},     {1250, "windows-1250"},
    {1251, "windows-1251"},   {1252, "windows-1252"},   {1253, "windows-1253"},  {1254, "windows-1254"},
    {1255, "windows-1255"},   {1256, "windows-1256"},   {1257, "windows-1257"},  {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},    {28595, "ISO-8859-5"},    {28597, "ISO-8859-7"},   {28605, "ISO-8859-15"},
    {20866, "KOI8-R"},        {21866, "KOI8-U"},        {866, "ibm-866"},        {932, "windows-31j"},
    {936, "windows-936"},     {949, "windows-949"},     {950, "windows-950"},    {54936, "gb18030"},
};

// Characters drawn for the text: every script the pages above hold some of, and one beyond
// the BMP.
const char16_t* const Drawn[] = {
    u"a",      u"Z",      u"0",      u" ",      u"\t",     u"~",      u"\u00e9", u"\u00df", u"\u20ac",
    u"\u0416", u"\u044f", u"\u03b1", u"\u03a9", u"\u05e9", u"\u0639", u"\u4e2d", u"\u3042", u"\u30a2",
    u"\uac00", u"\u2500", u"\u0160", u"\u0151", u"\u011f", u"\u0131", u"\u0101", u"\u00fc", u"\u00f1",
    u"\u00f8", u"\u00a9", u"\u00b1", u"\U0001F600",
};

// ICU's converter of one page, closed at its end.
class CIcuConverter {
public:
    explicit CIcuConverter(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_pConv = ucnv_open(name, &status);
        if (U_FAILURE(status) && m_pConv) {
            ucnv_close(m_pConv);
            m_pConv = nullptr;
        }
        if (m_pConv) {
            status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(m_pConv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
    }
    ~CIcuConverter()
    {
        if (m_pConv)
            ucnv_close(m_pConv);
    }
    CIcuConverter(const CIcuConverter&) = delete;
    CIcuConverter& operator=(const CIcuConverter&) = delete;
    bool Open() const { return m_pConv != nullptr; }

    // The bytes of text; none when the page cannot hold one of its characters.
    std::optional<std::string> Bytes(const std::u16string& text) const
    {
        ucnv_reset(m_pConv);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(m_pConv, nullptr, 0, text.data(), int32_t(text.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return std::nullopt;
        std::string out(size_t(n), '\0');
        status = U_ZERO_ERROR;
        ucnv_reset(m_pConv);
        ucnv_fromUChars(m_pConv, out.data(), n, text.data(), int32_t(text.size()), &status);
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
            return std::nullopt;
        return out;
    }

private:
    UConverter* m_pConv = nullptr;
};

// The lines of text as the document shows them: each with its own end, the last without.
std::vector<std::u16string> LinesOf(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        lines.back() += text[i];
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            lines.back() += text[++i];
        if (text[i] == u'\r' || text[i] == u'\n')
            lines.emplace_back();
    }
    return lines;
}

class SaveRoundTripModel : public SaveReferenceModel {
protected:
    void RunSeed(uint32_t seed);
};

void SaveRoundTripModel::RunSeed(uint32_t seed)
{
    std::mt19937 rng(seed);
    const CIcuPage& page = IcuPages[std::uniform_int_distribution<size_t>(0, std::size(IcuPages) - 1)(rng)];
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", code page " << page.codePage);
    const CIcuConverter icu(page.icuName);
    ASSERT_TRUE(icu.Open()) << page.icuName;
    std::vector<std::u16string> held, beyond;
    for (const char16_t* c : Drawn)
        (icu.Bytes(c) ? held : beyond).push_back(c);
    // UTF-8 holds all but a lone surrogate; UTF-16 holds every unit.
    if (page.codePage == 65001)
        beyond.push_back(u"\xD83D");
    ASSERT_FALSE(held.empty());

    // Random lines of held characters, every line end, an empty line now and then.
    static const char16_t* const Ends[] = {u"\r\n", u"\r", u"\n"};
    std::u16string text;
    const int lines = std::uniform_int_distribution<int>(1, 16)(rng);
    for (int y = 0; y < lines; ++y) {
        const int length = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < length; ++i)
            text += held[std::uniform_int_distribution<size_t>(0, held.size() - 1)(rng)];
        if (y + 1 == lines && std::uniform_int_distribution<int>(0, 1)(rng))
            break;
        std::u16string end = Ends[std::uniform_int_distribution<int>(0, 2)(rng)];
        // A CR before an empty LF line would read back as one CR LF.
        if (end == u"\n" && length == 0 && !text.empty() && text.back() == u'\r')
            end = u"\r\n";
        text += end;
    }
    const bool unicode = IsUnicode(page.codePage);
    const bool signature = unicode && std::uniform_int_distribution<int>(0, 1)(rng);
    std::string want = *icu.Bytes(text);
    if (signature)
        want = (page.codePage == 65001 ? "\xEF\xBB\xBF" : page.codePage == 65537 ? "\xFF\xFE" : "\xFE\xFF") + want;

    CModelDoc doc;
    ov::test::SetLinesOfText(doc, text);
    if (HasFatalFailure())
        return;
    const std::string path = PathOf("round.txt");
    fs::remove(path);
    doc.m_bSaveRefusesLoss = true;
    ASSERT_EQ(doc.SaveFile(U16(path).c_str(), page.codePage, signature, 0, false), int64_t(want.size()))
        << "status " << std::hex << doc.m_hrSave;
    ExpectBytes(path, want, "saved");
    EXPECT_FALSE(doc.m_bModified);

    // Read back in the page: the lines are the text's, the mark as written.
    for (const CTextStorage& s : TextStorages) {
        SCOPED_TRACE(s.name);
        CModelDoc back;
        ASSERT_EQ(OpenInStorage(back, U16(path).c_str(), page.codePage, s), int64_t(want.size()));
        EXPECT_EQ(back.m_bSignature, signature);
        EXPECT_TRUE(SavedLines(back) == LinesOf(text)) << "got: " << Listed(SavedLines(back))
                                                       << "\nwant: " << Listed(LinesOf(text));
    }

    // A character the page cannot hold, typed into a random line: the save is refused
    // before anything is written, the file keeps the bytes saved before, nothing is left
    // beside it, and the document keeps the text and its changed state.
    if (beyond.empty())
        return;
    const std::u16string lost = beyond[std::uniform_int_distribution<size_t>(0, beyond.size() - 1)(rng)];
    CPointU at {0, std::uniform_int_distribution<int64_t>(0, doc.GetLineCount() - 1)(rng)};
    CDocCore::CInsertOptions options;
    options.m_pEnd = lost.data() + lost.size();
    ASSERT_EQ(doc.InsertStringLogical(at, lost.c_str(), false, false, false, 0, 0, options), ov::S_OK);
    const std::vector<std::u16string> edited = SavedLines(doc);
    EXPECT_EQ(doc.SaveFile(U16(path).c_str(), page.codePage, signature, 0, false), -1);
    EXPECT_EQ(doc.m_hrSave, StatusSaveWouldLoseText);
    EXPECT_GT(doc.m_nSaveLossyChars, 0u);
    EXPECT_EQ(doc.m_ySaveLossy, at.y);
    ExpectBytes(path, want, "after the refused save");
    EXPECT_EQ(CountTempFiles(m_dir), 0);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_TRUE(SavedLines(doc) == edited);
    // In another encoding under a new name (Save As): refused the same way, nothing made.
    const std::string as = PathOf("as.txt");
    fs::remove(as);
    const uint32_t other = page.codePage == 1252 ? 1251 : 1252;
    if (!CIcuConverter(other == 1252 ? "windows-1252" : "windows-1251").Bytes(lost)) {
        EXPECT_EQ(doc.SaveFile(U16(as).c_str(), other, false, 0, false), -1);
        EXPECT_EQ(doc.m_hrSave, StatusSaveWouldLoseText);
        EXPECT_FALSE(fs::exists(as));
        ExpectBytes(path, want, "after the refused Save As");
        EXPECT_EQ(CountTempFiles(m_dir), 0);
    }
}

// Seeds 1 to 200 by default; OV_SAVE_ROUND_TRIP_SEEDS asks for more.
TEST_F(SaveRoundTripModel, EveryWrittenEncodingReadsBackAsIcuConvertsTheText)
{
    RunSeeds("OV_SAVE_ROUND_TRIP_SEEDS", 200, [this](uint32_t seed) { RunSeed(seed); });
}

}  // namespace
