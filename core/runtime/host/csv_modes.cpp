/*
 * Builds separated-values mode records and quotes single cells for writing. The `CSV` constructor
 * turns loose arguments into a record that keeps its limits, and the built-in lists here all go
 * through it. `g_SVArray` and then `CSVMarkdown` are filled during static initialisation.
 * `MakeDefaultCsvModes` builds a longer list on request and looks its names up at that moment, so
 * the string table has to be filled before the call for translated names to appear. Mode numbers
 * count from 1 and are mapped onto `g_SVArray` by `GetSVFromMode`.
 */
#include "core/runtime/host/csv_modes.h"

#include "core/runtime/host/doc_string.h"

#include <algorithm>
#include <cassert>

namespace {

// Up to the length argument (none when negative) or the first NUL, at most 39 units.
int TextLength(const char16_t* text, int len)
{
    if (!text)
        return 0;
    const int most = len < 0 ? CSV::MaxText : std::min(len, CSV::MaxText);
    int n = 0;
    while (n < most && text[n])
        ++n;
    return n;
}

// The units of a separator argument: up to its length or its first NUL, uncut.
int64_t SeparatorLength(const char16_t* text, int len)
{
    if (!text)
        return 0;
    // Counted in 64 bits and without the 39-unit limit, so that the constructor can tell a
    // separator of 40 units from one of 39; `TextLength` would give 39 for both.
    int64_t n = 0;
    while ((len < 0 || n < len) && text[n])
        ++n;
    return n;
}

int CopyText(char16_t (&dest)[CSV::MaxText + 1], const char16_t* text, int len)
{
    const int n = TextLength(text, len);
    std::copy_n(text ? text : u"", n, dest);
    dest[n] = 0;
    return n;
}

std::vector<CSV> MakeBuiltInModes()
{
    std::vector<CSV> modes;
    // The zeros for the detection limits do not stay: the constructor turns `maxDetectLines` 0
    // into 16 and `minDetectDelimiter` 0 into 1.
    modes.emplace_back(u"CSV", -1, u",", 1, true, true, 0, 0, 0, 0, false, 10000, true, u"CSV", u'"');
    modes.emplace_back(u"TSV", -1, u"\t", 1, false, false, 0, 0, 0, 0, false, 10000, true, u"TSV", u'"');
    return modes;
}

bool NeedsQuotes(const std::u16string& cell, const char16_t* delimiter, int delimLen, char16_t quote)
{
    for (char16_t ch : cell) {
        if (ch == quote || ch == u'\n' || ch == u'\r')
            return true;
    }
    return delimiter && delimLen > 0 &&
           cell.find(std::u16string_view(delimiter, static_cast<size_t>(delimLen))) != std::u16string::npos;
}

} // namespace

CSV::CSV(const char16_t* name, int nameLen, const char16_t* delimiter, int delimLen, bool allowDelimiter,
         bool allowNL, uint8_t heading, int maxDetectLines, uint8_t minDetectDelimiter, uint8_t firstDetectLine,
         bool escape, int linesCell, bool showTitle, const char16_t* toolbarTitle, char16_t quote)
{
    CopyText(m_szName, name, nameLen);
    // A cut separator would make a different mode: a separator too long is a caller's
    // fault (loaders refuse it first) and leaves the mode without a separator, one cell
    // per line, which every loader rejects.
    const int64_t sepLen = SeparatorLength(delimiter, delimLen);
    assert(sepLen <= MaxText && "separator of 40 units or more");
    m_nDelimiterLen = sepLen <= MaxText ? CopyText(m_szDelimiter, delimiter, delimLen) : 0;
    CopyText(m_szToolbarTitle, toolbarTitle, -1);
    m_bAllowDelimiter = allowDelimiter;
    m_bAllowNL = allowDelimiter && allowNL;
    // Tests the arguments, not the stored flags: `allowNL` without `allowDelimiter` leaves
    // `m_bAllowNL` false and still switches escape off.
    m_bEscape = escape && !allowDelimiter && !allowNL;
    m_bEnableTitle = showTitle;
    // This field and `m_nRowHeading` have no parameter, so code that restores a stored mode has to
    // set both after construction, as `MakeMode` does.
    m_nMinDetectLines = 3;
    m_nMaxDetectLines = maxDetectLines < 1 ? 16 : maxDetectLines;
    m_nLinesCell = std::clamp(linesCell, 1, 10000000);
    m_chQ = quote ? quote : u'"';
    m_nHeading = heading;
    m_nRowHeading = 0;
    m_byteMinDetectDelimiter = minDetectDelimiter < 1 ? 1 : minDetectDelimiter;
    m_byteFirstDetectLine = std::min<uint8_t>(firstDetectLine, 99);
}

uint32_t CSV::GetFlags() const
{
    return (m_bAllowDelimiter ? 1u : 0u) | (m_bAllowNL ? 2u : 0u) | (m_bEscape ? 4u : 0u) |
           (m_bEnableTitle ? 8u : 0u);
}

std::vector<CSV> g_SVArray = MakeBuiltInModes();

// Escape is kept because both quoting flags are false. The 0 for `linesCell` is clamped to 1, and
// the 0 for the quote becomes U+0022.
CSV CSVMarkdown(u"Markdown", -1, u"|", 1, false, false, 0, 0, 0, 0, true, 0, false, u"", 0);

CSV* GetSVFromMode(uint8_t mode)
{
    // Mode 0 wraps round to 4294967295, so the one comparison below rejects it together with
    // numbers past the end; mode 2 gives element 1.
    const uint32_t index = static_cast<uint32_t>(mode) - 1u;
    return index < g_SVArray.size() ? &g_SVArray[index] : nullptr;
}

namespace ov {

void MakeDefaultCsvModes(std::vector<CSV>& modes)
{
    struct CBuiltIn {
        unsigned nameId;
        unsigned titleId;  // 0: the fixed title
        const char16_t* name;
        const char16_t* title;
        const char16_t* sep;
        bool quoted;
        uint8_t heading;
        char16_t quote;
    };
    static const CBuiltIn BuiltIns[] = {
        {363, 816, u"Comma-separated", u"Comma", u",", true, 0, u'"'},
        {364, 817, u"Tab-separated", u"Tab", u"\t", false, 0, u'"'},
        {365, 818, u"Semicolon separated", u"Semicolon", u";", true, 0, u'"'},
        {813, 820, u"Comparison report", u"Comparison", u"\u2502", true, 0, u'"'},
        {814, 819, u"Pipe-separated", u"Pipe", u"|", true, 0, u'"'},
        {894, 0, u"Concordance load file (DAT)", u"DAT", u"\u0014", false, 1, u'\u00FE'},
    };
    // A translation may run to 79 units: cut it to the record's 39 at a code point.
    const auto text = [](unsigned id, const char16_t* fallback, char16_t (&buf)[80]) -> const char16_t* {
        // An `id` of 0 skips the lookup, so the buffer must already be empty for the fallback to
        // be chosen.
        buf[0] = 0;
        if (id)
            LoadDocString(id, buf, 80);
        if (!buf[0])
            return fallback;
        buf[CutAtCodePoint(buf, CSV::MaxText).size()] = 0;
        return buf;
    };
    std::vector<CSV> built;
    built.reserve(std::size(BuiltIns));
    for (const CBuiltIn& b : BuiltIns) {
        // `text` may return a pointer into these buffers, so they have to live until the
        // constructor has copied the texts into the record.
        char16_t name[80], title[80];
        built.emplace_back(text(b.nameId, b.name, name), -1, b.sep, -1, b.quoted, b.quoted, b.heading, 16, 1, 0,
                           false, 10000, true, text(b.titleId, b.title, title), b.quote);
    }
    // The old records are destroyed with `built` on return, so pointers into the former list must
    // not be used after this call.
    modes.swap(built);
}

} // namespace ov

void QuoteCSVCellHost(std::u16string& cell, bool force, const char16_t* delimiter, int delimLen, char16_t,
                      char16_t quote)
{
    if (!force && !NeedsQuotes(cell, delimiter, delimLen, quote))
        return;
    std::u16string quoted;
    quoted.reserve(cell.size() + 2);
    quoted.push_back(quote);
    for (char16_t ch : cell) {
        quoted.push_back(ch);
        // A quote inside the cell is written twice so that it does not read as the closing one:
        // a"b with the quote " becomes "a""b".
        if (ch == quote)
            quoted.push_back(quote);
    }
    quoted.push_back(quote);
    cell.swap(quoted);
}
