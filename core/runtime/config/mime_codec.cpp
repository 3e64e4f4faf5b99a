#include "core/runtime/config/mime_codec.h"

#include "core/runtime/config/base64.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t MaxCharsetLength = 79;
constexpr int64_t MinFoldedRest = 10;

// One encoded word: "=?" charset "?B?" Base64 "?=".
struct CEncodedWord {
    const char16_t* start = nullptr;    // "=?" (or the "?B?" when no "=?" came first)
    const char16_t* charset = nullptr;
    const char16_t* marker = nullptr;   // "?B?"
    const char16_t* close = nullptr;    // "?=", null when missing
    std::u16string_view Charset() const { return {charset, static_cast<size_t>(marker - charset)}; }
    const char16_t* End() const { return close + 2; }
};

// The core's UTF-16 pages and the Windows numbers of UTF-16 and UTF-32, which
// charset names may map to: text of these cannot come from bytes here.
bool IsUtf16CodePage(uint32_t codePage)
{
    return codePage == 65537 || codePage == 65538 || codePage == 1200 || codePage == 1201 || codePage == 12000 ||
           codePage == 12001;
}

bool EqualIgnoreAsciiCase(std::u16string_view a, std::u16string_view b)
{
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

class CMimeDecoder {
public:
    CMimeDecoder(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity)
        : m_first(first), m_last(last), m_out(output), m_capacity(capacity)
    {
    }

    uint32_t Run(int64_t& count);

private:
    const char16_t* Find(const char16_t* from, std::u16string_view pat) const
    {
        const auto it = std::search(from, m_last, pat.begin(), pat.end());
        return it == m_last ? nullptr : it;
    }

    const char16_t* FindMarker(const char16_t* from) const
    {
        constexpr std::u16string_view Marker = u"?B?";
        const auto it = std::search(from, m_last, Marker.begin(), Marker.end(),
                                    [](char16_t a, char16_t b) { return a == b || (b == u'B' && a == u'b'); });
        return it == m_last ? nullptr : it;
    }

    // A word whose "?B?" search starts at `charset`; `start` is where its text begins.
    bool ReadWord(const char16_t* start, const char16_t* charset, CEncodedWord& word) const
    {
        word.start = start;
        word.charset = charset;
        word.marker = FindMarker(charset);
        if (!word.marker)
            return false;
        word.close = Find(word.marker + 3, u"?=");
        return true;
    }

    // A charset name holds no '?': a "?B?" found past one belongs to a later
    // word, and what lies between ("=?" in plain text, a word of the
    // quoted-printable form, which stays as it is) is text.
    static bool IsBase64Word(const CEncodedWord& word)
    {
        return std::find(word.charset, word.marker, u'?') == word.marker;
    }

    // The first Base64 word at or after `from` whose "=?" follows `lead` (any
    // unit when null); false when none is left.
    bool NextWord(const char16_t* from, std::u16string_view lead, CEncodedWord& word) const;

    bool Write(const char16_t* from, const char16_t* to);
    const char16_t* FoldedWord(const CEncodedWord& word, CEncodedWord& next) const;
    bool Convert(std::u16string_view charset, const std::vector<uint8_t>& bytes);
    bool DecodeRun(CEncodedWord& word, const char16_t*& pos, bool& startsNextRun);

    const char16_t* m_first;
    const char16_t* m_last;
    char16_t* m_out;
    int64_t m_capacity;
    int64_t m_count = 0;
    uint32_t m_status = StatusBase64NothingToDo;
    bool m_failed = false;
    bool m_bStop = false;
};

bool CMimeDecoder::Write(const char16_t* from, const char16_t* to)
{
    const int64_t n = to - from;
    if (n <= 0)
        return true;
    if (n > m_capacity - m_count) {
        m_status = StatusCodecNoRoom;
        m_failed = true;
        return false;
    }
    std::copy(from, to, m_out + m_count);
    m_count += n;
    return true;
}

// After `word`: a line break, one space and another complete-or-not word make
// a fold. Returns the next word's "=?", or null when no fold follows.
const char16_t* CMimeDecoder::FoldedWord(const CEncodedWord& word, CEncodedWord& next) const
{
    const char16_t* p = word.End();
    if (m_last - word.close <= MinFoldedRest)
        return nullptr;
    if (p < m_last && *p == u'\r')
        ++p;
    else if (p < m_last && *p != u'\n')
        return nullptr;
    if (p < m_last && *p == u'\n')
        ++p;
    if (m_last - p < 3 || p[0] != u' ' || p[1] != u'=' || p[2] != u'?')
        return nullptr;
    return ReadWord(p + 1, p + 3, next) ? p + 1 : nullptr;
}

bool CMimeDecoder::Convert(std::u16string_view charset, const std::vector<uint8_t>& bytes)
{
    const std::u16string name(charset);
    const uint32_t codePage = CharsetToCodePageHost(name.c_str());
    if (IsUtf16CodePage(codePage) || codePage == 0) {
        m_status = StatusCodecUnknownCharset;
    } else if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) {
        m_status = StatusBase64ZeroByte;
    } else if (!bytes.empty() && m_count == m_capacity) {
        m_status = StatusCodecNoRoom;  // a capacity of 0 would only measure
    } else if (!bytes.empty()) {
        const int64_t n = BytesToWideHost(codePage, reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<int64_t>(bytes.size()), m_out + m_count, m_capacity - m_count);
        m_count += n;
        m_status = n == 0 ? static_cast<uint32_t>(ov::LastErrorFailure()) : 0;
    }
    m_failed = static_cast<int32_t>(m_status) < 0 && m_status != StatusBase64InvalidLength;
    return !m_failed;
}

// Decodes the run that starts with `word` (complete). On return `pos` is the
// end of what the run consumed; `startsNextRun` tells that `word` now holds a
// folded word of another charset that begins the next run.
bool CMimeDecoder::DecodeRun(CEncodedWord& word, const char16_t*& pos, bool& startsNextRun)
{
    startsNextRun = false;
    const std::u16string_view charset = word.Charset();
    if (charset.size() > MaxCharsetLength) {
        m_status = StatusCodecUnknownCharset;
        m_failed = true;
        return false;
    }
    std::vector<uint8_t> bytes;
    m_status = base64_decode(word.marker + 3, word.close - word.marker - 3, bytes);
    pos = word.End();
    if (m_status != 0)
        return Write(word.start, word.End());  // an invalid word stays as it was
    CEncodedWord next;
    while (const char16_t* nextStart = FoldedWord(word, next)) {
        if (!next.close) {
            m_bStop = true;  // the incomplete word is copied with the rest of the text
            break;
        }
        if (!EqualIgnoreAsciiCase(next.Charset(), charset)) {
            if (!Convert(charset, bytes))
                return false;
            word = next;
            pos = nextStart;  // the fold between the runs is dropped
            startsNextRun = true;
            return true;
        }
        std::vector<uint8_t> more;
        if (base64_decode(next.marker + 3, next.close - next.marker - 3, more) != 0) {
            if (!Convert(charset, bytes) || !Write(word.End(), next.End()))
                return false;
            m_status = StatusBase64InvalidLength;
            pos = next.End();
            return true;
        }
        bytes.insert(bytes.end(), more.begin(), more.end());
        word = next;
        pos = word.End();
    }
    return Convert(charset, bytes);
}

bool CMimeDecoder::NextWord(const char16_t* from, std::u16string_view lead, CEncodedWord& word) const
{
    for (;;) {
        const char16_t* open = Find(from, u"=?");
        if (!open)
            return false;
        const bool led = lead.empty() || (open > from && lead.find(open[-1]) != std::u16string_view::npos);
        if (led) {
            if (!ReadWord(open, open + 2, word))
                return false;
            if (IsBase64Word(word))
                return true;
        }
        from = open + 2;
    }
}

// White space between two adjacent encoded words is dropped; any other text
// between them, and the white space in it, is kept.
bool IsLinearWhiteSpace(const char16_t* from, const char16_t* to)
{
    return std::all_of(from, to, [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

uint32_t CMimeDecoder::Run(int64_t& count)
{
    count = 0;
    CEncodedWord word;
    if (Find(m_first, u"=?")) {
        if (!NextWord(m_first, {}, word))
            return StatusBase64NothingToDo;
    } else {
        if (!ReadWord(m_first, m_first, word))
            return StatusBase64NothingToDo;
        word.start = word.marker;
    }
    const char16_t* pos = m_first;
    while (word.close) {
        if (!Write(pos, word.start))
            break;
        bool startsNextRun = false;
        if (!DecodeRun(word, pos, startsNextRun))
            break;
        if (startsNextRun)
            continue;
        // The next run starts at a word after a space or a tab.
        if (m_bStop || !NextWord(pos, u" \t", word) || !word.close)
            break;
        if (IsLinearWhiteSpace(pos, word.start))
            pos = word.start;
    }
    if (!m_failed)
        Write(pos, m_last);
    count = m_count;
    return m_status;
}

} // namespace

uint32_t DecodeMimeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity, uint32_t,
                          int64_t& count)
{
    return CMimeDecoder(first, last, output, capacity).Run(count);
}

uint32_t DecodeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity,
                      uint32_t codePage, int64_t& count, bool mimeOnly)
{
    const uint32_t status = DecodeMimeBase64(first, last, output, capacity, codePage, count);
    if (status == 0 || mimeOnly)
        return status;
    count = 0;
    std::vector<uint8_t> bytes;
    const uint32_t decoded = base64_decode(first, last - first, bytes);
    if (decoded != 0)
        return decoded;
    return BytesToWideChar(bytes, output, output + capacity, codePage, count);
}
