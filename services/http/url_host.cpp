// Percent-encoding and the host parser of the URL module: domains through ICU's UTS #46
// processing, IPv4 in all its historical forms, bracketed IPv6 and opaque hosts.

#include "services/http/detail/url_parts.h"

#include "services/ffi/strings.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace api::http::url::detail {

namespace {

bool IsHex(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsForbiddenHost(unsigned char c) noexcept
{
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool IsForbiddenDomain(unsigned char c) noexcept
{
    return IsForbiddenHost(c) || c < 0x20 || c == '%' || c == 0x7F;
}

Error Fail(std::string_view text)
{
    return Error(std::string(text));
}

// ---- IPv4

// The standard's IPv4 number parser: decimal, 0x hex or 0 octal; nothing on failure. Values
// saturate above 2^32 so that an over-long part still reads as too large.
std::optional<uint64_t> ParseIpv4Number(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (unsigned char c : part) {
        int digit;
        if (radix == 16 && IsHex(c))
            digit = HexValue(c);
        else if (c >= '0' && c <= '9' && c - '0' < radix)
            digit = c - '0';
        else
            return std::nullopt;
        value = value * uint64_t(radix) + uint64_t(digit);
        if (value > (uint64_t(1) << 40))
            value = uint64_t(1) << 40;
    }
    return value;
}

std::vector<std::string_view> SplitDots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool EndsInNumber(std::string_view domain)
{
    std::vector<std::string_view> parts = SplitDots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return ParseIpv4Number(last).has_value();
}

Result<CHost> ParseIpv4(std::string_view input)
{
    std::vector<std::string_view> parts = SplitDots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return Fail(ErrInvalidIpv4);
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = ParseIpv4Number(part);
        if (!number)
            return Fail(ErrInvalidIpv4);
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return Fail(ErrInvalidIpv4);
    if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size()))))
        return Fail(ErrInvalidIpv4);
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(address >> 24) & 255, unsigned(address >> 16) & 255,
                  unsigned(address >> 8) & 255, unsigned(address) & 255);
    return CHost{HostKind::Ipv4, text};
}

// ---- IPv6

std::string SerializeIpv6(const std::array<uint16_t, 8>& address)
{
    // The first longest run of two or more zero pieces is written as "::".
    int compress = -1, bestLen = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[size_t(j)] == 0)
            ++j;
        if (j - i > bestLen) {
            bestLen = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool bIgnoreZero = false;
    for (int i = 0; i < 8; ++i) {
        if (bIgnoreZero && address[size_t(i)] == 0)
            continue;
        bIgnoreZero = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            bIgnoreZero = true;
            continue;
        }
        char piece[8];
        std::snprintf(piece, sizeof piece, "%x", unsigned(address[size_t(i)]));
        out += piece;
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

Result<CHost> ParseIpv6(std::string_view input)
{
    std::array<uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    size_t p = 0;
    auto at = [&](size_t i) -> int { return i < input.size() ? (unsigned char)input[i] : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return Fail(ErrInvalidIpv6);
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8)
            return Fail(ErrInvalidIpv6);
        if (at(p) == ':') {
            if (compress != -1)
                return Fail(ErrInvalidIpv6);
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && IsHex((unsigned char)at(p))) {
            value = value * 16 + unsigned(HexValue((unsigned char)at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return Fail(ErrInvalidIpv6);
            p -= size_t(length);
            if (piece > 6)
                return Fail(ErrInvalidIpv6);
            int numbersSeen = 0;
            while (at(p) != -1) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return Fail(ErrInvalidIpv6);
                }
                if (at(p) < '0' || at(p) > '9')
                    return Fail(ErrInvalidIpv6);
                while (at(p) >= '0' && at(p) <= '9') {
                    const int number = at(p) - '0';
                    if (ipv4Piece == -1)
                        ipv4Piece = number;
                    else if (ipv4Piece == 0)
                        return Fail(ErrInvalidIpv6);
                    else
                        ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255)
                        return Fail(ErrInvalidIpv6);
                    ++p;
                }
                address[size_t(piece)] = uint16_t(address[size_t(piece)] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4)
                    ++piece;
            }
            if (numbersSeen != 4)
                return Fail(ErrInvalidIpv6);
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1)
                return Fail(ErrInvalidIpv6);
        } else if (at(p) != -1) {
            return Fail(ErrInvalidIpv6);
        }
        address[size_t(piece)] = uint16_t(value);
        ++piece;
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[size_t(piece)], address[size_t(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return Fail(ErrInvalidIpv6);
    }
    return CHost{HostKind::Ipv6, SerializeIpv6(address)};
}

// ---- Domains

const UIDNA* Uts46()
{
    static const UIDNA* idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_FAILURE(status) || !made) {
            std::fputs("Orvane services: ICU refused the IDNA processor\n", stderr);
            std::abort();
        }
        return made;
    }();
    return idna;
}

bool NeedsIdna(std::string_view domain)
{
    for (size_t i = 0; i < domain.size(); ++i) {
        const unsigned char c = (unsigned char)domain[i];
        if (c >= 0x80)
            return true;
        const bool bLabelStart = i == 0 || domain[i - 1] == '.';
        if (bLabelStart && domain.size() - i >= 4 && (domain[i] | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' &&
            domain[i + 2] == '-' && domain[i + 3] == '-')
            return true;
    }
    return false;
}

// UTS #46 ToASCII without hyphen checks, STD3 rules or DNS lengths, with Bidi and ContextJ
// checks and non-transitional processing.
std::optional<std::string> DomainToAscii(const std::string& domain)
{
    if (!NeedsIdna(domain)) {
        std::string out = domain;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    constexpr uint32_t Ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t n = uidna_nameToASCII_UTF8(Uts46(), domain.data(), int32_t(domain.size()), out.data(),
                                                 int32_t(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(size_t(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~Ignored) != 0)
            return std::nullopt;
        out.resize(size_t(n));
        return out;
    }
    return std::nullopt;
}

} // namespace

bool InSet(unsigned char c, EncodeSet set) noexcept
{
    if (c < 0x20 || c > 0x7E)
        return true;
    switch (set) {
    case EncodeSet::C0:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::SpecialQuery:
        if (c == '\'')
            return true;
        [[fallthrough]];
    case EncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::Form:
        if (c == '!' || c == '\'' || c == '(' || c == ')' || c == '~')
            return true;
        [[fallthrough]];
    case EncodeSet::Component:
        if (c == '$' || c == '%' || c == '&' || c == '+' || c == ',')
            return true;
        [[fallthrough]];
    case EncodeSet::Userinfo:
        if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|')
            return true;
        [[fallthrough]];
    case EncodeSet::Path:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
               c == '}';
    }
    return false;
}

void AppendEncoded(std::string& out, std::string_view bytes, EncodeSet set)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        if (InSet(c, set)) {
            out += '%';
            out += Digits[c >> 4];
            out += Digits[c & 15];
        } else {
            out += char(c);
        }
    }
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && IsHex((unsigned char)text[i + 1]) &&
            IsHex((unsigned char)text[i + 2])) {
            out += char(HexValue((unsigned char)text[i + 1]) * 16 + HexValue((unsigned char)text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Result<CHost> ParseHost(std::string_view input, bool bNotSpecial)
{
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return Fail(ErrInvalidIpv6);
        return ParseIpv6(input.substr(1, input.size() - 2));
    }
    if (bNotSpecial) {
        for (unsigned char c : input)
            if (IsForbiddenHost(c))
                return Fail(ErrDomainCharacter);
        CHost host{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
        AppendEncoded(host.text, input, EncodeSet::C0);
        return host;
    }
    const std::string domain = string_from_utf8_lossy(PercentDecode(input));
    auto ascii = DomainToAscii(domain);
    if (!ascii || ascii->empty())
        return Fail(ErrIdna);
    for (unsigned char c : *ascii)
        if (IsForbiddenDomain(c))
            return Fail(ErrDomainCharacter);
    if (EndsInNumber(*ascii))
        return ParseIpv4(*ascii);
    return CHost{HostKind::Domain, std::move(*ascii)};
}

} // namespace api::http::url::detail
