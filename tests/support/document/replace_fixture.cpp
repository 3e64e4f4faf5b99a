/*
 * Builds a document from a flat string on a chosen storage and maps its positions to offsets in
 * that string, so that a replacement can be compared with a plain string edit. DocText,
 * AllPositions and OffsetOf agree on the offsets: each line counts its text and its own line end,
 * and the last line's end is left out. ApplyToText takes its offsets from the document, so it must
 * run before the document is changed.
 */
#include "tests/support/document/replace_fixture.h"

#include "tests/support/document/doc_storage.h"

#include <sstream>

namespace {

struct CSplitLine {
    std::u16string text;
    uint8_t kind = LineEndNone;
};

// Gives at least one line, even for an empty text. "a" CR LF "b" becomes "a" with LineEndCrLf and
// "b" with LineEndNone; a text ending in a break gets an empty last line.
std::vector<CSplitLine> Split(const std::u16string& flat)
{
    std::vector<CSplitLine> lines(1);
    for (size_t i = 0; i < flat.size(); ++i) {
        const char16_t c = flat[i];
        if (c != u'\r' && c != u'\n') {
            lines.back().text += c;
            continue;
        }
        const bool crlf = c == u'\r' && i + 1 < flat.size() && flat[i + 1] == u'\n';
        lines.back().kind = crlf ? LineEndCrLf : c == u'\r' ? LineEndCr : LineEndLf;
        i += crlf ? 1 : 0;
        lines.emplace_back();
    }
    return lines;
}

}  // namespace

bool OpenText(CReplaceDoc& d, const std::u16string& flat, EStorage storage)
{
    const std::vector<CSplitLine> lines = Split(flat);
    switch (storage) {
    case EStorage::SmallMemory:
        // Set before the lines are added, then falls through to the fill that the memory and
        // temporary file storages share.
        d.doc.m_aLines.m_bSmall = 1;
        [[fallthrough]];
    case EStorage::Memory:
    case EStorage::TempFile: {
        std::vector<std::u16string> texts;
        for (const CSplitLine& line : lines)
            texts.push_back(line.text);
        d.doc.AppendLines(texts);
        // The texts were added without their breaks, so each record gets its line end here.
        for (size_t i = 0; i < lines.size(); ++i)
            d.doc.RecordAt(int64_t(i))->SetLineEnd(lines[i].kind);
        if (storage == EStorage::TempFile) {
            d.doc.m_nLoadedLimit = 4;
            if (d.doc.SetWriteTempSub() != 1)
                return false;
        }
        break;
    }
    case EStorage::Utf16File:
    case EStorage::Utf8File: {
        const bool wide = storage == EStorage::Utf16File;
        // Owned by d rather than by a local, since lines read in place still need the file after
        // this function returns.
        d.file = std::make_unique<CTempTestFile>(wide ? ToUtf16LeBytes(flat) : ToUtf8Bytes(flat));
        if (ov::Failed(LoadLinesInPlace(d.doc, d.file->Path(), wide ? 65537 : 65001)))
            return false;
        break;
    }
    }
    d.doc.m_bModified = 0;
    d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
    return true;
}

std::u16string DocText(CDocCore& doc)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string out;
    const int64_t count = doc.GetLineCount();
    for (int64_t y = 0; y < count; ++y) {
        // An empty line read in place has no text pointer.
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        doc.RecordAt(y)->GetStrPtrBuf(&doc, text, buf);
        if (text.m_p)
            out.append(text.m_p, size_t(text.m_nLen));
        if (y + 1 < count)
            out += Ends[doc.RecordAt(y)->GetLineEnd()];
    }
    return out;
}

CPositions AllPositions(CDocCore& doc, bool mid)
{
    CPositions p;
    int64_t off = 0;
    const int64_t count = doc.GetLineCount();
    for (int64_t y = 0; y < count; ++y) {
        const int64_t len = doc.GetLineLength(y, true);
        // The last line counts as having no end, whatever its record says, as in DocText.
        const uint8_t kind = y + 1 < count ? doc.RecordAt(y)->GetLineEnd() : LineEndNone;
        for (int64_t x = 0; x <= len; ++x) {
            p.pos.push_back({x, y});
            p.off.push_back(off + x);
            p.mid.push_back(false);
        }
        // The place between CR and LF is one past the text: for a first line "ab" with CR LF it is
        // x 3 at offset 3, and the next line starts at offset 4.
        if (mid && kind == LineEndCrLf) {
            p.pos.push_back({len + 1, y});
            p.off.push_back(off + len + 1);
            p.mid.push_back(true);
        }
        off += len + LineEndUnits[kind];
    }
    return p;
}

int64_t OffsetOf(CDocCore& doc, CPointU pos)
{
    int64_t off = 0;
    // Only lines before pos.y add their ends, so the last line's end is never counted.
    for (int64_t y = 0; y < pos.y; ++y)
        off += doc.GetLineLength(y, true) + LineEndUnits[doc.RecordAt(y)->GetLineEnd()];
    return off + pos.x;
}

std::u16string ApplyToText(CDocCore& doc, std::u16string text, const std::vector<CReplaceInfo>& infos,
                           const std::u16string& breakKind)
{
    // Going from last to first keeps the offsets of the records still to come valid, which needs
    // them in ascending order without overlap. In "abcdef", replacing 4 to 5 first leaves 1 to 2
    // where it was.
    for (size_t i = infos.size(); i-- > 0;) {
        const CReplaceInfo& r = infos[i];
        std::u16string put(r.m_pText ? r.m_pText : u"", size_t(r.m_nLength));
        if (!breakKind.empty()) {
            std::u16string norm;
            for (size_t k = 0; k < put.size(); ++k) {
                if (put[k] == u'\r' || put[k] == u'\n') {
                    // CR LF is one break, so it yields one breakKind and not two.
                    if (put[k] == u'\r' && k + 1 < put.size() && put[k + 1] == u'\n')
                        ++k;
                    norm += breakKind;
                } else {
                    norm += put[k];
                }
            }
            put = norm;
        }
        const int64_t from = OffsetOf(doc, r.m_ptStart);
        const int64_t to = OffsetOf(doc, r.m_ptEnd);
        text.replace(size_t(from), size_t(to - from), put);
    }
    return text;
}

std::string Printable(const std::u16string& s)
{
    std::ostringstream out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'\\')
            out << char(c);
        else
            out << "\\u" << std::hex << int(c) << std::dec;
    }
    return out.str();
}

std::string Describe(const std::vector<CReplaceInfo>& infos)
{
    std::ostringstream out;
    for (const CReplaceInfo& r : infos)
        out << "  [(" << r.m_ptStart.x << "," << r.m_ptStart.y << ")-(" << r.m_ptEnd.x << "," << r.m_ptEnd.y
            << ") \"" << Printable(std::u16string(r.m_pText ? r.m_pText : u"", size_t(r.m_nLength))) << "\"]\n";
    return out.str();
}

bool LinesWithin(CDocCore& doc, int64_t most)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.GetLineLength(y, true) > most)
            return false;
    for (const CCellPos& cell : doc.m_aCellEnd) {
        // Cells naming a line outside the document are passed over; the others need 0 <= start <=
        // end <= length, so an empty cell at the line's end is accepted.
        if (cell.m_nLine < 0 || cell.m_nLine >= doc.GetLineCount())
            continue;
        const int64_t len = doc.GetLineLength(cell.m_nLine, true);
        if (cell.m_nStart < 0 || cell.m_nEnd < cell.m_nStart || cell.m_nEnd > len)
            return false;
    }
    return true;
}
