/*
 * Builds a document in the asked storage from one flat text. The memory and temporary-file
 * storages split the text here and append the lines; the file storages encode it, write a test
 * file and let the loader read it in place. Either way the document is first cleared of its
 * initial line and at the end settled as unmodified, so tests can compare storages on equal
 * content.
 */
#include "tests/support/document/doc_storage.h"

#include "core/document/basic_doc.h"

#include <vector>

namespace {

struct CTextLine {
    std::u16string text;
    uint8_t end = LineEndNone;
};

// Gives one line more than there are breaks, so empty text yields one empty line. "a\r\nb\n"
// becomes "a" with CR LF, "b" with LF and a last empty line with no end.
std::vector<CTextLine> SplitText(const std::u16string& flat)
{
    std::vector<CTextLine> lines(1);
    for (size_t i = 0; i < flat.size(); ++i) {
        const char16_t c = flat[i];
        if (c != u'\r' && c != u'\n') {
            lines.back().text += c;
            continue;
        }
        // A CR counts as half of a pair only when an LF follows directly; the LF is then skipped,
        // or it would open an extra empty line.
        const bool crlf = c == u'\r' && i + 1 < flat.size() && flat[i + 1] == u'\n';
        lines.back().end = crlf ? LineEndCrLf : c == u'\r' ? LineEndCr : LineEndLf;
        i += crlf ? 1 : 0;
        lines.emplace_back();
    }
    return lines;
}

}  // namespace

const char* DocStorageName(EDocStorage storage)
{
    // Indexed by the enum's value, so the order must follow EDocStorage.
    static const char* const Names[] = {"memory", "temp file", "UTF-16 LE file", "UTF-8 file"};
    return Names[int(storage)];
}

std::string DocStorageId(EDocStorage storage)
{
    std::string id = DocStorageName(storage);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
}

std::string ToUtf8Bytes(const std::u16string& s)
{
    // As the editor's UTF-8 writer writes it: a high surrogate followed by a low one is
    // one character, and every other surrogate (a lone one) is written as U+FFFD.
    auto high = [](uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto low = [](uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // Reading the low half also advances i, so it isn't encoded a second time. D83D DE00
        // becomes 0x1F600, written below as F0 9F 98 80.
        if (high(c) && i + 1 < s.size() && low(s[i + 1]))
            c = 0x10000u + ((c - 0xD800) << 10) + (uint32_t(s[++i]) - 0xDC00);
        else if (high(c) || low(c))
            c = 0xFFFD;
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

std::string ToUtf16LeBytes(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        // Low byte first: U+20AC is written as AC 20.
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

namespace {

/// The host's first call on a CBasicDoc; its one empty line makes way for the text's lines.
void MakeWayForLines(CDocCore& doc)
{
    // A document of another class passes through untouched, so it has to come in without lines.
    if (auto* basic = dynamic_cast<CBasicDoc*>(&doc)) {
        basic->NewDocument(LineEndLf);
        doc.m_aLines.SetCount(0);
        doc.m_bUntitled = 0;
    }
}

/// Unmodified, with its view lines set: as after an open.
void SettleFilledDocument(CDocCore& doc)
{
    doc.m_bModified = 0;
    // Has to follow the filling, because the line count is taken here.
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

}  // namespace

bool FillCp1252Document(CDocCore& doc, const std::u16string& text, std::unique_ptr<CTempTestFile>& file)
{
    MakeWayForLines(doc);
    std::string bytes;
    for (const char16_t c : text)
        bytes += char(uint8_t(c));
    file = std::make_unique<CTempTestFile>(bytes);
    if (ov::Failed(LoadLinesInPlace(doc, file->Path(), 1252)))
        return false;
    SettleFilledDocument(doc);
    return true;
}

bool FillDocument(CDocCore& doc, EDocStorage storage, const std::u16string& text,
                  std::unique_ptr<CTempTestFile>& file)
{
    MakeWayForLines(doc);
    switch (storage) {
    case EDocStorage::Memory:
    case EDocStorage::TempFile: {
        const std::vector<CTextLine> lines = SplitText(text);
        std::vector<std::u16string> texts;
        for (const CTextLine& line : lines)
            texts.push_back(line.text);
        AppendTestLines(doc, texts);
        // AppendTestLines gets only the texts, so the ends are set afterwards. Line i is record i
        // only because the document was empty before.
        for (size_t i = 0; i < lines.size(); ++i)
            doc.RecordAt(int64_t(i))->SetLineEnd(lines[i].end);
        if (storage == EDocStorage::TempFile) {
            doc.m_nLoadedLimit = 4;
            if (doc.SetWriteTempSub() != 1)
                return false;
        }
        break;
    }
    case EDocStorage::Utf16File:
    case EDocStorage::Utf8File: {
        const bool wide = storage == EDocStorage::Utf16File;
        // No byte-order mark is added; the code page passed to the loader says how to read the
        // bytes. The caller's pointer owns the file, which must outlive the document's reading
        // from it.
        file = std::make_unique<CTempTestFile>(wide ? ToUtf16LeBytes(text) : ToUtf8Bytes(text));
        if (ov::Failed(LoadLinesInPlace(doc, file->Path(), wide ? 65537 : 65001)))
            return false;
        break;
    }
    }
    SettleFilledDocument(doc);
    return true;
}
