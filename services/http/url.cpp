/*
 * Parses, changes and writes URLs by the state machine of the URL standard, and reads and writes
 * form-encoded pairs. Url::Parse cleans the input, lets CParser fill the parts of a Url byte by
 * byte and then calls Serialize to build the stored text. The setters change single parts and must
 * end with Serialize too, or that text goes stale. SetPathname runs the same parser again from its
 * path state, and Join builds on SetPathname. Host parsing and percent-encoding come from the
 * detail helpers.
 */
#include "services/http/url.h"

#include "services/ffi/strings.h"
#include "services/http/detail/url_parts.h"

namespace api::http::url {

using detail::AppendEncoded;
using detail::EncodeSet;

namespace {

// Outside the range 0 to 255 that At returns for real bytes, so the byte 0xFF cannot be taken for
// the end.
constexpr int Eof = -1;

bool IsAlpha(int c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}

// Takes an int like the tests above; callers pass bytes through unsigned char first, so bytes
// above 0x7F do not turn negative.
char Lower(int c) noexcept
{
    return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Expects a lower-case scheme, which the parser ensures by folding while it collects the scheme.
bool IsSpecialScheme(std::string_view scheme) noexcept
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower((unsigned char)a[i]) != Lower((unsigned char)b[i]))
            return false;
    return true;
}

// The percent-encoded dot counts as a dot, so "%2E" cannot bring a dot segment past the path
// rules.
bool IsSingleDot(std::string_view s) noexcept
{
    return s == "." || EqualsNoCase(s, "%2e");
}

bool IsDoubleDot(std::string_view s) noexcept
{
    return s == ".." || EqualsNoCase(s, ".%2e") || EqualsNoCase(s, "%2e.") || EqualsNoCase(s, "%2e%2e");
}

// Accepts '|' as well as ':' after the letter; StepPath later rewrites the bar to a colon.
bool IsDriveLetter(std::string_view s) noexcept
{
    return s.size() == 2 && IsAlpha((unsigned char)s[0]) && (s[1] == ':' || s[1] == '|');
}

bool IsNormalizedDriveLetter(std::string_view s) noexcept
{
    return IsDriveLetter(s) && s[1] == ':';
}

// The two characters must be a whole segment: "C:/x" and "C:" match, "C:x" does not.
bool StartsWithDriveLetter(std::string_view s) noexcept
{
    if (s.size() < 2 || !IsDriveLetter(s.substr(0, 2)))
        return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Leading and trailing C0 controls and spaces go, and every tab and line break inside.
std::string Preprocess(std::string_view input)
{
    // The ends are trimmed first, then the inner tabs and line breaks are dropped, so "ht\ntp"
    // reads as "http". Inner spaces stay and are left to the parser.
    size_t first = 0, last = input.size();
    while (first < last && (unsigned char)input[first] <= 0x20)
        ++first;
    while (last > first && (unsigned char)input[last - 1] <= 0x20)
        --last;
    std::string out;
    out.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r')
            out += input[i];
    return out;
}

// The parser's positions in the grammar. Parse starts at SchemeStart and SetPathname at PathStart.
enum class State : uint8_t {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
    SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
    PathStart, Path, OpaquePath, Query, Fragment,
};

} // namespace

// The basic URL parser of the standard, over UTF-8 bytes: every byte above 0x7F belongs to a
// non-ASCII code point, which no rule treats apart from percent-encoding and host parsing.
class CParser {
public:
    // Writes straight into `url`, so a failed run leaves it half filled. The base may be null and
    // must outlive the parser, which keeps only the pointer. An override means a setter is
    // running, and the path states then treat '?' and '#' as path text.
    CParser(std::string input, const Url* base, Url& url, std::optional<State> override = std::nullopt)
        : m_in(std::move(input)), m_pBase(base), m_url(url), m_override(override)
    {
    }

    Result<void> Run(State start)
    {
        m_state = start;
        // A step may move the pointer back; the loop ends once a step leaves it at the end.
        for (m_p = 0;; ++m_p) {
            // The end of input is a step of its own, with c equal to Eof, so that every state can
            // finish what it has buffered.
            if (auto failed = Step(At(m_p)))
                return std::move(*failed);
            // A step that moves back from the end keeps the loop going, and the next state then
            // sees Eof itself.
            if (m_p >= ptrdiff_t(m_in.size()))
                break;
        }
        return {};
    }

private:
    int At(ptrdiff_t i) const
    {
        // The cast keeps bytes above 0x7F positive. A position before the start also gives Eof.
        return i >= 0 && size_t(i) < m_in.size() ? (unsigned char)m_in[size_t(i)] : Eof;
    }
    std::string_view FromPointer() const
    {
        // A negative pointer becomes a huge unsigned number and so gives an empty view.
        return size_t(m_p) <= m_in.size() ? std::string_view(m_in).substr(size_t(m_p)) : std::string_view();
    }
    bool Special() const { return IsSpecialScheme(m_url.m_scheme); }
    static std::optional<Error> Fail(std::string_view text) { return Error(std::string(text)); }

    void ShortenPath()
    {
        auto& path = m_url.m_path;
        if (m_url.m_scheme == "file" && path.size() == 1 && IsNormalizedDriveLetter(path[0]))
            return;
        if (!path.empty())
            path.pop_back();
    }

    void CopyAuthority(const Url& from)
    {
        m_url.m_username = from.m_username;
        m_url.m_password = from.m_password;
        m_url.m_hostKind = from.m_hostKind;
        m_url.m_host = from.m_host;
        m_url.m_port = from.m_port;
    }

    std::optional<Error> Step(int c);
    std::optional<Error> StepScheme(int c);
    std::optional<Error> StepNoScheme(int c);
    std::optional<Error> StepRelative(int c);
    std::optional<Error> StepAuthority(int c);
    std::optional<Error> StepHost(int c);
    std::optional<Error> StepPort(int c);
    std::optional<Error> StepFile(int c);
    std::optional<Error> StepFileHost(int c);
    std::optional<Error> StepPathStart(int c);
    std::optional<Error> StepPath(int c);
    std::optional<Error> StepQuery(int c);

    std::string m_in;
    const Url* m_pBase;
    Url& m_url;
    std::optional<State> m_override;
    State m_state = State::SchemeStart;
    // Signed, because stepping back from the first byte gives -1 until the loop adds one.
    ptrdiff_t m_p = 0;
    // Shared by the scheme, authority, host, port, path and query states. Each empties it before
    // moving on, except for the drive letter that StepFileHost hands to the path state.
    std::string m_buffer;
    bool m_bAtSeen = false;
    bool m_bInsideBrackets = false;
    // Kept across several '@', so only the first colon of the user information separates name and
    // password.
    bool m_bPasswordSeen = false;
};

std::optional<Error> CParser::Step(int c)
{
    switch (m_state) {
    case State::SchemeStart:
        if (IsAlpha(c)) {
            m_buffer += Lower(c);
            m_state = State::Scheme;
        } else {
            m_state = State::NoScheme;
            // Stepping back here makes the loop present the same byte to the next state. The same
            // pattern is used throughout.
            --m_p;
        }
        return std::nullopt;
    case State::Scheme:
        return StepScheme(c);
    case State::NoScheme:
        return StepNoScheme(c);
    case State::SpecialRelativeOrAuthority:
        if (c == '/' && At(m_p + 1) == '/') {
            m_state = State::SpecialAuthorityIgnoreSlashes;
            ++m_p;
        } else {
            m_state = State::Relative;
            --m_p;
        }
        return std::nullopt;
    case State::PathOrAuthority:
        if (c == '/') {
            m_state = State::Authority;
        } else {
            m_state = State::Path;
            --m_p;
        }
        return std::nullopt;
    case State::Relative:
        return StepRelative(c);
    case State::RelativeSlash:
        if (Special() && (c == '/' || c == '\\')) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
            m_state = State::Authority;
        } else {
            // One slash only: the reference has its own path but keeps the base's host, port and
            // credentials. This state is entered only from StepRelative, so the base is not null.
            CopyAuthority(*m_pBase);
            m_state = State::Path;
            --m_p;
        }
        return std::nullopt;
    case State::SpecialAuthoritySlashes:
        m_state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && At(m_p + 1) == '/')
            ++m_p;
        else
            --m_p;
        return std::nullopt;
    case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
            m_state = State::Authority;
            --m_p;
        }
        return std::nullopt;
    case State::Authority:
        return StepAuthority(c);
    case State::Host:
        return StepHost(c);
    case State::Port:
        return StepPort(c);
    case State::File:
        return StepFile(c);
    case State::FileSlash:
        if (c == '/' || c == '\\') {
            m_state = State::FileHost;
        } else {
            if (m_pBase && m_pBase->m_scheme == "file") {
                m_url.m_hostKind = m_pBase->m_hostKind;
                m_url.m_host = m_pBase->m_host;
                if (!StartsWithDriveLetter(FromPointer()) && !m_pBase->m_path.empty() &&
                    IsNormalizedDriveLetter(m_pBase->m_path[0]))
                    m_url.m_path.push_back(m_pBase->m_path[0]);
            }
            m_state = State::Path;
            --m_p;
        }
        return std::nullopt;
    case State::FileHost:
        return StepFileHost(c);
    case State::PathStart:
        return StepPathStart(c);
    case State::Path:
        return StepPath(c);
    case State::OpaquePath:
        if (c == '?') {
            m_url.m_query.emplace();
            m_state = State::Query;
        } else if (c == '#') {
            m_url.m_fragment.emplace();
            m_state = State::Fragment;
        } else if (c != Eof) {
            // Dots and slashes have no meaning in an opaque path; bytes are only encoded and
            // appended.
            AppendEncoded(m_url.m_opaquePath, std::string_view(&m_in[size_t(m_p)], 1), EncodeSet::C0);
        }
        return std::nullopt;
    case State::Query:
        return StepQuery(c);
    case State::Fragment:
        if (c != Eof)
            AppendEncoded(*m_url.m_fragment, std::string_view(&m_in[size_t(m_p)], 1), EncodeSet::Fragment);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Error> CParser::StepScheme(int c)
{
    if (IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.') {
        m_buffer += Lower(c);
        return std::nullopt;
    }
    if (c != ':') {
        m_buffer.clear();
        m_state = State::NoScheme;
        // What looked like a scheme was none, as in "a/b". The loop raises the pointer to 0 and
        // the text is read again as a relative reference.
        m_p = -1;
        return std::nullopt;
    }
    m_url.m_scheme = std::move(m_buffer);
    m_buffer.clear();
    if (m_url.m_scheme == "file") {
        m_state = State::File;
    } else if (Special() && m_pBase && m_pBase->m_scheme == m_url.m_scheme) {
        m_state = State::SpecialRelativeOrAuthority;
    } else if (Special()) {
        m_state = State::SpecialAuthoritySlashes;
    } else if (At(m_p + 1) == '/') {
        // A slash follows the colon, so it is skipped here and the next state looks for the second
        // one.
        m_state = State::PathOrAuthority;
        ++m_p;
    } else {
        m_url.m_bOpaquePath = true;
        m_state = State::OpaquePath;
    }
    return std::nullopt;
}

std::optional<Error> CParser::StepNoScheme(int c)
{
    if (!m_pBase)
        return Fail(ErrRelativeWithoutBase);
    // An opaque base such as "mailto:a" has no segments to resolve against, so a fragment is the
    // one thing that can be added to it.
    if (m_pBase->m_bOpaquePath && c != '#')
        return Fail(ErrCannotBeABaseBase);
    if (m_pBase->m_bOpaquePath) {
        m_url.m_scheme = m_pBase->m_scheme;
        m_url.m_bOpaquePath = true;
        m_url.m_opaquePath = m_pBase->m_opaquePath;
        m_url.m_query = m_pBase->m_query;
        m_url.m_fragment.emplace();
        m_state = State::Fragment;
        return std::nullopt;
    }
    m_state = m_pBase->m_scheme != "file" ? State::Relative : State::File;
    --m_p;
    return std::nullopt;
}

std::optional<Error> CParser::StepRelative(int c)
{
    m_url.m_scheme = m_pBase->m_scheme;
    if (c == '/' || (Special() && c == '\\')) {
        m_state = State::RelativeSlash;
        return std::nullopt;
    }
    // Starts from the base's parts and then drops what the reference replaces. An empty reference
    // keeps path and query, "?q" replaces the query, "#f" adds a fragment.
    CopyAuthority(*m_pBase);
    m_url.m_path = m_pBase->m_path;
    m_url.m_query = m_pBase->m_query;
    if (c == '?') {
        m_url.m_query.emplace();
        m_state = State::Query;
    } else if (c == '#') {
        m_url.m_fragment.emplace();
        m_state = State::Fragment;
    } else if (c != Eof) {
        m_url.m_query.reset();
        // Drops the base's last segment: "c" against "/a/b" gives "/a/c".
        ShortenPath();
        m_state = State::Path;
        --m_p;
    }
    return std::nullopt;
}

std::optional<Error> CParser::StepAuthority(int c)
{
    if (c == '@') {
        // An earlier '@' turned out to be part of the user information, so it is put back in
        // encoded form: "a@b@host" gives the user name "a%40b".
        if (m_bAtSeen)
            m_buffer.insert(0, "%40");
        m_bAtSeen = true;
        for (char b : m_buffer) {
            if (b == ':' && !m_bPasswordSeen) {
                m_bPasswordSeen = true;
                continue;
            }
            AppendEncoded(m_bPasswordSeen ? m_url.m_password : m_url.m_username, std::string_view(&b, 1),
                          EncodeSet::Userinfo);
        }
        m_buffer.clear();
        return std::nullopt;
    }
    if (c == Eof || c == '/' || c == '?' || c == '#' || (Special() && c == '\\')) {
        if (m_bAtSeen && m_buffer.empty())
            return Fail(ErrEmptyHost);
        // Goes back to the start of the buffered text to read it again as host and port. For
        // "host" the pointer drops by 5 and the loop adds 1, which lands on the 'h'.
        m_p -= ptrdiff_t(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = State::Host;
        return std::nullopt;
    }
    m_buffer += char(c);
    return std::nullopt;
}

std::optional<Error> CParser::StepHost(int c)
{
    // A colon inside brackets belongs to an IPv6 address, so in "[::1]:80" only the last one
    // starts the port.
    if (c == ':' && !m_bInsideBrackets) {
        if (m_buffer.empty())
            return Fail(ErrEmptyHost);
        auto host = detail::ParseHost(m_buffer, !Special());
        if (!host.has_value())
            return host.error();
        m_url.m_hostKind = host.value().kind;
        m_url.m_host = std::move(host.value().text);
        m_buffer.clear();
        m_state = State::Port;
        return std::nullopt;
    }
    if (c == Eof || c == '/' || c == '?' || c == '#' || (Special() && c == '\\')) {
        // The ending byte is left for the path start state, which needs to see the '/', '?' or
        // '#'.
        --m_p;
        if (Special() && m_buffer.empty())
            return Fail(ErrEmptyHost);
        auto host = detail::ParseHost(m_buffer, !Special());
        if (!host.has_value())
            return host.error();
        m_url.m_hostKind = host.value().kind;
        m_url.m_host = std::move(host.value().text);
        m_buffer.clear();
        m_state = State::PathStart;
        return std::nullopt;
    }
    if (c == '[')
        m_bInsideBrackets = true;
    if (c == ']')
        m_bInsideBrackets = false;
    m_buffer += char(c);
    return std::nullopt;
}

std::optional<Error> CParser::StepPort(int c)
{
    if (IsDigit(c)) {
        m_buffer += char(c);
        return std::nullopt;
    }
    if (c == Eof || c == '/' || c == '?' || c == '#' || (Special() && c == '\\')) {
        if (!m_buffer.empty()) {
            uint32_t port = 0;
            for (char d : m_buffer) {
                port = port * 10 + uint32_t(d - '0');
                // Checked after every digit, so a long row of digits fails before the 32-bit
                // number can wrap. 65535 passes and 65536 fails.
                if (port > 65535)
                    return Fail(ErrInvalidPort);
            }
            if (Url::DefaultPort(m_url.m_scheme) == uint16_t(port))
                m_url.m_port.reset();
            else
                m_url.m_port = uint16_t(port);
            m_buffer.clear();
        }
        m_state = State::PathStart;
        --m_p;
        return std::nullopt;
    }
    return Fail(ErrInvalidPort);
}

std::optional<Error> CParser::StepFile(int c)
{
    // Set here because this state can also be reached from a relative reference, where no scheme
    // was read.
    m_url.m_scheme = "file";
    m_url.m_hostKind = HostKind::Empty;
    m_url.m_host.clear();
    if (c == '/' || c == '\\') {
        m_state = State::FileSlash;
        return std::nullopt;
    }
    if (m_pBase && m_pBase->m_scheme == "file") {
        m_url.m_hostKind = m_pBase->m_hostKind;
        m_url.m_host = m_pBase->m_host;
        m_url.m_path = m_pBase->m_path;
        m_url.m_query = m_pBase->m_query;
        if (c == '?') {
            m_url.m_query.emplace();
            m_state = State::Query;
        } else if (c == '#') {
            m_url.m_fragment.emplace();
            m_state = State::Fragment;
        } else if (c != Eof) {
            m_url.m_query.reset();
            // A reference that names a drive replaces the base path entirely; otherwise only the
            // base's last segment goes.
            if (!StartsWithDriveLetter(FromPointer()))
                ShortenPath();
            else
                m_url.m_path.clear();
            m_state = State::Path;
            --m_p;
        }
        return std::nullopt;
    }
    m_state = State::Path;
    --m_p;
    return std::nullopt;
}

std::optional<Error> CParser::StepFileHost(int c)
{
    if (c != Eof && c != '/' && c != '\\' && c != '?' && c != '#') {
        m_buffer += char(c);
        return std::nullopt;
    }
    // Stepping back before the cases below lets all of them hand the ending byte to the next
    // state.
    --m_p;
    if (IsDriveLetter(m_buffer)) {
        // The buffer is kept: the path state takes it as its first segment.
        m_state = State::Path;
        return std::nullopt;
    }
    if (m_buffer.empty()) {
        m_url.m_hostKind = HostKind::Empty;
        m_url.m_host.clear();
        m_state = State::PathStart;
        return std::nullopt;
    }
    auto host = detail::ParseHost(m_buffer, false);
    if (!host.has_value())
        return host.error();
    if (host.value().text == "localhost")
        host.value() = {HostKind::Empty, {}};
    m_url.m_hostKind = host.value().kind;
    m_url.m_host = std::move(host.value().text);
    m_buffer.clear();
    m_state = State::PathStart;
    return std::nullopt;
}

std::optional<Error> CParser::StepPathStart(int c)
{
    // A special URL goes on to the path state even at the end of input, and so gets at least the
    // path "/". Other schemes may keep an empty path.
    if (Special()) {
        m_state = State::Path;
        if (c != '/' && c != '\\')
            --m_p;
    } else if (!m_override && c == '?') {
        m_url.m_query.emplace();
        m_state = State::Query;
    } else if (!m_override && c == '#') {
        m_url.m_fragment.emplace();
        m_state = State::Fragment;
    } else if (c != Eof) {
        m_state = State::Path;
        if (c != '/')
            --m_p;
    } else if (m_override && m_url.m_hostKind == HostKind::None) {
        m_url.m_path.emplace_back();
    }
    return std::nullopt;
}

std::optional<Error> CParser::StepPath(int c)
{
    // A backslash separates segments in special schemes only.
    const bool bSlash = c == '/' || (Special() && c == '\\');
    if (c == Eof || bSlash || (!m_override && (c == '?' || c == '#'))) {
        // "/a/b/../c" drops "b" and gives "/a/c". When the dots end the path an empty segment is
        // added, so "/a/b/.." gives "/a/" with its final slash.
        if (IsDoubleDot(m_buffer)) {
            ShortenPath();
            if (!bSlash)
                m_url.m_path.emplace_back();
        } else if (IsSingleDot(m_buffer) && !bSlash) {
            m_url.m_path.emplace_back();
        } else if (!IsSingleDot(m_buffer)) {
            // Only the first segment of a file URL can be a drive letter; "C|" is stored as "C:",
            // the form ShortenPath recognizes.
            if (m_url.m_scheme == "file" && m_url.m_path.empty() && IsDriveLetter(m_buffer))
                m_buffer[1] = ':';
            m_url.m_path.push_back(std::move(m_buffer));
        }
        m_buffer.clear();
        if (c == '?') {
            m_url.m_query.emplace();
            m_state = State::Query;
        } else if (c == '#') {
            m_url.m_fragment.emplace();
            m_state = State::Fragment;
        }
        return std::nullopt;
    }
    // Encoded while collecting, so the segment is ready to store. Under an override '?' and '#'
    // reach this line too, as path text.
    AppendEncoded(m_buffer, std::string_view(&m_in[size_t(m_p)], 1), EncodeSet::Path);
    return std::nullopt;
}

std::optional<Error> CParser::StepQuery(int c)
{
    if ((!m_override && c == '#') || c == Eof) {
        // The whole query is encoded at its end, with a set chosen by whether the scheme is
        // special.
        AppendEncoded(*m_url.m_query, m_buffer, Special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        m_buffer.clear();
        if (c == '#') {
            m_url.m_fragment.emplace();
            m_state = State::Fragment;
        }
        return std::nullopt;
    }
    m_buffer += char(c);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Url

Result<Url> Url::Parse(std::string_view input, const Url* base)
{
    Url url;
    // Invalid UTF-8 is replaced before parsing, so the byte-wise parser works on valid text.
    CParser parser(Preprocess(string_from_utf8_lossy(input)), base, url);
    Result<void> parsed = parser.Run(State::SchemeStart);
    // The partly filled `url` is local and is dropped with the error.
    if (!parsed.has_value())
        return parsed.error();
    url.Serialize();
    return url;
}

bool Url::IsSpecial() const noexcept
{
    return IsSpecialScheme(m_scheme);
}

std::optional<uint16_t> Url::DefaultPort(std::string_view scheme) noexcept
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

std::string Url::Pathname() const
{
    if (m_bOpaquePath)
        return m_opaquePath;
    std::string out;
    for (const auto& segment : m_path) {
        out += '/';
        out += segment;
    }
    return out;
}

// Rebuilds the stored text from the parts, which already hold their encoded form, so nothing is
// encoded here.
void Url::Serialize()
{
    std::string out = m_scheme + ":";
    if (m_hostKind != HostKind::None) {
        out += "//";
        if (!m_username.empty() || !m_password.empty()) {
            out += m_username;
            if (!m_password.empty())
                out += ":" + m_password;
            out += '@';
        }
        out += m_host;
        if (m_port)
            out += ":" + std::to_string(*m_port);
    }
    // Without a host, a path that begins with an empty segment would be written as "//x" and read
    // back as a host. The "/." in front prevents that.
    if (m_hostKind == HostKind::None && !m_bOpaquePath && m_path.size() > 1 && m_path[0].empty())
        out += "/.";
    out += Pathname();
    if (m_query)
        out += "?" + *m_query;
    if (m_fragment)
        out += "#" + *m_fragment;
    m_href = std::move(out);
}

namespace {
// Also guards the port: without a real host there is nothing a user name, password or port could
// belong to.
bool CannotHaveCredentials(const Url& url)
{
    return url.Host() == HostKind::None || url.Host() == HostKind::Empty || url.Scheme() == "file";
}
} // namespace

Result<void> Url::SetPort(std::optional<uint16_t> port)
{
    if (CannotHaveCredentials(*this))
        return Error(std::string(ErrNoCredentials));
    // Same rule as in StepPort, so a URL changed by the setter equals one parsed with that port.
    if (port && DefaultPort(m_scheme) == *port)
        port.reset();
    m_port = port;
    Serialize();
    return {};
}

Result<void> Url::SetUsername(std::string_view username)
{
    if (CannotHaveCredentials(*this))
        return Error(std::string(ErrNoCredentials));
    // The old value goes first because AppendEncoded adds to the end. An empty name therefore
    // removes it.
    m_username.clear();
    AppendEncoded(m_username, username, EncodeSet::Userinfo);
    Serialize();
    return {};
}

Result<void> Url::SetPassword(std::string_view password)
{
    if (CannotHaveCredentials(*this))
        return Error(std::string(ErrNoCredentials));
    m_password.clear();
    AppendEncoded(m_password, password, EncodeSet::Userinfo);
    Serialize();
    return {};
}

void Url::SetPathname(std::string_view pathname)
{
    // An opaque path has no segments, so the call does nothing.
    if (m_bOpaquePath)
        return;
    m_path.clear();
    std::string input;
    for (char c : string_from_utf8_lossy(pathname))
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    // The parser appends to m_path, which is why it was cleared above. The override keeps '?' and
    // '#' inside the path, so query and fragment stay as they were.
    CParser parser(std::move(input), nullptr, *this, State::PathStart);
    (void)parser.Run(State::PathStart);
    Serialize();
}

std::string Origin(const Url& url)
{
    const std::optional<uint16_t> port = url.Port() ? url.Port() : Url::DefaultPort(url.Scheme());
    return url.Scheme() + "://" + url.Hostname() + ":" + (port ? std::to_string(*port) : std::string());
}

bool IsLoopback(const Url& url) noexcept
{
    // Works on the parsed host, so a name that merely begins with "127." is a Domain and does not
    // match.
    const std::string& host = url.Hostname();
    switch (url.Host()) {
    // A parsed IPv4 host is always four decimal numbers.
    case HostKind::Ipv4: return host.starts_with("127.");
    case HostKind::Ipv6: return host == "[::1]";
    case HostKind::Domain: return host == "localhost";
    default: return false;
    }
}

Url Url::Join(std::string_view path) const
{
    std::string joined = Pathname();
    // Trailing slashes go so that "/api/" and "/v1" join as "/api/v1". No slash is added: "v1"
    // would give "/apiv1". Query and fragment of this URL are carried over to the result.
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    joined += path;
    Url out = *this;
    out.SetPathname(joined);
    return out;
}

// ---------------------------------------------------------------------------------------------
// application/x-www-form-urlencoded

FormPairs ParseForm(std::string_view input)
{
    FormPairs pairs;
    size_t start = 0;
    // The <= lets an input that ends in '&' take one more turn with an empty piece, which is
    // skipped. After the last piece, start is size + 1 and the loop stops.
    while (start <= input.size()) {
        size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        const size_t eq = piece.find('=');
        std::string name(piece.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        // '+' is replaced before percent-decoding, so an encoded plus, "%2B", comes out as '+' and
        // not as a space.
        for (char& c : name)
            if (c == '+')
                c = ' ';
        for (char& c : value)
            if (c == '+')
                c = ' ';
        pairs.emplace_back(string_from_utf8_lossy(detail::PercentDecode(name)),
                           string_from_utf8_lossy(detail::PercentDecode(value)));
    }
    return pairs;
}

namespace {
void AppendFormPart(std::string& out, std::string_view text)
{
    // Works byte by byte, so a character of several UTF-8 bytes is encoded as several separate
    // bytes.
    for (char c : text) {
        if (c == ' ')
            out += '+';
        else
            AppendEncoded(out, std::string_view(&c, 1), EncodeSet::Form);
    }
}
} // namespace

std::string SerializeForm(const FormPairs& pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Every pair writes at least '=', so the output is empty only before the first pair, even
        // when names and values are empty.
        if (!out.empty())
            out += '&';
        AppendFormPart(out, name);
        out += '=';
        AppendFormPart(out, value);
    }
    return out;
}

std::string EncodeFormPart(std::string_view text)
{
    std::string out;
    AppendFormPart(out, text);
    return out;
}

} // namespace api::http::url
