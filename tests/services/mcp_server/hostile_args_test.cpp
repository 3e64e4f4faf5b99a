// A seeded fuzz of the argument reader over every tool shape it knows, walked from the
// shapes' own key tables: hostile values for each key (negative, zero, 2^31, 2^53, 2^63-1,
// -2^63, 2^64-1, fractions, NaN and infinities, wrong types, NULs, ill-formed UTF-8, long
// texts), keys left out and unknown keys added. The reader never throws; a refusal is
// "invalid params" in words, as valid UTF-8; a request it lets through keeps every bound.

#include "services/ffi/strings.h"
#include "services/mcp_server/args.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>

namespace {

using nlohmann::json;
namespace args = api::mcp_server::args;

// Draws one value from 24 about equally likely cases. Arrays and objects call back with depth + 1
// and stop drawing members at depth 3, so containers nest at most four deep and the recursion
// ends. All randomness comes from the caller's engine, so a seed repeats the run.
json Hostile(std::mt19937& random, int depth = 0)
{
    switch (random() % 24) {
    case 0: return -1;
    case 1: return 0;
    case 2: return 1;
    case 3: return int64_t(1) << 31;
    case 4: return int64_t(1) << 53;
    case 5: return std::numeric_limits<int64_t>::max();
    case 6: return std::numeric_limits<int64_t>::min();
    case 7: return std::numeric_limits<uint64_t>::max();
    case 8: return 1.5;
    case 9: return std::nan("");
    case 10: return std::numeric_limits<double>::infinity();
    case 11: return -std::numeric_limits<double>::infinity();
    case 12: return 1e300;
    case 13: return nullptr;
    case 14: return random() % 2 == 0;
    case 15: return "";
    // The explicit length keeps the NUL and the x after it; the bare literal would end at the NUL
    // and leave just "e".
    case 16: return std::string("e\0x", 3);
    // 0xFF occurs nowhere in UTF-8, and ED A0 80 would encode the surrogate U+D800.
    case 17: return "\xFF\xED\xA0\x80";
    // Lengths are powers of two from 2^10 to 2^21 bytes, so they fall below, on and above the
    // 1048576 (2^20) bytes allowed for an inline script. The runs of spaces serve as long blank
    // texts.
    case 18: return std::string(size_t(1) << (10 + random() % 12), random() % 2 ? ' ' : 'a');
    case 19: return "tempdoc://4294967296";
    case 20: return depth < 3 ? json::array({Hostile(random, depth + 1), Hostile(random, depth + 1)}) : json::array();
    case 21: return depth < 3 ? json {{"x", Hostile(random, depth + 1)}, {"y", Hostile(random, depth + 1)}}
                              : json::object();
    // Pairs of numbers from -1 to 3, in either order. The cast comes before the subtraction
    // because the draw is unsigned: 0 - 1 would wrap to a huge value.
    case 22: return json::array({int64_t(random() % 5) - 1, int64_t(random() % 5) - 1});
    default: return "csv";
    }
}

// The bounds every request the reader lets through keeps.
void ExpectWithinBounds(const api::McpRequest& request, const std::string& log)
{
    EXPECT_LE(request.timeout_seconds, args::MaxCallTimeoutSeconds) << log;
    using K = api::McpToolKind;
    switch (request.kind) {
    case K::Find:
        // The value is checked without asking has_value, so it must keep the bound even when the
        // key was left out.
        EXPECT_LE(request.find.max_matches.value, 1000u) << log;
        // An explicit limit of 0 is allowed only while the totals are still wanted.
        EXPECT_FALSE(request.find.max_matches.has_value && request.find.max_matches.value == 0 &&
                     request.find.skip_totals)
            << log;
        break;
    case K::FindInFiles:
        EXPECT_LE(request.find_in_files.max_matches.value, 1000u) << log;
        break;
    case K::GetLinesRange:
    // Both kinds carry their limit in get_lines_range, so one check covers them.
    case K::GetText:
        EXPECT_LE(request.get_lines_range.max_chars.value, 1000000u) << log;
        break;
    case K::RunMacro: {
        const api::RunMacroArgsCpp& run = request.run_macro;
        // On two bools, "not equal" means exactly one source is given; the branches below rely on
        // that to pick the text to check.
        EXPECT_NE(run.inline_script.has_value, run.macro_script_path.has_value) << log;
        if (run.inline_script.has_value) {
            EXPECT_LE(run.inline_script.value.size(), 1048576u) << log;
            EXPECT_FALSE(args::IsBlankText(run.inline_script.value)) << log;
        } else {
            EXPECT_FALSE(args::IsBlankText(run.macro_script_path.value)) << log;
        }
        break;
    }
    default:
        break;
    }
}

TEST(McpHostileArgsTest, ASeededFuzzOfEveryShapeNeverThrowsRefusesInWordsAndKeepsTheBounds)
{
    for (const uint32_t seed : {37u, 4242u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int read = 0, refused = 0;
        for (int step = 0; step < 4000; ++step) {
            const args::ToolShape& shape = args::tool_shapes()[random() % args::tool_shapes().size()];
            json arguments = json::object();
            for (const args::ArgField& field : shape.record->fields) {
                // 0 leaves the key out and 1 gives a flag or text field a well-typed value. The
                // rest, and a 1 for a field of another kind, give a hostile value.
                const uint32_t draw = random() % 4;
                if (draw == 0)
                    continue;  // left out
                // Now and then a value of the right kind, so that the later checks are reached.
                arguments[std::string(field.key)] = draw == 1 && field.kind == args::ValueKind::Flag ? json(true)
                                                    : draw == 1 && field.kind == args::ValueKind::Text
                                                        ? json("e")
                                                        : Hostile(random);
            }
            if (random() % 8 == 0)
                arguments["timeoutSeconds"] = Hostile(random);
            if (random() % 16 == 0)
                arguments["no such key"] = 1;
            // The replace handler is needed because dump throws on ill-formed UTF-8 by default,
            // which would end the test before the reader is called. NaN and infinities print as
            // null here, so a null in the log may stand for one of them.
            const std::string log = std::string(shape.name) + " " + arguments.dump(-1, ' ', false,
                                                                                   json::error_handler_t::replace)
                                                                        .substr(0, 400);
            // Declared outside the assertion, whose statement runs in a block of its own, so that
            // the result can be read afterwards.
            std::variant<api::McpRequest, args::McpError> parsed;
            ASSERT_NO_THROW(parsed = args::parse_args(shape.name, arguments, "toolcall_0123456789abcdefghijklmnop"))
                << log;
            if (const auto* error = std::get_if<args::McpError>(&parsed)) {
                ++refused;
                EXPECT_EQ(error->code, args::InvalidParamsCode) << log;
                EXPECT_TRUE(SaidInWords(error->message)) << error->message.substr(0, 200) << "\n" << log;
                EXPECT_TRUE(api::IsUtf8(error->message)) << log;
                // A refusal holds no request to check. This also passes over the HasFailure test,
                // so a bad refusal is reported and the steps go on until the next accepted
                // request.
                continue;
            }
            ++read;
            const api::McpRequest& request = std::get<api::McpRequest>(parsed);
            EXPECT_EQ(request.kind, shape.kind) << log;
            ExpectWithinBounds(request, log);
            // Stops the whole test, the other seed included, rather than repeat one fault over
            // thousands of steps.
            if (HasFailure())
                return;
        }
        // The draw reaches both ends of the reader.
        EXPECT_GE(read, 200);
        // Each of the 4000 steps counts once, as read or refused, so the two limits together hold
        // read between 200 and 2000 for each seed.
        EXPECT_GE(refused, 2000);
    }
}

}  // namespace
