/*
 * Turns refusals and errno values into display text, and checks or repairs UTF-8. The checking and
 * the repairing function walk their input with the same sequence scanner, so they agree on what is
 * well formed. The scanner gives either the length of a whole sequence or the number of bytes one
 * replacement stands for, and its caller advances by that amount.
 */
#include "services/peer_trust/peer_error.h"

#include <cstring>

namespace peer_trust {

namespace {

// Reads the UTF-8 sequence at the start of `s` (not empty). Returns its length
// when it is well formed, else 0 with `badLength` set to the maximal prefix of
// a well-formed sequence (at least 1), the part one U+FFFD replaces.
size_t ScanSequence(std::string_view s, size_t& badLength)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    badLength = 1;
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // Range of the second byte, narrowed below for some leads; later bytes may be anything from 80
    // to BF. For example, E0 80 is refused because 80 lies under A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        // Continuation bytes 80 to BF, the overlong leads C0 and C1, and F5 to FF cannot start a
        // sequence, so badLength stays 1.
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (i >= s.size() || byte(i) < lo || byte(i) > hi)
            return 0;
        // The bytes accepted so far count as one unit: E2 82 41 stops at the third byte with
        // badLength 2, so utf8_lossy writes one U+FFFD and then reads 41 as an ordinary "A".
        badLength = i + 1;
    }
    return length;
}

} // namespace

PeerError PeerError::unreadable(pid_t pid)
{
    return {Kind::Unreadable, {}, "process " + std::to_string(pid) + " has no readable image"};
}

PeerError PeerError::not_accepted(std::string path, std::string reason)
{
    return {Kind::NotAccepted, std::move(path), std::move(reason)};
}

PeerError PeerError::unexpected_program(std::string path, std::string joinedNames)
{
    return {Kind::UnexpectedProgram, std::move(path), std::move(joinedNames)};
}

std::string PeerError::text() const
{
    switch (kind) {
    case Kind::Unreadable:
        return "cannot read the peer process: " + detail;
    case Kind::NotAccepted:
        return path + " is not accepted: " + detail;
    case Kind::UnexpectedProgram:
        return path + " is not the expected program (" + detail + ")";
    }
    return detail;
}

std::string reason_not_program_at(std::string_view expectedPath)
{
    return "it is not the program at " + utf8_lossy(expectedPath);
}

std::string system_error_text(int err)
{
    // The description is null for a number the C library does not know, hence the fallback; ENOENT
    // gives "No such file or directory (os error 2)".
    const char* description = strerrordesc_np(err);
    std::string text = description ? description : "Unknown error " + std::to_string(err);
    return text + " (os error " + std::to_string(err) + ")";
}

bool is_valid_utf8(std::string_view bytes)
{
    size_t badLength = 0;
    while (!bytes.empty()) {
        const size_t length = ScanSequence(bytes, badLength);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    // Exact for well-formed input only: a single bad byte becomes three, so the string may still
    // grow.
    out.reserve(bytes.size());
    size_t badLength = 0;
    while (!bytes.empty()) {
        const size_t length = ScanSequence(bytes, badLength);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // badLength is at least 1, so the loop moves forward on bad input too and ends.
            bytes.remove_prefix(badLength);
            continue;
        }
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

} // namespace peer_trust
