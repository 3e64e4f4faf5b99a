// Fuzzes the line reader and the look into each line that the relay and the server share:
// read in pieces of varying size, the lines are the input split after each line feed (a
// line over the limit comes as a prefix of it, at most the kept prefix long); an id read
// from a line is a fixed point of id_key; the error reply for it reads back as a response
// with that id; an id found in a prefix is canonical.
// Input: a byte for the line limit (1 to 256), a byte seeding the read sizes, the stream.

#include "fuzz/fuzz_check.h"

#include "services/mcp_socket/lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace ms = mcp_socket;

// The input split after each line feed; the last piece may lack one (and is dropped when empty).
std::vector<std::string_view> Pieces(std::string_view stream)
{
    std::vector<std::string_view> pieces;
    while (!stream.empty()) {
        const size_t lf = stream.find('\n');
        const size_t n = lf == std::string_view::npos ? stream.size() : lf + 1;
        pieces.push_back(stream.substr(0, n));
        stream.remove_prefix(n);
    }
    return pieces;
}

void CheckId(const std::string& id)
{
    const std::optional<std::string> again = ms::id_key(id);
    OV_FUZZ_CHECK(again && *again == id);
}

void CheckLine(std::string_view line)
{
    const ms::LineInfo info = ms::classify_line(line);
    if (!info.id)
        return;
    CheckId(*info.id);
    const std::string reply = ms::error_reply(*info.id, "fuzz");
    OV_FUZZ_CHECK(!reply.empty() && reply.back() == '\n');
    const ms::LineInfo back = ms::classify_line(reply);
    OV_FUZZ_CHECK(back.kind == ms::MessageKind::Response);
    OV_FUZZ_CHECK(back.id == info.id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t limit = size_t(data[0]) + 1;
    uint32_t seed = data[1] * 2654435761u + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    ms::LineReader reader(limit, 64);
    std::vector<ms::LineEvent> events;
    size_t fed = 0;
    for (;;) {
        if (std::optional<ms::LineEvent> event = reader.Take()) {
            if (event->kind == ms::LineEvent::Kind::End)
                break;
            events.push_back(std::move(*event));
            continue;
        }
        seed = seed * 1103515245u + 12345u;
        const std::span<char> space = reader.Space();
        const size_t n = std::min({stream.size() - fed, space.size(), size_t(1 + (seed >> 16) % 64)});
        std::memcpy(space.data(), stream.data() + fed, n);
        fed += n;
        reader.Filled(n);
    }

    const std::vector<std::string_view> pieces = Pieces(stream);
    OV_FUZZ_CHECK(events.size() == pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ms::LineEvent& event = events[i];
        const std::string_view piece = pieces[i];
        if (piece.size() <= limit) {
            OV_FUZZ_CHECK(event.kind == ms::LineEvent::Kind::Line && event.bytes == piece);
            CheckLine(event.bytes);
            continue;
        }
        OV_FUZZ_CHECK(event.kind == ms::LineEvent::Kind::TooLong);
        OV_FUZZ_CHECK(event.bytes.size() <= ms::KEPT_PREFIX_BYTES);
        OV_FUZZ_CHECK(event.bytes.size() >= std::min(limit + 1, ms::KEPT_PREFIX_BYTES));
        OV_FUZZ_CHECK(piece.substr(0, event.bytes.size()) == event.bytes);
        if (const std::optional<std::string> id = ms::scan_prefix_for_request(event.bytes))
            CheckId(*id);
    }
    return 0;
}
