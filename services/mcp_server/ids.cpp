/*
 * Makes 128-bit tool-call identifiers from the clock and random bytes, and turns them into text
 * and back. new_tool_call_id draws from its thread's pool and passes the bytes with the time to
 * make_v7, which packs both into two 64-bit halves. to_text and parse_tool_call_id treat the
 * halves as one number cut into 5-bit digits, each undoing the other. The pool is the only state
 * that changes between calls and belongs to one thread, so nothing here locks.
 */
#include "services/mcp_server/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace api::mcp_server::ids {

namespace {

using u128 = unsigned __int128;

u128 ToWide(const ToolCallId& id) noexcept
{
    return (static_cast<u128>(id.hi) << 64) | id.lo;
}

// Random bytes come from the kernel's secure source in blocks, so one system call serves
// many identifiers; the block belongs to the calling thread.
class CRandomPool {
public:
    void Take(uint8_t* out, size_t count)
    {
        // Bytes too few for the request are dropped, not joined with the next block. A request
        // must fit in one block; at 10 bytes an identifier, 640 bytes serve 64.
        if (m_pos + count > sizeof m_block)
            Refill();
        std::memcpy(out, m_block + m_pos, count);
        // A byte handed out is never handed out again.
        std::memset(m_block + m_pos, 0, count);
        m_pos += count;
    }

private:
    void Refill()
    {
        size_t filled = 0;
        while (filled < sizeof m_block) {
            // The kernel may deliver fewer bytes than asked, so the loop continues behind what has
            // arrived.
            const ssize_t got = getrandom(m_block + filled, sizeof m_block - filled, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "MCP: the system's random source failed (%s)\n", std::strerror(errno));
                std::abort();
            }
            filled += static_cast<size_t>(got);
        }
        m_pos = 0;
    }

    uint8_t m_block[640];
    // Starting at the end makes the first Take fill the block before it reads.
    size_t m_pos = sizeof m_block;
};

int DigitValue(char c) noexcept
{
    static constexpr auto Table = [] {
        struct T {
            signed char v[256];
        } t{};
        for (int i = 0; i < 256; ++i)
            t.v[i] = -1;
        for (size_t i = 0; i < Base32Alphabet.size(); ++i)
            t.v[static_cast<unsigned char>(Base32Alphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    // The cast keeps a negative char from indexing before the table; upper case and the absent i,
    // l, o and u give -1.
    return Table.v[static_cast<unsigned char>(c)];
}

} // namespace

ToolCallId make_v7(uint64_t unixMs, const uint8_t (&random)[10]) noexcept
{
    uint8_t b[16];
    for (int i = 0; i < 6; ++i)
        b[i] = static_cast<uint8_t>(unixMs >> (8 * (5 - i)));
    std::memcpy(b + 6, random, 10);
    // Version and variant overwrite 6 of the 80 random bits, leaving 74.
    b[6] = static_cast<uint8_t>(0x70 | (b[6] & 0x0f));
    b[8] = static_cast<uint8_t>(0x80 | (b[8] & 0x3f));
    ToolCallId id;
    for (int i = 0; i < 8; ++i) {
        id.hi = (id.hi << 8) | b[i];
        id.lo = (id.lo << 8) | b[8 + i];
    }
    return id;
}

ToolCallId new_tool_call_id()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t ms = now.tv_sec < 0 ? 0
                                       : static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    thread_local CRandomPool pool;
    uint8_t random[10];
    pool.Take(random, sizeof random);
    return make_v7(ms, random);
}

uint64_t unix_ms_of(const ToolCallId& id) noexcept
{
    return id.hi >> 16;
}

std::string to_text(const ToolCallId& id)
{
    std::string out;
    out.reserve(ToolCallPrefix.size() + 1 + DigitCount);
    out.append(ToolCallPrefix);
    out.push_back('_');
    const u128 v = ToWide(id);
    for (size_t i = 0; i < DigitCount; ++i) {
        // Shifts run from 125 down to 0, so the first digit gets only bits 125 to 127.
        const unsigned shift = static_cast<unsigned>(5 * (DigitCount - 1 - i));
        out.push_back(Base32Alphabet[static_cast<size_t>((v >> shift) & 31)]);
    }
    return out;
}

std::optional<ToolCallId> parse_tool_call_id(std::string_view text) noexcept
{
    // No digit is an underscore, so the last one must end the prefix.
    const size_t cut = text.rfind('_');
    if (cut == std::string_view::npos || text.substr(0, cut) != ToolCallPrefix)
        return std::nullopt;
    const std::string_view digits = text.substr(cut + 1);
    if (digits.size() != DigitCount)
        return std::nullopt;
    u128 v = 0;
    for (size_t i = 0; i < DigitCount; ++i) {
        const int d = DigitValue(digits[i]);
        // The first digit stands for the top 3 bits only: 26 digits would hold 130.
        if (d < 0 || (i == 0 && d > 7))
            return std::nullopt;
        v = (v << 5) | static_cast<u128>(d);
    }
    return ToolCallId{static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)};
}

} // namespace api::mcp_server::ids
