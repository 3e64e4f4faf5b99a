#include "services/mcp_socket/lines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <locale.h>
#include <unistd.h>

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/reader.h>

namespace mcp_socket {

namespace {

// Numbers arrive as their text and are converted here: RapidJSON's own
// number conversion reads outside its tables for some inputs. Strings are
// decoded in place in a private copy of the text, so the reader never uses
// its internal stack either.
constexpr unsigned ParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && IsJsonSpace(text[at]))
        ++at;
    return at;
}

// A line without the byte order mark its first byte may start: the editor's JSON reader
// skips one there (and only there), so a client that sends one is answered under its id.
std::string_view WithoutByteOrderMark(std::string_view line)
{
    return line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line;
}

// True when a decoded string holds a surrogate code point. The reader
// refuses a lone high surrogate escape but turns a lone low one ("\uDC00")
// into these bytes, which are not UTF-8; such a string is refused.
bool HasSurrogate(const char* s, size_t n)
{
    for (size_t i = 0; i + 1 < n; ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
            return true;
    }
    return false;
}

} // namespace

std::optional<double> finite_value_without_locale(std::string_view raw)
{
    double value = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (end != raw.data() + raw.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    if (error == std::errc())
        return value;
    // The power of ten of the first nonzero digit: positive past DBL_MAX's, negative below
    // the least subnormal's (the two out-of-range sides lie 600 powers apart).
    int64_t scale = 0;
    bool seenNonzero = false, afterPoint = false;
    size_t i = raw.front() == '-' ? 1 : 0;
    for (; i < raw.size() && raw[i] != 'e' && raw[i] != 'E'; ++i) {
        const char c = raw[i];
        if (c == '.')
            afterPoint = true;
        else if (!afterPoint)
            scale += (seenNonzero || c != '0') ? 1 : 0;
        else if (!seenNonzero && c == '0')
            --scale;
        seenNonzero = seenNonzero || (c >= '1' && c <= '9');
    }
    int64_t exponent = 0;
    if (i < raw.size()) {
        size_t j = i + 1;
        const bool negative = j < raw.size() && raw[j] == '-';
        j += (j < raw.size() && (raw[j] == '-' || raw[j] == '+')) ? 1 : 0;
        for (; j < raw.size(); ++j)
            exponent = std::min<int64_t>(exponent * 10 + (raw[j] - '0'), 100000);
        exponent = negative ? -exponent : exponent;
    }
    if (scale + exponent > 0)
        return std::nullopt;
    return raw.front() == '-' ? -0.0 : 0.0;
}

namespace {

// The double a number's text reads as, nothing when the text is no number or its value lies
// beyond the double range: the editor's server refuses a line holding such a number, wherever
// it stands. strtod_l is correctly rounded, reports overflow as HUGE_VAL and rounds underflow
// towards zero (which the server accepts too). Without a "C" locale (newlocale failed)
// finite_value_without_locale reads it.
std::optional<double> FiniteValue(std::string_view raw)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{})
        return finite_value_without_locale(raw);
    // Numbers are short: a stack copy serves all but the longest.
    char small[64];
    std::string large;
    const char* text = small;
    if (raw.size() < sizeof small) {
        std::memcpy(small, raw.data(), raw.size());
        small[raw.size()] = '\0';
    } else {
        large.assign(raw);
        text = large.c_str();
    }
    char* end = nullptr;
    const double value = ::strtod_l(text, &end, cLocale);
    if (end != text + raw.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether a number's text may lie beyond the double range: one with no exponent and fewer
// than 300 characters is below 10^300.
bool MayOverflow(const char* s, size_t n)
{
    if (n >= 300)
        return true;
    for (size_t i = 0; i < n; ++i) {
        if ((s[i] | 0x20) == 'e')
            return true;
    }
    return false;
}

// FiniteValue's refusal kept out of the reader's handler: the few numbers that may lie
// beyond the double range pay for it, the handler stays small for the rest.
[[gnu::noinline, gnu::cold]] bool BeyondDoubleRange(const char* s, size_t n)
{
    return !FiniteValue({s, n});
}

bool IsNumberUnit(char c);

// What WalkJsonNumber found.
enum class NumberForm { NotANumber, Plain, NearLimit };

// Walks one number of JSON's form -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? from `p`,
// which must end where the run of number units does: NotANumber when the run is no such
// number, else whether it could meet one of the reader's limits (an integer part too large
// for a double while it is read, a positive exponent past 308 less the fraction's digits) or
// lie beyond the double range: 300 or more integer digits, a positive exponent of 300 or
// more, or integer digits and exponent adding up to 300 or more (below that the value is
// under 10^300). `p` is left after the number. The one rule of both walks of numbers.
[[gnu::always_inline]] inline NumberForm WalkJsonNumber(const char*& p, const char* end)
{
    auto digits = [&] {
        const char* from = p;
        while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
            ++p;
        return static_cast<size_t>(p - from);
    };
    if (p < end && *p == '-')
        ++p;
    if (p == end || static_cast<unsigned char>(*p - '0') > 9)
        return NumberForm::NotANumber;
    const size_t whole = *p == '0' ? (++p, size_t(1)) : digits();
    bool nearLimit = whole >= 300;
    int scale = static_cast<int>(std::min(whole, size_t(1000)));
    if (p < end && *p == '.') {
        ++p;
        if (digits() == 0)
            return NumberForm::NotANumber;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        int exponent = 0;
        const char* from = p;
        for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000);
        if (p == from)
            return NumberForm::NotANumber;
        nearLimit = nearLimit || (!negative && exponent >= 300);
        scale += negative ? -exponent : exponent;
    }
    // The form must end where the run of number units does.
    if (p < end && IsNumberUnit(*p))
        return NumberForm::NotANumber;
    return nearLimit || scale >= 300 ? NumberForm::NearLimit : NumberForm::Plain;
}

// The numbers of the parse under way that stand, in its private copy, for finite numbers
// the reader refuses by limits of its own (an integer part too long for its double while it
// reads it, a positive exponent past 308 less the fraction's digits: 0e400 is 0 all the same,
// and the editor's server reads it so): where each starts in the copy and what it stands for,
// in the order of the text.
struct CStandIns {
    const char* copy;
    size_t size;
    std::string_view text;
    std::vector<std::pair<size_t, size_t>> runs;  // offset, length in text

    // The run that starts at `offset`, when one does.
    const std::pair<size_t, size_t>* At(size_t offset) const
    {
        const auto found = std::lower_bound(runs.begin(), runs.end(), offset,
                                            [](const std::pair<size_t, size_t>& run, size_t at) { return run.first < at; });
        return found != runs.end() && found->first == offset ? &*found : nullptr;
    }
};
thread_local const CStandIns* t_pStandIns = nullptr;
// Bytes of text the reader was given on this thread (reader_bytes_parsed).
thread_local uint64_t t_nReaderBytes = 0;

// A number as the reader hands it over: the text it stands for when it is a stand-in.
std::string_view NumberText(const char* s, size_t n)
{
    if (const CStandIns* standIns = t_pStandIns; standIns && s >= standIns->copy && s < standIns->copy + standIns->size) {
        if (const auto* run = standIns->At(static_cast<size_t>(s - standIns->copy)))
            return standIns->text.substr(run->first, run->second);
    }
    return {s, n};
}

// Compact canonical JSON text: separators only where JSON needs them,
// strings escaped as few characters as JSON allows (control characters as
// \uXXXX unless they have a short form), numbers by AppendNumber.
class CCanonicalText {
public:
    bool Null() { return Value("null"); }
    bool Bool(bool b) { return Value(b ? "true" : "false"); }
    bool Number(std::string_view raw)
    {
        Separate();
        return AppendNumber(raw);
    }
    bool String(const char* s, size_t n)
    {
        if (HasSurrogate(s, n))
            return false;
        Separate();
        AppendString({s, n});
        return true;
    }
    bool Key(const char* s, size_t n)
    {
        if (!String(s, n))
            return false;
        m_text += ':';
        m_afterKey = true;
        return true;
    }
    bool Open(char bracket)
    {
        Separate();
        m_text += bracket;
        m_first = true;
        return true;
    }
    bool Close(char bracket)
    {
        m_text += bracket;
        m_first = false;
        return true;
    }

    void Clear()
    {
        m_text.clear();
        m_first = true;
        m_afterKey = false;
    }
    const std::string& Text() const { return m_text; }

private:
    bool Value(std::string_view text)
    {
        Separate();
        m_text += text;
        return true;
    }

    void Separate()
    {
        if (!m_first && !m_afterKey)
            m_text += ',';
        m_first = false;
        m_afterKey = false;
    }

    void AppendString(std::string_view s)
    {
        static constexpr char Hex[] = "0123456789ABCDEF";
        m_text += '"';
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += c;
            } else if (u < 0x20) {
                m_text += '\\';
                switch (c) {
                case '\b': m_text += 'b'; break;
                case '\f': m_text += 'f'; break;
                case '\n': m_text += 'n'; break;
                case '\r': m_text += 'r'; break;
                case '\t': m_text += 't'; break;
                default:
                    m_text += "u00";
                    m_text += Hex[u >> 4];
                    m_text += Hex[u & 0xF];
                }
            } else {
                m_text += c;
            }
        }
        m_text += '"';
    }

    // Integers that fit 64 bits in decimal; every other number as the
    // shortest text that reads back as the same double, keeping a fraction
    // ("1.0"). A number beyond the double range is refused.
    bool AppendNumber(std::string_view raw)
    {
        const bool integral = raw.find_first_of(".eE") == std::string_view::npos;
        if (integral) {
            const char* first = raw.data();
            const char* last = raw.data() + raw.size();
            if (raw.front() == '-') {
                int64_t value = 0;
                const auto [end, error] = std::from_chars(first, last, value);
                if (error == std::errc() && end == last) {
                    m_text += std::to_string(value);
                    return true;
                }
            } else {
                uint64_t value = 0;
                const auto [end, error] = std::from_chars(first, last, value);
                if (error == std::errc() && end == last) {
                    m_text += std::to_string(value);
                    return true;
                }
            }
        }
        const std::optional<double> value = FiniteValue(raw);
        if (!value)
            return false;
        char buffer[32];
        const char* last = rapidjson::internal::dtoa(*value, buffer);
        m_text.append(buffer, static_cast<size_t>(last - buffer));
        return true;
    }

    std::string m_text;
    bool m_first = true;
    bool m_afterKey = false;
};

// Writes every event of one value as canonical text, refusing nesting
// deeper than `maxDepth`.
class CValueWriter {
public:
    explicit CValueWriter(int maxDepth) : m_maxDepth(maxDepth) {}

    bool Null() { return m_text.Null(); }
    bool Bool(bool b) { return m_text.Bool(b); }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return m_text.Number(NumberText(s, n)); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return m_text.String(s, n); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return m_text.Key(s, n); }
    bool StartObject() { return ++m_depth <= m_maxDepth && m_text.Open('{'); }
    bool EndObject(rapidjson::SizeType) { --m_depth; return m_text.Close('}'); }
    bool StartArray() { return ++m_depth <= m_maxDepth && m_text.Open('['); }
    bool EndArray(rapidjson::SizeType) { --m_depth; return m_text.Close(']'); }

    std::string Text() const { return m_text.Text(); }
    /// Back to the first state (a parse that starts again).
    void Restart()
    {
        m_text = {};
        m_depth = 0;
    }

private:
    CCanonicalText m_text;
    int m_depth = 0;
    int m_maxDepth;
};

// Every number of the text outside its strings that is of JSON's form, near the reader's
// limits (WalkJsonNumber) and finite, in one walk: the numbers the reader may refuse by its
// own limits though the server reads them.
std::vector<std::pair<size_t, size_t>> FiniteNumbersNearLimits(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> runs;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            // Past the string; an escape's next byte is no closing quote.
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && ++p == end)
                    break;
            if (p < end)
                ++p;
            continue;
        }
        if (!IsNumberUnit(c)) {
            ++p;
            continue;
        }
        const char* const first = p;
        const char* walked = p;
        const NumberForm form = WalkJsonNumber(walked, end);
        while (p < end && IsNumberUnit(*p))
            ++p;
        const std::string_view run(first, static_cast<size_t>(p - first));
        if (form == NumberForm::NearLimit && FiniteValue(run))
            runs.emplace_back(static_cast<size_t>(first - begin), run.size());
    }
    return runs;
}

// ParseInPlace once the reader refused a number by its own limits: the parse starts again
// from the handler's first state, once, with a "0" standing in the copy for every such
// number that is finite (FiniteNumbersNearLimits), padded with blanks to its length, and the
// handler is given the number's own text (NumberText). A number beyond the double range is
// left as it is, and the reader refuses it again.
template <class THandler>
[[gnu::noinline, gnu::cold]] std::optional<size_t> ParseWithStandIns(std::string_view text, std::string& copy,
                                                                     THandler& handler)
{
    CStandIns standIns {copy.data(), copy.size(), text, FiniteNumbersNearLimits(text)};
    if (standIns.runs.empty())
        return std::nullopt;
    // The parse decoded strings in place: the copy is made again, every stand-in in it.
    std::copy(text.begin(), text.end(), copy.begin());
    for (const auto& [offset, length] : standIns.runs) {
        copy[offset] = '0';
        std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>(offset + 1), length - 1, ' ');
    }
    handler.Restart();
    rapidjson::InsituStringStream stream(copy.data());
    rapidjson::Reader reader;
    const CStandIns* const outer = t_pStandIns;
    t_pStandIns = &standIns;
    t_nReaderBytes += text.size();
    const rapidjson::ParseResult result = reader.Parse<ParseFlags>(stream, handler);
    t_pStandIns = outer;
    if (result.IsError())
        return std::nullopt;
    // A value that ends with a stand-in ends where the number it stands for does.
    size_t after = stream.Tell();
    if (after > 0)
        if (const auto* run = standIns.At(after - 1); run && run->second > 1)
            after = run->first + run->second;
    return after;
}

// Parses a private copy of `text` in place with `handler`. The in-place
// stream stops at a NUL character, so a NUL ends the text it looks at.
// Returns the offset after the value, or nothing when no complete value parses.
// A number of JSON's form with a finite value that the reader refuses for its own limits is
// read as such: the parse starts again with a "0" standing for it in the copy, padded with
// blanks to its length, and the handler is given the number's own text (NumberText).
template <class THandler>
std::optional<size_t> ParseInPlace(std::string_view text, THandler& handler)
{
    // UTF-8 validation reads the whole sequence a lead byte announces before
    // it judges it: NUL padding keeps those reads inside the copy.
    constexpr size_t Padding = 4;
    std::string copy;
    copy.reserve(text.size() + Padding);
    copy.append(text);
    copy.append(Padding, '\0');
    rapidjson::InsituStringStream stream(copy.data());
    rapidjson::Reader reader;
    t_nReaderBytes += text.size();
    const rapidjson::ParseResult result = reader.Parse<ParseFlags>(stream, handler);
    if (!result.IsError())
        return stream.Tell();
    if (result.Code() != rapidjson::kParseErrorNumberTooBig)
        return std::nullopt;
    return ParseWithStandIns(text, copy, handler);
}

// Parses one JSON value starting at `at` (leading white space allowed).
// Returns the offset after it, or nothing when no complete value parses.
// A NUL character ends the text it looks at.
std::optional<size_t> ParseValueAt(std::string_view text, size_t at, CValueWriter& handler)
{
    const std::optional<size_t> end = ParseInPlace(text.substr(at), handler);
    if (!end)
        return std::nullopt;
    return at + *end;
}

// Whether a canonical id text is of a kind the editor's server answers with: a string, a
// number or null.
bool IsAnswerableId(std::string_view id)
{
    return !id.empty() && (id.front() == '"' || id.front() == '-' || (id.front() >= '0' && id.front() <= '9') ||
                           id == "null");
}

// The verdict on a line from what its top level held: `ids` "id" members, the last `id`, and
// the method. The editor's server refuses a line whose id is given more than once, is longer
// than MaxIdBytes or is not a string, a number or null, and answers it with a null id: such a line is Other without an
// id here too, never a request the relay would wait on for an answer under that id.
LineInfo Verdict(std::optional<std::string> id, int ids, bool hasMethod, bool methodIsString)
{
    LineInfo info;
    if (id && (ids > 1 || id->size() > MaxIdBytes || !IsAnswerableId(*id)))
        return info;
    info.id = std::move(id);
    if (info.id && hasMethod && methodIsString)
        info.kind = MessageKind::Request;
    else if (info.id && !hasMethod)
        info.kind = MessageKind::Response;
    else if (!info.id && hasMethod && methodIsString)
        info.kind = MessageKind::Notification;
    return info;
}

// SAX handler of classify_line: follows the members of the top-level object
// and writes the canonical text of each "id" value while it goes by.
class CClassifier {
public:
    bool Null() { return Scalar([](CCanonicalText& w) { return w.Null(); }); }
    bool Bool(bool b) { return Scalar([b](CCanonicalText& w) { return w.Bool(b); }); }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* given, rapidjson::SizeType length, bool)
    {
        const std::string_view number = NumberText(given, length);
        const char* s = number.data();
        const size_t n = number.size();
        // A number beyond the double range anywhere refuses the line, as the server does.
        if (MayOverflow(s, n) && BeyondDoubleRange(s, n))
            return false;
        return Scalar([number](CCanonicalText& w) { return w.Number(number); });
    }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        if (HasSurrogate(s, n))
            return false;
        if (m_depth == 1 && m_member == Member::Method)
            m_methodIsString = true;
        return Scalar([s, n](CCanonicalText& w) { return w.String(s, n); });
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        if (HasSurrogate(s, n))
            return false;
        if (m_depth == 1) {
            const std::string_view name(s, n);
            m_member = name == "id" ? Member::Id : name == "method" ? Member::Method : Member::Other;
            m_ids += m_member == Member::Id;
            if (m_member == Member::Method) {
                m_hasMethod = true;
                m_methodIsString = false;
            }
            return true;
        }
        return !m_capturing || m_writer.Key(s, n);
    }
    bool StartObject()
    {
        if (m_depth == 0) {
            ++m_depth;
            return true;
        }
        return Open([](CCanonicalText& w) { return w.Open('{'); });
    }
    bool EndObject(rapidjson::SizeType)
    {
        return Close([](CCanonicalText& w) { return w.Close('}'); });
    }
    bool StartArray()
    {
        // A top-level array is not a message; stop reading it.
        return m_depth > 0 && Open([](CCanonicalText& w) { return w.Open('['); });
    }
    bool EndArray(rapidjson::SizeType)
    {
        return Close([](CCanonicalText& w) { return w.Close(']'); });
    }

    LineInfo Result() const { return Verdict(m_id, m_ids, m_hasMethod, m_methodIsString); }
    /// Back to the first state (a parse that starts again).
    void Restart() { *this = CClassifier(); }

private:
    enum class Member : unsigned char { Other, Id, Method };

    template <class TWrite>
    bool Scalar(TWrite write)
    {
        if (m_depth == 0)
            return false; // a top-level scalar is not a message
        if (m_capturing)
            return write(m_writer);
        if (m_depth == 1 && m_member == Member::Id) {
            StartCapture();
            if (!write(m_writer))
                return false;
            m_id = m_writer.Text();
            m_capturing = false;
        }
        return true;
    }

    template <class TWrite>
    bool Open(TWrite write)
    {
        if (m_depth == 1) {
            if (m_member == Member::Id)
                StartCapture();
        }
        if (++m_depth > MaxJsonDepth)
            return false;
        return !m_capturing || write(m_writer);
    }

    template <class TWrite>
    bool Close(TWrite write)
    {
        --m_depth;
        if (!m_capturing)
            return true;
        if (!write(m_writer))
            return false;
        if (m_depth == 1) {
            m_id = m_writer.Text();
            m_capturing = false;
        }
        return true;
    }

    void StartCapture()
    {
        m_writer.Clear();
        m_capturing = true;
    }

    int m_depth = 0;
    Member m_member = Member::Other;
    int m_ids = 0; ///< "id" members of the top level
    bool m_hasMethod = false;
    bool m_methodIsString = false;
    bool m_capturing = false;
    std::optional<std::string> m_id;
    CCanonicalText m_writer;
};

bool IsNumberText(std::string_view json)
{
    return !json.empty() && (json[0] == '-' || (json[0] >= '0' && json[0] <= '9'));
}

} // namespace

std::string CLineBuffers::Take()
{
    if (m_spares.empty())
        return {};
    std::string line = std::move(m_spares.back());
    m_spares.pop_back();
    line.clear();
    return line;
}

void CLineBuffers::Give(std::string&& line)
{
    if (m_spares.size() < MaxSpares && line.capacity() > 0)
        m_spares.push_back(std::move(line));
}

LineReader::LineReader(size_t limit, size_t bufferBytes) : m_limit(limit), m_buffer(bufferBytes) {}

std::optional<LineEvent> LineReader::Take()
{
    while (m_readPos < m_fill) {
        const char* first = m_buffer.data() + m_readPos;
        const size_t available = m_fill - m_readPos;
        const void* lineFeed = std::memchr(first, '\n', available);
        const size_t taken = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - first) + 1 : available;
        if (!m_discarding && m_line.size() + taken > m_limit) {
            m_discarding = true;
            // Keep only the prefix; the long line's storage goes at once.
            m_prefix.assign(m_line.data(), std::min(m_line.size(), KEPT_PREFIX_BYTES));
            std::string().swap(m_line);
            if (m_prefix.size() < KEPT_PREFIX_BYTES)
                m_prefix.append(first, std::min(taken, KEPT_PREFIX_BYTES - m_prefix.size()));
        } else if (!m_discarding) {
            if (m_line.empty() && m_buffers != nullptr && lineFeed == nullptr)
                m_line = m_buffers->Take();
            // Grow by doubling, but never past the limit: a line at the limit holds no
            // more than the limit. (reserve() on a string would double past it, so a fresh
            // string of the exact size takes the text.)
            const size_t needed = m_line.size() + taken;
            if (needed > m_line.capacity()) {
                std::string grown;
                grown.reserve(std::min(std::max(needed, 2 * m_line.capacity()), m_limit));
                grown.append(m_line);
                m_line.swap(grown);
            }
            m_line.append(first, taken);
        }
        m_readPos += taken;
        if (lineFeed == nullptr)
            continue;
        if (m_discarding) {
            m_discarding = false;
            return LineEvent{LineEvent::Kind::TooLong, std::exchange(m_prefix, {}), 0};
        }
        return LineEvent{LineEvent::Kind::Line, std::exchange(m_line, {}), 0};
    }
    return m_ended ? Finish() : std::nullopt;
}

std::optional<LineEvent> LineReader::Finish()
{
    if (m_discarding) {
        m_discarding = false;
        return LineEvent{LineEvent::Kind::TooLong, std::exchange(m_prefix, {}), 0};
    }
    // A last line without its line feed is a line as if it had one: one that its line feed
    // would take past the limit is too long (the relay adds that line feed when it passes the
    // line on, and the editor's reader must judge it alike).
    if (!m_line.empty() && m_line.back() != '\n' && m_line.size() >= m_limit) {
        m_line.resize(std::min(m_line.size(), KEPT_PREFIX_BYTES));
        return LineEvent{LineEvent::Kind::TooLong, std::exchange(m_line, {}), 0};
    }
    if (!m_line.empty())
        return LineEvent{LineEvent::Kind::Line, std::exchange(m_line, {}), 0};
    return LineEvent{};
}

std::span<char> LineReader::Space()
{
    return {m_buffer.data(), m_buffer.size()};
}

void LineReader::Filled(size_t count)
{
    m_readPos = 0;
    m_fill = count;
    if (count == 0)
        m_ended = true;
}

LineEvent LineReader::NextLineBlocking(int fd)
{
    for (;;) {
        if (std::optional<LineEvent> event = Take())
            return std::move(*event);
        const std::span<char> space = Space();
        const ssize_t got = ::read(fd, space.data(), space.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LineEvent{LineEvent::Kind::Error, {}, errno};
        Filled(static_cast<size_t>(got));
    }
}

uint64_t reader_bytes_parsed()
{
    return t_nReaderBytes;
}

LineInfo classify_line_by_reader(std::string_view line)
{
    line = WithoutByteOrderMark(line);
    CClassifier handler;
    const std::optional<size_t> end = ParseInPlace(line, handler);
    if (!end || SkipSpace(line, *end) != line.size())
        return {};
    return handler.Result();
}

namespace {

// Accepts every event: only whether the reader parses a piece counts.
struct CAcceptAll {
    bool Null() { return true; }
    bool Bool(bool) { return true; }
    bool Int(int) { return true; }
    bool Uint(unsigned) { return true; }
    bool Int64(int64_t) { return true; }
    bool Uint64(uint64_t) { return true; }
    bool Double(double) { return true; }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }
    bool String(const char*, rapidjson::SizeType, bool) { return true; }
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool StartObject() { return true; }
    bool EndObject(rapidjson::SizeType) { return true; }
    bool StartArray() { return true; }
    bool EndArray(rapidjson::SizeType) { return true; }
    void Restart() {}
};

bool IsNumberUnit(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool IsHexUnit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The walk of classify_line: the same verdict as the reader's parse of the whole line
// (classify_line_by_reader), found without decoding or copying the line. Strings are
// checked in place (escapes, the reader's surrogate rules, strict UTF-8, no control
// character) sixteen bytes at a time between the bytes that need a look; numbers are
// checked in place against JSON's form, and those near the reader's limits, the "id"
// value and escaped member names of the top level go to the reader itself, so its limits
// hold unchanged.
class CLineScan {
public:
    explicit CLineScan(std::string_view line) : m_p(line.data()), m_end(line.data() + line.size()) {}

    LineInfo Run()
    {
        SkipWhite();
        if (m_p == m_end || *m_p != '{')
            return {};
        ++m_p;
        SkipWhite();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else if (!Members()) {
            // The server stops its parse at the first level too deep and refuses the line
            // under the id it read before, when it read exactly one.
            LineInfo refused;
            if (m_tooDeep && m_id) {
                LineInfo before = Verdict(std::move(m_id), m_ids, true, true);
                refused.refusedId = std::move(before.id);
            }
            return refused;
        }
        SkipWhite();
        if (m_p != m_end)
            return {};
        return Verdict(std::move(m_id), m_ids, m_hasMethod, m_methodIsString);
    }

private:
    enum class Member : unsigned char { Other, Id, Method };

    // The top-level members up to and past the closing brace.
    bool Members()
    {
        for (;;) {
            const std::optional<Member> member = MemberName();
            if (!member || !Colon())
                return false;
            const char* value = m_p;
            if (!SkipValue())
                return false;
            if (*member == Member::Id) {
                ++m_ids;
                // The reader's own canonical text, one level below the object.
                CValueWriter writer(MaxJsonDepth - 1);
                const std::string_view text(value, static_cast<size_t>(m_p - value));
                const std::optional<size_t> end = ParseInPlace(text, writer);
                if (!end || *end != text.size())
                    return false;
                m_id = writer.Text();
            } else if (*member == Member::Method) {
                m_hasMethod = true;
                m_methodIsString = *value == '"';
            }
            SkipWhite();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            SkipWhite();
        }
    }

    // A member name of the top level: which member it names, nothing when it is no string.
    std::optional<Member> MemberName()
    {
        const char* name = m_p;
        bool escaped = false;
        if (!String(&escaped))
            return std::nullopt;
        std::string_view text(name, static_cast<size_t>(m_p - name));
        std::string decoded;
        if (escaped) {
            CValueWriter writer(0);
            const std::optional<size_t> end = ParseInPlace(text, writer);
            if (!end || *end != text.size())
                return std::nullopt;
            decoded = writer.Text();
            text = decoded;
        }
        return text == R"("id")" ? Member::Id : text == R"("method")" ? Member::Method : Member::Other;
    }

    void SkipWhite()
    {
        while (m_p < m_end && IsJsonSpace(*m_p))
            ++m_p;
    }

    // One value of a top-level member with everything inside it; nesting counts from the
    // top-level object (level 1) up to MaxJsonDepth.
    bool SkipValue()
    {
        char open[MaxJsonDepth];
        int depth = 0;
        for (;;) {
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == '{' || c == '[') {
                if (depth + 2 > MaxJsonDepth) {
                    m_tooDeep = true;
                    return false;
                }
                open[depth++] = c;
                ++m_p;
                SkipWhite();
                const char close = c == '{' ? '}' : ']';
                if (m_p < m_end && *m_p == close) {
                    ++m_p;
                    --depth;
                } else {
                    if (c == '{' && !NameAndColon())
                        return false;
                    continue;
                }
            } else if (!Scalar()) {
                return false;
            }
            // After a value: its container goes on or closes, perhaps several at once.
            for (;;) {
                if (depth == 0)
                    return true;
                SkipWhite();
                if (m_p == m_end)
                    return false;
                const char kind = open[depth - 1];
                if (*m_p == ',') {
                    ++m_p;
                    SkipWhite();
                    if (kind == '{' && !NameAndColon())
                        return false;
                    break;
                }
                if (*m_p != (kind == '{' ? '}' : ']'))
                    return false;
                ++m_p;
                --depth;
            }
        }
    }

    bool NameAndColon()
    {
        bool escaped = false;
        return String(&escaped) && Colon();
    }

    // The colon after a member name, with the white space around it.
    bool Colon()
    {
        SkipWhite();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        SkipWhite();
        return true;
    }

    bool Scalar()
    {
        const char c = *m_p;
        if (c == '"') {
            bool escaped = false;
            return String(&escaped);
        }
        if (c == 't')
            return Word("true");
        if (c == 'f')
            return Word("false");
        if (c == 'n')
            return Word("null");
        if (c == '-' || (c >= '0' && c <= '9'))
            return Number();
        return false;
    }

    bool Word(std::string_view word)
    {
        if (static_cast<size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // The longest run of units a number may hold, which must be one number of JSON's form
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? from end to end. Only a run that could
    // meet one of the reader's limits (an integer part too large for a double while it is
    // read, a positive exponent past 308 less the fraction's digits) or lie beyond the double
    // range goes to the reader and is read as a double: 300 or more integer digits, a
    // positive exponent of 300 or more, or integer digits and exponent adding up to 300 or
    // more (below that the value is under 10^300).
    // The rule is WalkJsonNumber's, inlined into this walk over every number of a reply.
    bool Number()
    {
        const char* const first = m_p;
        const char* p = m_p;
        const NumberForm form = WalkJsonNumber(p, m_end);
        if (form == NumberForm::NotANumber)
            return false;
        m_p = p;
        if (form == NumberForm::Plain)
            return true;
        CAcceptAll accept;
        const std::string_view run(first, static_cast<size_t>(p - first));
        const std::optional<size_t> parsed = ParseInPlace(run, accept);
        return parsed && *parsed == run.size() && FiniteValue(run);
    }

    // A string from its opening quote past its closing one; `escaped` is set when it holds
    // an escape.
    bool String(bool* escaped)
    {
        if (m_p == m_end || *m_p != '"')
            return false;
        ++m_p;
        for (;;) {
            Step step = WalkBlocks<32>(escaped);
            if (step == Step::Short)
                step = WalkBlocks<16>(escaped);
            if (step == Step::Closed)
                return true;
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                *escaped = true;
                if (!Escape())
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (c >= 0x80) {
                // A run of sequences (non-ASCII text) is walked here, without a block's
                // load after each of them.
                do {
                    if (!Utf8Sequence())
                        return false;
                } while (m_p < m_end && static_cast<unsigned char>(*m_p) >= 0x80);
            } else {
                ++m_p;
            }
        }
    }

    // Where a walk of whole blocks stopped: past the closing quote, at a unit the one-unit
    // step must look at (a control character, a unit from 0x80, an escape other than the
    // two-unit ones, an escape at the line's end), or with fewer units left than a block.
    enum class Step : unsigned char { Closed, Look, Short };

    // The quotes, reverse solidi and units needing the one-unit step (below 0x20 or from
    // 0x80) of the `N` (16 or 32) units at `p`, one bit a unit.
    struct CBlockMasks {
        uint32_t quote;
        uint32_t backslash;
        uint32_t look;
    };
    template <int N>
    static CBlockMasks Masks(const char* p)
    {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        CBlockMasks masks {0, 0, 0};
        for (int k = 0; k < N / 16; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const int shift = 16 * k;
            masks.quote |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) << shift;
            masks.backslash |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash))) << shift;
            // Signed: units from 0x80 up are negative, so below 0x20 as well.
            masks.look |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, space))) << shift;
        }
        return masks;
    }

    static bool IsTwoUnitEscape(char e)
    {
        return e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't';
    }

    // Past the units of a string that need no one-unit look, `N` units at a time while `N`
    // are left: plain ASCII, and the two-unit escapes, each block's bits taken in order so
    // that a text full of escaped quotes (a Find page's text item) is not loaded again after
    // each of them. The sixteen-byte loads stay here rather than among the core's kernels:
    // the relay links only this library, SSE2 is part of every x86-64 processor, a block is
    // loaded only while it lies inside the line, and the reader's verdict is the reference
    // the walk is tested against, byte by byte up to a line ending before an unreadable page.
    template <int N>
    Step WalkBlocks(bool* escaped)
    {
        static_assert(N == 16 || N == 32);
        while (m_end - m_p >= N) {
            const CBlockMasks masks = Masks<N>(m_p);
            uint32_t special = masks.quote | masks.backslash | masks.look;
            // The first unit of the block not yet walked; past N when an escape's second
            // unit is the next block's first.
            unsigned from = 0;
            for (;;) {
                special = from < unsigned(N) ? special & (~uint32_t(0) << from) : 0;
                if (special == 0) {
                    m_p += std::max(from, unsigned(N));
                    break;
                }
                const unsigned at = static_cast<unsigned>(__builtin_ctz(special));
                const uint32_t bit = uint32_t(1) << at;
                if (masks.quote & bit) {
                    m_p += at + 1;
                    return Step::Closed;
                }
                if ((masks.look & bit) || m_end - (m_p + at) < 2 || !IsTwoUnitEscape(m_p[at + 1])) {
                    m_p += at;
                    return Step::Look;
                }
                *escaped = true;
                from = at + 2;
            }
        }
        return Step::Short;
    }

    // One escape, with the reader's rule for surrogates: a high one must be followed by an
    // escaped low one, and a low one alone is refused (the classifier refuses its bytes).
    bool Escape()
    {
        if (m_end - m_p < 2)
            return false;
        const char e = m_p[1];
        if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            m_p += 2;
            return true;
        }
        if (e != 'u')
            return false;
        unsigned unit = 0;
        if (!Hex4(m_p + 2, &unit))
            return false;
        m_p += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        unsigned low = 0;
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u' || !Hex4(m_p + 2, &low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        m_p += 6;
        return true;
    }

    bool Hex4(const char* at, unsigned* unit) const
    {
        if (m_end - at < 4)
            return false;
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = at[k];
            if (!IsHexUnit(c))
                return false;
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        *unit = value;
        return true;
    }

    // One UTF-8 sequence of two to four bytes, strictly: no overlong form, no surrogate,
    // nothing above U+10FFFF.
    bool Utf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(m_p[0]);
        int tails = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            tails = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            tails = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            tails = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (m_end - m_p <= tails)
            return false;
        const auto second = static_cast<unsigned char>(m_p[1]);
        if (second < low || second > high)
            return false;
        for (int k = 2; k <= tails; ++k) {
            const auto tail = static_cast<unsigned char>(m_p[k]);
            if (tail < 0x80 || tail > 0xBF)
                return false;
        }
        m_p += tails + 1;
        return true;
    }

    const char* m_p;
    const char* m_end;
    std::optional<std::string> m_id;
    int m_ids = 0; ///< "id" members of the top level
    bool m_hasMethod = false;
    bool m_methodIsString = false;
    bool m_tooDeep = false; ///< the walk stopped at a level beyond MaxJsonDepth
};

} // namespace

LineInfo classify_line(std::string_view line)
{
    return CLineScan(WithoutByteOrderMark(line)).Run();
}

std::optional<std::string> id_key(std::string_view json)
{
    CValueWriter writer(MaxJsonDepth);
    const std::optional<size_t> end = ParseValueAt(json, 0, writer);
    if (!end || SkipSpace(json, *end) != json.size())
        return std::nullopt;
    return writer.Text();
}

std::string error_reply(std::string_view id, std::string_view message)
{
    CCanonicalText text;
    text.String(message.data(), message.size());
    std::string line = R"({"error":{"code":-32000,"message":)";
    line += text.Text();
    line += R"(},"id":)";
    line += id;
    line += R"(,"jsonrpc":"2.0"})";
    line += '\n';
    return line;
}

namespace {

// Reads the members of the object at the start of `text` one by one, handing each to
// `member` (its canonical key, where its value starts and ends, and the value's canonical
// text), until the text ends, something unexpected comes, or `member` gives false.
template <class TMember>
void WalkMembers(std::string_view text, TMember&& member)
{
    size_t at = SkipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return;
    ++at;
    for (;;) {
        at = SkipSpace(text, at);
        if (at >= text.size() || text[at] != '"')
            return;
        CValueWriter name(0);
        const std::optional<size_t> afterName = ParseValueAt(text, at, name);
        if (!afterName)
            return;
        at = SkipSpace(text, *afterName);
        if (at >= text.size() || text[at] != ':')
            return;
        at = SkipSpace(text, at + 1);
        // Member values sit one level below the object.
        CValueWriter value(MaxJsonDepth - 1);
        const std::optional<size_t> afterValue = ParseValueAt(text, at, value);
        if (!afterValue || !member(name.Text(), at, *afterValue, value.Text()))
            return;
        at = SkipSpace(text, *afterValue);
        if (at >= text.size() || text[at] != ',')
            return;
        ++at;
    }
}

} // namespace

std::optional<std::string> scan_prefix_for_request(std::string_view prefix)
{
    prefix = WithoutByteOrderMark(prefix);
    std::optional<std::string> id;
    bool methodIsString = false;
    WalkMembers(prefix, [&](const std::string& key, size_t, size_t end, const std::string& text) {
        if (key == R"("id")") {
            if (end == prefix.size() && IsNumberText(text))
                return false;
            id = text;
        } else if (key == R"("method")") {
            methodIsString = text.front() == '"';
        }
        return true;
    });
    return methodIsString ? id : std::nullopt;
}

std::optional<std::string> id_as_sent(std::string_view line)
{
    line = WithoutByteOrderMark(line);
    std::optional<std::string> id;
    WalkMembers(line, [&](const std::string& key, size_t start, size_t end, const std::string&) {
        if (key == R"("id")")
            id = std::string(line.substr(start, end - start));
        return true;
    });
    return id;
}

} // namespace mcp_socket
