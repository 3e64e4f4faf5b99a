#include "core/settings/edit_config.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/regex/detail/onig.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/files.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ov {

ReadEditorConfigProc g_pfnReadEditorConfig = nullptr;

} // namespace ov

namespace {

constexpr char16_t ConfigName[] = u".editorconfig";
constexpr uint32_t CodePageUtf8 = 65001;
constexpr size_t MaxCharsetName = 80;

// One `.editorconfig` file found by the walk, kept until the apply pass has run.
struct CConfigFile {
    std::u16string path;    // as it goes into m_aFiles
    std::u16string folder;  // the folder holding it, without the trailing slash
    std::u16string text;    // decoded
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string Lower(std::u16string_view s)
{
    std::u16string out(s);
    if (!out.empty())
        MakeLowerFast(out.data(), out.data(), long(out.size()));
    return out;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Optional sign, then decimal digits, saturating at INT32_MAX; reading stops at the first
// other character and a text without a digit reads as 0.
int32_t ReadNumber(std::u16string_view s)
{
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == u'-';
    if (!s.empty() && (s[0] == u'+' || s[0] == u'-'))
        ++i;
    int64_t value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - u'0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

// Splits "key = value": the key without trailing blanks, the value without leading ones.
bool SplitKeyValue(std::u16string_view line, std::u16string_view& key, std::u16string_view& value)
{
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos)
        return false;
    key = line.substr(0, equals);
    while (!key.empty() && IsBlank(key.back()))
        key.remove_suffix(1);
    value = line.substr(equals + 1);
    while (!value.empty() && IsBlank(value.front()))
        value.remove_prefix(1);
    return true;
}

bool IsRootLine(std::u16string_view lowered)
{
    std::u16string_view key, value;
    return SplitKeyValue(lowered, key, value) && key == u"root" && value == u"true";
}

bool IsSectionHeader(std::u16string_view line)
{
    return line.size() >= 3 && line.front() == u'[' && line.back() == u']';
}

// The folder enters the glob of a section that holds a "/": escape what the glob syntax would
// read, so a folder named "[old]" or "a{1,2}" stands for itself.
std::u16string EscapeGlob(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + 8);
    for (char16_t c : text) {
        if (std::u16string_view(u"\\*?[]{},").find(c) != std::u16string_view::npos)
            out += u'\\';
        out += c;
    }
    return out;
}

// The longest expression a glob may translate to, in UTF-16 units; a longer one does not
// compile. Translating stops there, so a huge section line costs bounded work.
constexpr size_t MaxGlobExpression = 65536;

// A bound of a number range, read exactly however long: its sign and its digits without
// leading zeros ("0" for zero, which is never negative).
struct CBound {
    bool negative = false;
    std::string digits;
};

// Compares magnitudes given as digits without leading zeros.
int CompareDigits(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool IsBelow(const CBound& a, const CBound& b)
{
    if (a.negative != b.negative)
        return a.negative;
    const int magnitude = CompareDigits(a.digits, b.digits);
    return a.negative ? magnitude > 0 : magnitude < 0;
}

// The form of a number range between "{" and "}" (braces excluded): optional sign, digits,
// "..", optional sign, digits.
bool ReadRange(std::u16string_view s, CBound& lo, CBound& hi)
{
    auto number = [&](size_t& i, CBound& bound) {
        const bool minus = i < s.size() && s[i] == u'-';
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        const size_t first = i;
        bound.digits.clear();
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            if (!bound.digits.empty() || s[i] != u'0')
                bound.digits += char(s[i]);
        }
        if (bound.digits.empty())
            bound.digits = "0";
        bound.negative = minus && bound.digits != "0";
        return i > first;
    };
    size_t i = 0;
    if (!number(i, lo) || s.substr(i, 2) != u"..")
        return false;
    i += 2;
    return number(i, hi) && i == s.size();
}

// Alternatives of digit texts written into one expression, which stops growing once it has
// passed MaxGlobExpression (the glob then does not compile): work and size stay bounded
// however long the bounds are.
class CDigitAlternatives {
public:
    bool Full() const { return m_out.size() > MaxGlobExpression; }
    const std::string& Text() const { return m_out; }

    /// prefix, then one digit from first to last, then rest digits of any value.
    void Add(std::string_view prefix, char first, char last, size_t rest)
    {
        if (!Begin())
            return;
        m_out.append(prefix);
        if (first == last)
            m_out += first;
        else
            m_out.append(1, '[').append(1, first).append(1, '-').append(1, last).append(1, ']');
        if (rest > 0)
            m_out.append("[0-9]{").append(std::to_string(rest)).append("}");
    }

    /// Every number of fewest to most digits.
    void AddLengths(size_t fewest, size_t most)
    {
        if (Begin())
            m_out.append("[1-9][0-9]{").append(std::to_string(fewest - 1)).append(",").append(std::to_string(most - 1)).append("}");
    }

    /// Exactly the digits of text.
    void Add(std::string_view text)
    {
        if (Begin())
            m_out.append(text);
    }

    /// The numbers from prefix and bound to prefix and as many nines (up), or from prefix
    /// and as many zeros to prefix and bound (down).
    void ToEdge(std::string prefix, std::string_view bound, bool up)
    {
        const char edge = up ? '9' : '0';
        for (size_t j = 0; j < bound.size() && !Full(); ++j) {
            const char d = bound[j];
            if (d == edge) {
                prefix += edge;
                continue;
            }
            // Behind d the bound's digits reach the far edge (all zeros up, all nines
            // down): d's own numbers join this alternative, else they come in the rounds
            // behind.
            const bool whole = bound.find_first_not_of(up ? '0' : '9', j + 1) == std::string_view::npos;
            const char near = whole ? d : char(up ? d + 1 : d - 1);
            Add(prefix, up ? near : '0', up ? '9' : near, bound.size() - j - 1);
            if (whole)
                return;
            prefix += d;
        }
        Add(prefix);
    }

    /// The numbers of one length from low to high (low <= high).
    void SameLength(std::string_view low, std::string_view high)
    {
        size_t k = 0;
        while (k < low.size() && low[k] == high[k])
            ++k;
        const std::string prefix(low.substr(0, k));
        if (k == low.size())
            return Add(prefix);
        const size_t rest = low.size() - k - 1;
        const bool fromZeros = low.find_first_not_of('0', k + 1) == std::string_view::npos;
        const bool toNines = high.find_first_not_of('9', k + 1) == std::string_view::npos;
        char first = low[k];
        char last = high[k];
        if (!fromZeros)
            ToEdge(prefix + first++, low.substr(k + 1), true);
        if (!toNines)
            --last;
        if (first <= last)
            Add(prefix, first, last, rest);
        if (!toNines)
            ToEdge(prefix + high[k], high.substr(k + 1), false);
    }

private:
    bool Begin()
    {
        if (Full())
            return false;
        if (m_bAny)
            m_out += '|';
        m_bAny = true;
        return true;
    }

    std::string m_out;
    bool m_bAny = false;
};

// An expression matching, after any run of leading zeros, the digits of every number from
// low to high (digits without leading zeros, low <= high); nothing when it grew too long.
std::optional<std::string> DigitsFromTo(const std::string& low, const std::string& high)
{
    CDigitAlternatives alternatives;
    if (low.size() == high.size()) {
        alternatives.SameLength(low, high);
    } else {
        alternatives.SameLength(low, std::string(low.size(), '9'));
        if (high.size() - low.size() >= 2)
            alternatives.AddLengths(low.size() + 1, high.size() - 1);
        alternatives.SameLength("1" + std::string(high.size() - 1, '0'), high);
    }
    if (alternatives.Full())
        return std::nullopt;
    return "0*(?:" + alternatives.Text() + ")";
}

// An expression matching exactly the texts that read as a number from lo to hi: an optional
// sign, digits with any leading zeros ("+7", "007", "-0"). The whole digit run counts,
// wherever the rest of the glob lets it start and end, so a subject matches when any way of
// reading it puts each number in its range. Nothing when the expression grows too long.
std::optional<std::u16string> RangeExpression(const CBound& lo, const CBound& hi)
{
    if (IsBelow(hi, lo))
        return u"(?!)";
    std::string out = "(?:";
    bool any = false;
    const auto add = [&](std::string_view sign, const std::string& low, const std::string& high) {
        std::optional<std::string> digits = DigitsFromTo(low, high);
        if (!digits)
            return false;
        out.append(any ? "|" : "").append(sign).append(*digits);
        any = true;
        return true;
    };
    if (!hi.negative && !add("\\+?", lo.negative ? "0" : lo.digits, hi.digits))
        return std::nullopt;
    if (lo.negative && !add("-", hi.negative ? hi.digits : "1", lo.digits))
        return std::nullopt;
    if ((lo.negative || lo.digits == "0") && !hi.negative)
        out.append("|-0+");
    out += ")";
    return std::u16string(out.begin(), out.end());
}

// Unpaired: somewhere more "}" than "{" have been seen, or the totals differ.
bool BracesUnpaired(std::u16string_view glob)
{
    long depth = 0;
    for (size_t i = 0; i < glob.size(); ++i) {
        if (glob[i] == u'\\')
            ++i;
        else if (glob[i] == u'{')
            ++depth;
        else if (glob[i] == u'}' && --depth < 0)
            return true;
    }
    return depth != 0;
}

// The index of the first of `stops` at or behind `from`, skipping the character behind each
// backslash; glob.size() when none comes.
size_t FindUnescaped(std::u16string_view glob, size_t from, std::u16string_view stops)
{
    for (size_t i = from; i < glob.size(); ++i) {
        if (glob[i] == u'\\')
            ++i;
        else if (stops.find(glob[i]) != std::u16string_view::npos)
            return i;
    }
    return glob.size();
}

// No glob translates to fewer than half its units (an escape pair gives one), so a glob
// longer than this is refused before it is read at all.
constexpr size_t MaxGlob = 2 * MaxGlobExpression;

class CGlobTranslator {
public:
    explicit CGlobTranslator(std::u16string_view glob)
        : m_glob(glob), m_bUnpaired(glob.size() <= MaxGlob && BracesUnpaired(glob))
    {
    }

    /// The expression, or nothing when the glob does not compile: a glob longer than
    /// MaxGlob or an expression (a number range's among them) past MaxGlobExpression.
    std::optional<std::u16string> Translate()
    {
        if (m_glob.size() > MaxGlob)
            return std::nullopt;
        while (m_i < m_glob.size() && !m_bRefused) {
            Step();
            if (m_out.size() > MaxGlobExpression)
                m_bRefused = true;
        }
        if (m_bRefused)
            return std::nullopt;
        return std::move(m_out);
    }

private:
    bool At(size_t i, char16_t c) const { return i < m_glob.size() && m_glob[i] == c; }

    void Step()
    {
        const char16_t c = m_glob[m_i];
        if (m_bInSet && c != u'\\' && c != u']' && c != u'-')
            return PutSetMember(c);
        switch (c) {
        case u'\\': return Escape();
        case u'*':
            if (At(m_i + 1, u'*')) {
                m_out += u".*";
                m_i += 2;
                return;
            }
            return Put(u"[^\\/]*");
        case u'?': return Put(u"[^/]");
        case u'/':
            if (m_glob.substr(m_i + 1, 3) == u"**/") {
                m_out += u"(?:\\/|\\/.*\\/)";
                m_i += 4;
                return;
            }
            return Put(u"\\/");
        case u'$': case u'(': case u')': case u'+': case u'.': case u'^': case u'|':
            m_out += u'\\';
            return Put(std::u16string_view(&c, 1));
        case u'-': return Put(m_bInSet ? u"-" : u"\\-");
        case u'[': return OpenBracket();
        case u']':
            m_bInSet = false;
            return Put(u"]");
        case u'{': return OpenBrace();
        case u'}':
            if (!m_bUnpaired && !m_bPendingBrace) {
                --m_nLevel;
                return Put(u")");
            }
            m_bPendingBrace = false;
            return Put(u"\\}");
        case u',': return Put(m_nLevel > 0 ? u"|" : u"\\,");
        default: return Put(std::u16string_view(&c, 1));
        }
    }

    void Put(std::u16string_view text)
    {
        m_out += text;
        ++m_i;
    }

    // One character of text that stands for itself, escaped when the expression syntax reads it.
    void PutLiteral(char16_t c)
    {
        if (std::u16string_view(u"\\^$.|?*+()[]{}/-").find(c) != std::u16string_view::npos)
            m_out += u'\\';
        m_out += c;
    }

    // Inside a set every character but "\\", "]" and "-" stands for itself: "[*?{,}]" holds
    // those five characters, and "&&" is no intersection of sets.
    void PutSetMember(char16_t c)
    {
        if (c < 0x80 && !IsDigit(c) && !((c | 0x20) >= u'a' && (c | 0x20) <= u'z'))
            m_out += u'\\';
        Put(std::u16string_view(&c, 1));
    }

    // An escaped punctuation character stays escaped; an escaped letter or digit stands for
    // itself, as the glob means it, rather than for a class ("\d") or a back reference ("\1").
    void Escape()
    {
        if (m_i + 1 >= m_glob.size())
            return Put(u"\\\\");
        const char16_t next = m_glob[m_i + 1];
        const bool plain = next >= 0x80 || (next >= u'0' && next <= u'9') || (next >= u'a' && next <= u'z') ||
                           (next >= u'A' && next <= u'Z');
        if (!plain)
            m_out += u'\\';
        m_out += next;
        m_i += 2;
    }

    void OpenBracket()
    {
        if (m_bInSet)
            return Put(u"\\[");
        const size_t stop = NextBracketStop();
        if (stop < m_glob.size() && m_glob[stop] == u'/') {
            // A "/" before the closing bracket: the bracket is literal text, up to and with
            // the next "]" that no backslash escapes (or to the end), each character standing
            // for itself. That end lies behind the stop, so the text is read once.
            const size_t close = std::min(FindUnescaped(m_glob, stop, u"]"), m_glob.size() - 1);
            for (; m_i <= close; ++m_i)
                PutLiteral(m_glob[m_i]);
            return;
        }
        m_bInSet = true;
        if (At(m_i + 1, u'!')) {
            m_out += u"[^";
            m_i += 2;
            return;
        }
        Put(u"[");
    }

    void OpenBrace()
    {
        if (m_bUnpaired)
            return Put(u"\\{");
        const size_t stop = NextBraceStop();
        if (stop == m_glob.size() || m_glob[stop] == u',') {
            ++m_nLevel;
            return Put(u"(?:");
        }
        CBound lo, hi;
        if (ReadRange(m_glob.substr(m_i + 1, stop - m_i - 1), lo, hi)) {
            if (const std::optional<std::u16string> expression = RangeExpression(lo, hi))
                m_out += *expression;
            else
                m_bRefused = true;
            m_i = stop + 1;
            return;
        }
        m_bPendingBrace = true;
        Put(u"\\{");
    }

    // The first "," or "}" behind the "{" at m_i. The search starts where the last one
    // ended when that stop still lies ahead, so a glob of many "{" is read once, not once
    // per brace (both searches step over escapes alike from characters the translation
    // reaches, so they agree).
    size_t NextBraceStop()
    {
        if (m_nBraceStop == std::u16string_view::npos || m_nBraceStop <= m_i)
            m_nBraceStop = FindUnescaped(m_glob, m_i + 1, u",}");
        return m_nBraceStop;
    }

    // The first "]" or "/" behind the "[" at m_i. Both bracket roads walk past the stop they
    // found, so no text is scanned twice; the search restarts only once the translation has
    // passed the last stop, as in NextBraceStop, so that holds should a road ever end short.
    size_t NextBracketStop()
    {
        if (m_nBracketStop == std::u16string_view::npos || m_nBracketStop <= m_i)
            m_nBracketStop = FindUnescaped(m_glob, m_i + 1, u"]/");
        return m_nBracketStop;
    }

    std::u16string_view m_glob;
    std::u16string m_out;
    size_t m_i = 0;
    size_t m_nBraceStop = std::u16string_view::npos;
    size_t m_nBracketStop = std::u16string_view::npos;
    long m_nLevel = 0;
    bool m_bUnpaired;
    bool m_bRefused = false;
    bool m_bInSet = false;
    bool m_bPendingBrace = false;
};

// What the matchers below return when a match ran into the retry limit; `MatchGlob` reports
// it as -1.
constexpr int32_t RunawayMatch = -2;

// Anchored match of the whole subject under the retry limit: 1, 0, RunawayMatch, or -1 when
// the library failed otherwise.
int32_t MatchWhole(CRegex& regex, const char16_t* first, const char16_t* last)
{
    using namespace ov::regex_detail;
    CRegexMatcher& m = regex.m_u16;
    m.m_pStart = first;
    m.m_pEnd = last;
    OnigMatchParam* param = onig_new_match_param();
    if (!param)
        return -1;
    onig_set_retry_limit_in_match_of_match_param(param, CEditConfig::MatchRetryLimit);
    // The engine reads the name as every other search does (a lone high surrogate as one
    // character of its own).
    const char16_t* read = ov::EngineSubject(m, first, last);
    if (!read) {
        onig_free_match_param(param);
        ov::ReleaseLongSubjectCopy();
        return -1;
    }
    const auto* start = reinterpret_cast<const OnigUChar*>(read);
    const auto* end = reinterpret_cast<const OnigUChar*>(read + (last - first));
    const int matched = onig_match_with_param(RegexOf(m), start, end, start, RegionOf(m), ONIG_OPTION_NONE, param);
    onig_free_match_param(param);
    ov::ReleaseLongSubjectCopy();
    if (matched == ONIG_MISMATCH)
        return 0;
    if (matched == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER)
        return RunawayMatch;
    if (matched < 0)
        return -1;
    return matched == end - start ? 1 : 0;
}

// A section glob translated and compiled once; `regex` null when it does not compile.
struct CCompiledGlob {
    CRegex* regex = nullptr;
};

CCompiledGlob CompileGlob(const char16_t* pattern)
{
    CCompiledGlob glob;
    std::optional<std::u16string> expression = CGlobTranslator(pattern).Translate();
    if (!expression)
        return glob;
    // The end anchor makes the match take the alternative that covers the whole subject
    // ("*.{c,cpp}" against "a.cpp") rather than the first one that matches a prefix.
    *expression += u"\\z";
    glob.regex = NewRegexHost(ovFindReplaceCase, expression->c_str(), nullptr, false);
    return glob;
}

int32_t MatchCompiled(const CCompiledGlob& glob, const char16_t* first, const char16_t* last)
{
    return glob.regex ? MatchWhole(*glob.regex, first, last) : -1;
}

// The section globs of recent reads, compiled, per thread (a compiled expression serves one
// match at a time). Documents of one project meet the same folders and sections again, and
// compiling is most of the cost of a read. Emptied when it reaches its size.
class CGlobCache {
public:
    static constexpr size_t MaxEntries = 512;

    ~CGlobCache() { Clear(); }

    const CCompiledGlob& Get(const std::u16string& pattern)
    {
        if (const auto it = m_globs.find(pattern); it != m_globs.end())
            return it->second;
        if (m_globs.size() >= MaxEntries)
            Clear();
        return m_globs.emplace(pattern, CompileGlob(pattern.c_str())).first->second;
    }

private:
    void Clear()
    {
        for (auto& [pattern, glob] : m_globs)
            DeleteRegexHost(glob.regex);
        m_globs.clear();
    }

    std::unordered_map<std::u16string, CCompiledGlob> m_globs;
};

std::atomic<bool> g_bCacheGlobs{true};

// The runaway matches of the Read in progress on this thread (null outside Read).
thread_local int* t_pRunaways = nullptr;

class CRunawayCount {
public:
    CRunawayCount() { t_pRunaways = &m_nCount; }
    ~CRunawayCount() { t_pRunaways = nullptr; }
    CRunawayCount(const CRunawayCount&) = delete;
    CRunawayCount& operator=(const CRunawayCount&) = delete;

private:
    int m_nCount = 0;
};

// One section of the apply pass. Once `runaways` matches ran into the retry limit, further
// sections count as not matching without a match: a hostile file of many such sections
// then costs a few limits, not one per section.
int32_t MatchSection(const std::u16string& pattern, const char16_t* first, const char16_t* last, int& runaways)
{
    if (runaways >= CEditConfig::MaxRunawayMatches)
        return -1;
    int32_t result;
    if (g_bCacheGlobs.load(std::memory_order_relaxed)) {
        thread_local CGlobCache cache;
        result = MatchCompiled(cache.Get(pattern), first, last);
    } else {
        const CCompiledGlob glob = CompileGlob(pattern.c_str());
        result = MatchCompiled(glob, first, last);
        DeleteRegexHost(glob.regex);
    }
    if (result != RunawayMatch)
        return result;
    ++runaways;
    return -1;
}

std::u16string DecodeUtf8(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    const int length = int(std::min<size_t>(bytes.size(), INT_MAX));
    if (length == 0)
        return {};
    // UTF-8 never takes fewer bytes than UTF-16 units.
    std::u16string text(size_t(length), u'\0');
    const int units = ov::MultiByteToUtf16(CodePageUtf8, 0, bytes.data(), length, text.data(), length);
    text.resize(units > 0 ? size_t(units) : 0);
    return text;
}

// The bytes of one candidate file, when it is available and smaller than `limit`.
bool LoadConfigBytes(const std::u16string& path, uint64_t limit, std::string& bytes)
{
    if (ov::g_pfnReadEditorConfig)
        return ov::g_pfnReadEditorConfig(path.c_str(), bytes) && bytes.size() < limit;
    if (!ov::IsFileExist(path.c_str()))
        return false;
    ov::FileHandle file = ov::InvalidFileHandle();
    if (ov::Failed(ov::OpenFileReadSequential(path.c_str(), file)))
        return false;
    uint64_t size = 0;
    bool ok = ov::GetFileSize(file, size) && size < limit;
    if (ok) {
        bytes.resize(size_t(size));
        ok = ov::ReadFileAll(file, bytes.data(), size);
    }
    ov::CloseFile(file);
    return ok;
}

} // namespace

void CEditConfig::ClearSettings()
{
    m_aFiles.clear();
    m_nEcIndentStyle = 0;
    m_nEcIndentSize = 0;
    m_nEcTabWidth = 0;
    m_nCodePage = 0;
    m_nEcTrimTrailing = 0;
    m_nEcFinalNewline = 0;
    m_nEcMaxLineLength = 0;
    m_bSignature = false;
    m_byEcEndOfLine = 0;
}

void CEditConfig::Read(const char16_t* path, bool globIgnoreCase)
{
    ClearSettings();
    if (!path || !*path)
        return;
    const std::u16string_view whole(path);
    const std::u16string matched = globIgnoreCase ? Lower(whole) : std::u16string(whole);
    const size_t lastSlash = matched.rfind(u'/');
    const size_t nameOffset = lastSlash == std::u16string::npos ? 0 : lastSlash + 1;

    const CRunawayCount runaways;
    // Walk up, nearest folder first, until a file says "root = true".
    std::vector<CConfigFile> found;
    uint64_t keptBytes = 0;
    for (size_t end = whole.size(); end > 0;) {
        const size_t slash = whole.rfind(u'/', end - 1);
        if (slash == std::u16string_view::npos)
            break;
        end = slash;
        CConfigFile file;
        file.path.assign(whole.substr(0, slash + 1)).append(ConfigName);
        std::string bytes;
        if (!LoadConfigBytes(file.path, std::min(MaxFileBytes, MaxWalkBytes - keptBytes), bytes))
            continue;
        keptBytes += bytes.size();
        file.text = DecodeUtf8(bytes);
        std::string().swap(bytes);
        file.folder.assign(whole.substr(0, slash));
        if (globIgnoreCase) {
            file.text = Lower(file.text);
            file.folder = Lower(file.folder);
        }
        const bool root = ParseText(file.text, file.folder, matched, nameOffset, false, nullptr);
        found.push_back(std::move(file));
        if (root)
            break;
    }

    // Outermost first, so inner files and later sections override.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        bool applied = false;
        ParseText(it->text, it->folder, matched, nameOffset, true, &applied);
        if (applied)
            m_aFiles.push_back(std::move(it->path));
    }
    std::reverse(m_aFiles.begin(), m_aFiles.end());
}

bool CEditConfig::ParseText(std::u16string_view text, std::u16string_view folder, std::u16string_view path,
                            size_t nameOffset, bool apply, bool* applied)
{
    bool root = false;
    bool preamble = true;
    bool active = false;
    int ownRunaways = 0;
    int& runaways = t_pRunaways ? *t_pRunaways : ownRunaways;
    for (size_t pos = 0; pos <= text.size();) {
        const size_t eol = std::min(text.find_first_of(u"\r\n", pos), text.size());
        const std::u16string_view line = TrimBlanks(text.substr(pos, eol - pos));
        pos = eol + (text.substr(eol, 2) == u"\r\n" ? 2 : 1);
        if (line.empty() || line[0] == u'#' || line[0] == u';')
            continue;
        if (IsSectionHeader(line)) {
            if (!apply)
                return root;
            preamble = false;
            const std::u16string_view pattern = line.substr(1, line.size() - 2);
            if (pattern.find(u'/') == std::u16string_view::npos) {
                active = MatchSection(std::u16string(pattern), path.data() + nameOffset,
                                      path.data() + path.size(), runaways) == 1;
            } else {
                std::u16string full = EscapeGlob(folder);
                if (pattern[0] != u'/')
                    full += u'/';
                full += pattern;
                active = MatchSection(full, path.data(), path.data() + path.size(), runaways) == 1;
            }
            continue;
        }
        if (preamble) {
            root = root || IsRootLine(Lower(line));
            continue;
        }
        if (apply && active && ReadConfigLine(Lower(line).c_str()) && applied)
            *applied = true;
    }
    return root;
}

namespace {

struct CWord {
    std::u16string_view word;
    int32_t value;
};

template <typename TField, size_t N>
bool StoreWord(std::u16string_view value, const CWord (&words)[N], TField& field)
{
    for (const CWord& w : words) {
        if (value == w.word) {
            field = TField(w.value);
            return true;
        }
    }
    return false;
}

// A word of `words`, or a number from `low` to `high`.
bool StoreWordOrNumber(std::u16string_view value, std::initializer_list<CWord> words, int32_t low, int32_t high,
                       int32_t& field)
{
    for (const CWord& w : words) {
        if (value == w.word) {
            field = w.value;
            return true;
        }
    }
    const int32_t number = ReadNumber(value);
    if (number < low || number > high)
        return false;
    field = number;
    return true;
}

} // namespace

bool CEditConfig::ReadConfigLine(const char16_t* line)
{
    std::u16string_view key, value;
    if (!line || !SplitKeyValue(line, key, value) || value.empty())
        return false;
    static constexpr CWord Styles[] = {{u"tab", 1}, {u"space", 2}, {u"unset", 0}};
    static constexpr CWord Ends[] = {{u"crlf", 1}, {u"cr", 2}, {u"lf", 3}, {u"unset", 0}};
    static constexpr CWord Flags[] = {{u"false", 1}, {u"true", 2}, {u"unset", 0}};
    if (key == u"indent_style")
        return StoreWord(value, Styles, m_nEcIndentStyle);
    if (key == u"indent_size")
        return StoreWordOrNumber(value, {{u"tab", 256}, {u"unset", 0}}, 1, 255, m_nEcIndentSize);
    if (key == u"tab_width")
        return StoreWordOrNumber(value, {{u"unset", 0}}, 1, 255, m_nEcTabWidth);
    if (key == u"end_of_line")
        return StoreWord(value, Ends, m_byEcEndOfLine);
    if (key == u"trim_trailing_whitespace")
        return StoreWord(value, Flags, m_nEcTrimTrailing);
    if (key == u"insert_final_newline")
        return StoreWord(value, Flags, m_nEcFinalNewline);
    if (key == u"max_line_length")
        return StoreWordOrNumber(value, {{u"off", -1}, {u"unset", 0}}, 1, INT32_MAX - 1, m_nEcMaxLineLength);
    if (key != u"charset")
        return false;

    struct CCharset {
        std::u16string_view name;
        uint32_t codePage;
        bool signature;
    };
    static constexpr CCharset Charsets[] = {
        {u"latin1", 1252, false},   {u"utf-8", 65001, false},   {u"utf-8-bom", 65001, true},
        {u"utf-16be", 65538, true}, {u"utf-16le", 65537, true}, {u"unset", 0, false},
    };
    for (const CCharset& c : Charsets) {
        if (value == c.name) {
            m_nCodePage = c.codePage;
            m_bSignature = c.signature;
            return true;
        }
    }
    if (value.size() >= MaxCharsetName)
        return false;
    const uint32_t codePage = CharsetToCodePageHost(std::u16string(value).c_str());
    if (codePage == 0)
        return false;
    m_nCodePage = codePage;
    return true;
}

int32_t CEditConfig::MatchGlob(const char16_t* pattern, const char16_t* first, const char16_t* last)
{
    if (!pattern || !first)
        return -1;
    if (!last)
        last = first + std::char_traits<char16_t>::length(first);
    const CCompiledGlob glob = CompileGlob(pattern);
    const int32_t result = MatchCompiled(glob, first, last);
    DeleteRegexHost(glob.regex);
    return result == RunawayMatch ? -1 : result;
}

void CEditConfig::CacheGlobs(bool on)
{
    g_bCacheGlobs.store(on, std::memory_order_relaxed);
}
