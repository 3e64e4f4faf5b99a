// Line framing and the look into JSON-RPC lines: limits at the exact byte,
// every way a line can end, which lines are requests, and when two ids match.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "services/mcp_socket/lines.h"

namespace mcp_socket {
namespace {

using Kind = LineEvent::Kind;

struct CSeen {
    Kind kind;
    std::string bytes;
    bool operator==(const CSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CSeen& seen)
{
    return out << static_cast<int>(seen.kind) << ":" << seen.bytes.size() << ":" << seen.bytes.substr(0, 40);
}

// Feeds `input` in reads of at most `chunk` bytes until End; two extra Take()
// calls after End check that it stays ended.
std::vector<CSeen> ReadAll(LineReader& reader, std::string_view input, size_t chunk)
{
    std::vector<CSeen> seen;
    for (int guard = 0; guard < 1'000'000; ++guard) {
        if (std::optional<LineEvent> event = reader.Take()) {
            seen.push_back({event->kind, event->bytes});
            if (event->kind == Kind::End) {
                EXPECT_EQ(reader.Take()->kind, Kind::End);
                return seen;
            }
            continue;
        }
        const std::span<char> space = reader.Space();
        const size_t count = std::min({chunk, space.size(), input.size()});
        std::copy_n(input.data(), count, space.data());
        input.remove_prefix(count);
        reader.Filled(count);
    }
    ADD_FAILURE() << "the reader never ended";
    return seen;
}

// The reader used when the "C" locale cannot be made: values in range as strtod reads them,
// beyond the double range nothing, below the least subnormal zero (the server's reading).
TEST(LineNumbers, TheReaderWithoutALocaleTellsOverflowFromUnderflow)
{
    struct Row {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"12.25", 12.25},
        {"-0", -0.0},
        {"0e99999", 0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1.7976931348623159e308", std::nullopt},
        {"2e308", std::nullopt},
        {"-2e308", std::nullopt},
        {"1234e306", std::nullopt},
        {"0.0001e305", 1e301},
        {"0.001e312", std::nullopt},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"123e-330", 0.0},
        {"0.00001e-320", 0.0},
        {"4.9e-324", 4.9e-324},
        {"12x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<double> got = mcp_socket::finite_value_without_locale(row.text);
        ASSERT_EQ(got.has_value(), row.value.has_value());
        if (got) {
            EXPECT_EQ(*got, *row.value);
            EXPECT_EQ(std::signbit(*got), std::signbit(*row.value));
        }
    }
}

TEST(LineReader, EventsAtEveryChunkSize)
{
    struct CCase {
        const char* name;
        std::string input;
        std::vector<CSeen> expected;
    };
    // Limit 8: a line of 8 bytes with its line feed passes, 9 does not.
    const CCase cases[] = {
        {"empty_input", "", {{Kind::End, ""}}},
        {"one_line", "abc\n", {{Kind::Line, "abc\n"}, {Kind::End, ""}}},
        {"empty_lines", "\n\n", {{Kind::Line, "\n"}, {Kind::Line, "\n"}, {Kind::End, ""}}},
        {"last_line_without_feed", "a\nbc", {{Kind::Line, "a\n"}, {Kind::Line, "bc"}, {Kind::End, ""}}},
        {"exactly_the_limit", "1234567\n", {{Kind::Line, "1234567\n"}, {Kind::End, ""}}},
        {"below_the_limit_without_feed_at_end", "1234567", {{Kind::Line, "1234567"}, {Kind::End, ""}}},
        // With the line feed it lacks it would be 9 bytes.
        {"limit_without_feed_at_end", "12345678", {{Kind::TooLong, "*"}, {Kind::End, ""}}},
        {"after_a_long_line", "x\n123456789\nok\n",
         {{Kind::Line, "x\n"}, {Kind::TooLong, "*"}, {Kind::Line, "ok\n"}, {Kind::End, ""}}},
        {"long_line_cut_by_end", "ok\n123456789abc", {{Kind::Line, "ok\n"}, {Kind::TooLong, "*"}, {Kind::End, ""}}},
        {"carriage_return_kept", "a\r\n", {{Kind::Line, "a\r\n"}, {Kind::End, ""}}},
    };
    for (const CCase& c : cases) {
        for (const size_t chunk : {size_t(1), size_t(3), size_t(8), size_t(9), size_t(8192)}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
            LineReader reader(8);
            std::vector<CSeen> seen = ReadAll(reader, c.input, chunk);
            // A small limit keeps what had been read when it was passed (a last line without
            // its line feed: all of it); the prefix itself is checked against the real limit
            // below.
            for (CSeen& s : seen) {
                if (s.kind == Kind::TooLong) {
                    EXPECT_TRUE(c.input.find(s.bytes) != std::string::npos);
                    EXPECT_GE(s.bytes.size(), 8u);
                    s.bytes = "*";
                }
            }
            EXPECT_EQ(seen, c.expected);
        }
    }
}

// Seeded model check: random lines around a small limit, fed in random read
// sizes, against the lines cut directly from the input.
TEST(LineReader, RandomInputAgainstAModel)
{
    std::mt19937 random(20261218);
    for (int round = 0; round < 300; ++round) {
        const size_t limit = 1 + random() % 40;
        std::string input;
        const int lineCount = static_cast<int>(random() % 12);
        for (int i = 0; i < lineCount; ++i) {
            input.append(random() % (2 * limit + 2), static_cast<char>('a' + i));
            if (i + 1 < lineCount || random() % 2 == 0)
                input += '\n';
        }
        const size_t chunk = 1 + random() % 50;
        SCOPED_TRACE("round " + std::to_string(round) + " limit " + std::to_string(limit) + " chunk " +
                     std::to_string(chunk) + " input " + input);
        LineReader reader(limit);
        const std::vector<CSeen> seen = ReadAll(reader, input, chunk);
        std::vector<std::string> expected;
        for (size_t start = 0; start < input.size();) {
            const size_t feed = input.find('\n', start);
            const size_t end = feed == std::string::npos ? input.size() : feed + 1;
            expected.push_back(input.substr(start, end - start));
            start = end;
        }
        ASSERT_EQ(seen.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) {
            // A last line without its line feed counts with the line feed it lacks.
            const bool fed = expected[i].back() == '\n';
            if (expected[i].size() + (fed ? 0 : 1) <= limit) {
                EXPECT_EQ(seen[i], (CSeen{Kind::Line, expected[i]}));
                continue;
            }
            EXPECT_EQ(seen[i].kind, Kind::TooLong);
            EXPECT_GE(seen[i].bytes.size(), fed ? limit + 1 : limit);
            EXPECT_TRUE(expected[i].starts_with(seen[i].bytes));
        }
        EXPECT_EQ(seen.back().kind, Kind::End);
    }
}

// At the real limit: 16,777,216 bytes with the line feed pass whole; one more
// byte gives the line's first 4,096 bytes, and the next line is intact.
TEST(LineReader, RealLimitAndKeptPrefix)
{
    std::string atLimit(MAX_LINE_BYTES - 1, 'a');
    atLimit[0] = '{';
    atLimit += '\n';
    std::string over(MAX_LINE_BYTES, 'b');
    for (size_t i = 0; i < 5000; ++i)
        over[i] = static_cast<char>('0' + i % 10);
    over += '\n';
    const std::string input = atLimit + over + "next\n" + over.substr(0, MAX_LINE_BYTES);
    for (const size_t chunk : {size_t(4095), ReadBufferBytes}) {
        SCOPED_TRACE(chunk);
        LineReader reader;
        const std::vector<CSeen> seen = ReadAll(reader, input, chunk);
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].kind, Kind::Line);
        EXPECT_EQ(seen[0].bytes.size(), MAX_LINE_BYTES);
        EXPECT_TRUE(seen[0].bytes == atLimit);
        EXPECT_EQ(seen[1], (CSeen{Kind::TooLong, over.substr(0, KEPT_PREFIX_BYTES)}));
        EXPECT_EQ(seen[2], (CSeen{Kind::Line, "next\n"}));
        // Exactly the limit without a line feed at the end of input: too long, as the line
        // with the line feed it lacks would be.
        EXPECT_EQ(seen[3], (CSeen{Kind::TooLong, over.substr(0, KEPT_PREFIX_BYTES)}));
        EXPECT_EQ(seen[4].kind, Kind::End);
    }
}

// A line at the limit is held in no more than the limit (the allocator may round up a
// little), and an over-long line keeps only its prefix while the rest is skipped.
TEST(LineReader, MemoryStaysWithinTheLimit)
{
    constexpr size_t Limit = size_t(1) << 20;
    constexpr size_t Slack = 16384;
    std::string atLimit(Limit - 1, 'a');
    atLimit += '\n';
    std::string over(3 * Limit, 'b');
    over += '\n';
    const std::string input = atLimit + over;
    std::string_view rest = input;
    LineReader reader(Limit);
    std::vector<LineEvent> events;
    for (int guard = 0; guard < 1'000'000 && events.size() < 2; ++guard) {
        if (std::optional<LineEvent> event = reader.Take()) {
            events.push_back(std::move(*event));
            continue;
        }
        const std::span<char> space = reader.Space();
        const size_t count = std::min({size_t(4095), space.size(), rest.size()});
        std::copy_n(rest.data(), count, space.data());
        rest.remove_prefix(count);
        reader.Filled(count);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Line);
    EXPECT_EQ(events[0].bytes.size(), Limit);
    EXPECT_LE(events[0].bytes.capacity(), Limit + Slack);
    EXPECT_EQ(events[1].kind, Kind::TooLong);
    EXPECT_EQ(events[1].bytes.size(), KEPT_PREFIX_BYTES);
    EXPECT_LE(events[1].bytes.capacity(), KEPT_PREFIX_BYTES + Slack);
}

// Lines longer than one read are collected in buffers given back after use;
// a reused buffer carries nothing of its last line, and lines that fit in one
// read keep their own small strings.
TEST(LineReader, LongLinesReuseGivenBuffers)
{
    CLineBuffers buffers;
    LineReader reader(MAX_LINE_BYTES, 16);
    reader.UseBuffers(&buffers);
    const std::string longLine = std::string(100, 'a') + "\n";
    const std::string shorter = std::string(40, 'b') + "\n";
    std::vector<CSeen> seen = ReadAll(reader, longLine, 16);
    ASSERT_EQ(seen.front(), (CSeen{Kind::Line, longLine}));

    LineReader next(MAX_LINE_BYTES, 16);
    next.UseBuffers(&buffers);
    std::string given(4096, 'x');
    const char* storage = given.data();
    buffers.Give(std::move(given));
    std::optional<LineEvent> line;
    const std::string data = shorter + "ok\n";
    std::string_view input = data;
    while (!(line = next.Take())) {
        const size_t count = std::min<size_t>(16, input.size());
        std::copy_n(input.data(), count, next.Space().data());
        input.remove_prefix(count);
        next.Filled(count);
    }
    EXPECT_EQ(line->bytes, shorter);
    EXPECT_EQ(line->bytes.data(), storage);
    EXPECT_EQ(line->bytes.capacity(), 4096u);
    buffers.Give(std::string(4096, 'y'));
    const std::optional<LineEvent> small = next.Take();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->bytes, "ok\n");
    EXPECT_LT(small->bytes.capacity(), 4096u);
}

TEST(LineReader, BlockingReadsFromAPipe)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "one\ntwo", 7), 7);
    ::close(fds[1]);
    LineReader reader;
    EXPECT_EQ(reader.NextLineBlocking(fds[0]).bytes, "one\n");
    EXPECT_EQ(reader.NextLineBlocking(fds[0]).bytes, "two");
    EXPECT_EQ(reader.NextLineBlocking(fds[0]).kind, Kind::End);
    ::close(fds[0]);
    const LineEvent failed = reader.NextLineBlocking(fds[0]);
    EXPECT_EQ(failed.kind, Kind::End); // ended readers stay ended
    LineReader fresh;
    const LineEvent badFd = fresh.NextLineBlocking(fds[0]);
    EXPECT_EQ(badFd.kind, Kind::Error);
    EXPECT_EQ(badFd.error, EBADF);
}

std::string Nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

TEST(ClassifyLine, KindsAndIds)
{
    struct CCase {
        const char* name;
        std::string line;
        MessageKind kind;
        std::optional<std::string> id;
    };
    using enum MessageKind;
    const CCase cases[] = {
        {"request", R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n", Request, "1"},
        {"response", R"({"jsonrpc":"2.0","id":1,"result":{}})" "\n", Response, "1"},
        {"error_response", R"({"id":"a","error":{"code":1,"message":"m"}})", Response, R"("a")"},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", Notification, std::nullopt},
        {"notification_method_not_a_string", R"({"jsonrpc":"2.0","method":5})", Other, std::nullopt},
        {"method_not_a_string", R"({"id":1,"method":5})", Other, "1"},
        {"method_null", R"({"id":1,"method":null})", Other, "1"},
        {"method_object", R"({"id":1,"method":{"a":"b"}})", Other, "1"},
        {"null_id_is_an_id", R"({"id":null,"method":"x"})", Request, "null"},
        // The editor's server answers these with a null id: no id to wait on.
        {"an_id_given_twice_is_none", R"({"id":1,"method":"x","id":"b"})", Other, std::nullopt},
        {"the_same_id_given_twice_is_none", R"({"id":1,"method":"x","\u0069d":1})", Other, std::nullopt},
        {"a_response_whose_id_is_given_twice", R"({"id":1,"result":{},"id":1})", Other, std::nullopt},
        {"a_boolean_id_is_none", R"({"id":true,"method":"x"})", Other, std::nullopt},
        {"an_array_id_is_none", R"({"id":[1],"method":"x"})", Other, std::nullopt},
        {"last_method_counts_not_string", R"({"method":"x","method":1,"id":1})", Other, "1"},
        {"last_method_counts_string", R"({"method":1,"method":"x","id":1})", Request, "1"},
        {"an_object_id_is_none", R"({"id":{"b":[1,2.50,"x",true]},"method":"m"})", Other, std::nullopt},
        {"white_space_and_crlf", "  {\"id\" : 1 ,\t\"method\" : \"m\" }  \r\n", Request, "1"},
        {"escaped_member_name", R"({"\u0069d":7,"method":"m"})", Request, "7"},
        {"nested_members_ignored", R"({"params":{"method":"m","id":3}})", Other, std::nullopt},
        {"nested_id_then_own", R"({"params":{"id":3},"id":4})", Response, "4"},
        {"id_after_large_params", R"({"method":"m","params":{"a":[1,2,{"b":"c"}]},"id":9})", Request, "9"},
        {"top_level_array", R"([{"id":1,"method":"m"}])", Other, std::nullopt},
        {"top_level_string", R"("x")", Other, std::nullopt},
        {"empty", "", Other, std::nullopt},
        {"only_line_feed", "\n", Other, std::nullopt},
        {"unterminated", R"({"id":1,"method":"m")", Other, std::nullopt},
        {"trailing_text", R"({"id":1,"method":"m"} x)", Other, std::nullopt},
        {"two_objects", R"({"id":1,"method":"m"}{"id":2})", Other, std::nullopt},
        {"nul_after_object", std::string(R"({"id":1,"method":"m"})") + '\0', Other, std::nullopt},
        {"invalid_utf8_in_value", "{\"id\":1,\"method\":\"m\",\"p\":\"\xC3\x28\"}", Other, std::nullopt},
        {"lone_surrogate_escape", R"({"id":"\ud800","method":"m"})", Other, std::nullopt},
        {"lone_low_surrogate_escape", R"({"id":"\udd52","method":"m"})", Other, std::nullopt},
        {"lone_low_surrogate_in_a_name", R"({"id":1,"method":"m","\uDD52":1})", Other, std::nullopt},
        {"surrogate_pair_escape", R"({"id":"\ud83d\ude00","method":"m"})", Request, "\"\xF0\x9F\x98\x80\""},
        {"number_too_big", R"({"id":1e400,"method":"m"})", Other, std::nullopt},
        {"number_past_double_range", R"({"id":2e308,"method":"m"})", Other, std::nullopt},
        {"tiny_number_is_zero", R"({"id":1e-400,"method":"m"})", Request, "0.0"},
        {"long_fraction_tiny_exponent", R"({"id":0.)" + std::string(50, '0') + R"(1e-300,"method":"m"})", Request,
         "0.0"},
        {"long_fraction_small_exponent", R"({"id":0.)" + std::string(50, '0') + R"(1e-200,"method":"m"})", Request,
         "1e-251"},
        {"zero_huge_exponent", R"({"id":0e60,"method":"m"})", Request, "0.0"},
        {"zero_fraction_huge_exponent", R"({"id":0.)" + std::string(400, '0') + R"(e300,"method":"m"})", Request,
         "0.0"},
        {"huge_negative_exponent", R"({"id":1e-2147483648999,"method":"m"})", Request, "0.0"},
        {"many_digits_then_exponent", R"({"id":)" + std::string(20, '9') + R"(e-20,"method":"m"})", Request,
         "1.0"},
        {"number_in_params", R"({"id":1,"method":"m","p":[0.)" + std::string(50, '0') + R"(1e-300,0e60]})", Request,
         "1"},
        {"utf8_lead_at_the_end", "{\"id\":1,\"method\":\"m\xF3", Other, std::nullopt},
        {"nul_inside_string", std::string(R"({"id":1,"method":"m)") + '\0' + R"("})", Other, std::nullopt},
        {"depth_128_accepted", R"({"id":1,"method":"m","p":)" + Nested(127) + "}", Request, "1"},
        {"depth_129_refused", R"({"id":1,"method":"m","p":)" + Nested(128) + "}", Other, std::nullopt},
        {"deep_id_refused", R"({"method":"m","id":)" + Nested(128) + "}", Other, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto classify : {classify_line, classify_line_by_reader}) {
            const LineInfo info = classify(c.line);
            EXPECT_EQ(info.kind, c.kind);
            EXPECT_EQ(info.id, c.id);
        }
    }
}

// Random JSON-RPC lines, most of them broken somewhere: strings with every kind of escape
// and UTF-8 sequence (and broken ones), numbers the reader refuses, nesting at the limit.
class CLineMaker {
public:
    explicit CLineMaker(uint32_t seed) : m_random(seed) {}

    std::string Line()
    {
        // Half the lines are well formed (only their verdicts' kinds vary), half broken.
        m_clean = Pick(2) == 0;
        std::string line = Pick(8) == 0 ? " \t" : "";
        line += '{';
        const int members = Pick(5);
        for (int k = 0; k < members; ++k) {
            if (k > 0)
                line += Dirty(40) ? "" : ",";
            line += Pick(3) == 0 ? " " : "";
            static const char* const Names[] = {R"("id")", R"("method")", R"("result")", R"("\u0069d")",
                                                R"("jsonrpc")", R"("me\u0074hod")", R"("params")"};
            const char* const name = Pick(12) == 0 ? nullptr : Names[Pick(7)];
            line += name ? std::string(name) : StringText();
            line += Pick(4) == 0 ? " : " : ":";
            // An id is most often a scalar (a structured one makes the line Other), a method
            // most often a string, so that every verdict comes often.
            const bool id = name == Names[0] || name == Names[3];
            const bool method = name == Names[1] || name == Names[5];
            line += id && Pick(4) != 0 ? Scalar() : method && Pick(2) != 0 ? StringText() : Value(1);
        }
        line += Dirty(40) ? "" : "}";
        if (Pick(6) == 0)
            line += Pick(2) ? "\r\n" : "\n";
        return Mutate(std::move(line));
    }

private:
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }
    /// One time in n on a line that may be broken.
    bool Dirty(int n) { return !m_clean && Pick(n) == 0; }

    std::string Scalar()
    {
        static const char* const Words[] = {"true", "false", "null"};
        switch (Pick(3)) {
        case 0: return StringText();
        case 1: return Number();
        default: return Words[Pick(3)];
        }
    }

    std::string Value(int level)
    {
        switch (Pick(level > 6 ? 4 : 7)) {
        case 0: return StringText();
        case 1: return Number();
        case 2: {
            static const char* const Words[] = {"true", "false", "null", "tru", "nulll", "True"};
            return Words[Pick(m_clean ? 3 : 6)];
        }
        case 3: return Pick(3) == 0 ? Deep() : StringText();
        case 4:
        case 5: {
            std::string array = "[";
            const int items = Pick(4);
            for (int k = 0; k < items; ++k)
                array += (k > 0 ? (Dirty(30) ? ",," : ",") : "") + Value(level + 1);
            return array + (Dirty(30) ? ",]" : "]");
        }
        default: {
            std::string object = "{";
            const int items = Pick(4);
            for (int k = 0; k < items; ++k)
                object += (k > 0 ? "," : "") + StringText() + ":" + Value(level + 1);
            return object + "}";
        }
        }
    }

    // Nesting of 126 to 128 levels below the member, the limit's neighbourhood.
    std::string Deep()
    {
        const int depth = 125 + Pick(m_clean ? 2 : 4);
        std::string text;
        for (int k = 0; k < depth; ++k)
            text += Pick(2) ? "[" : "{\"a\":";
        std::string close;
        for (size_t k = text.size(); k-- > 0;)
            if (text[k] == '[')
                close += ']';
            else if (text[k] == '{')
                close += '}';
        return text + "1" + close;
    }

    std::string Number()
    {
        // Those the reader takes first (finite ones near its limits too: a zero with a large
        // exponent, 300 digits); then those beyond the double range, which refuse the line
        // wherever they stand, and those out of JSON's form.
        static const std::string Digits300 = "1" + std::string(299, '7');
        static const char* const Numbers[] = {"0", "7", "-3", "123456789012345", "1234567890123456", "-0", "1.5",
                                              "1e-400", "1E+5", "12345678901234567890123", "0.000001e-300",
                                              "3.25e10", "99999999999999999999e-20", "1.7976931348623157e308",
                                              "0.1e309", "0e400", "-0E+400", "10e299", Digits300.c_str(),
                                              "2e308", "-1234e306", "9999999999e299", "0.5e309",
                                              "01", "1.", "-", "1e400", "1e", "--1", "1.2.3", "+1", ".5"};
        return Numbers[Pick(m_clean ? 19 : 32)];
    }

    std::string StringText()
    {
        std::string text = "\"";
        const int pieces = Pick(6) == 0 ? 40 + Pick(60) : Pick(8);
        for (int k = 0; k < pieces; ++k) {
            // The well-formed pieces first.
            static const char* const Pieces[] = {
                "abc", "a long run of plain text well past sixteen bytes", "\\\"", "\\\\", "\\n", "\\u0041",
                "\\u00e9", "\\ud83d\\ude00", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                "\x7F", "/", "\\/", "\\u0000", "\\uDBFF\\uDFFF", "\\ud83d", "\\ude00", "\\ud83dx", "\\u12",
                "\\x", "\xC0\xAF", "\xED\xA0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80", "\xC3",
                "\x80", "\x01", "\t", "\\uD800\\u0041"};
            text += Pieces[Pick(m_clean ? 17 : 32)];
        }
        return text + (Dirty(50) ? "" : "\"");
    }

    std::string Mutate(std::string line)
    {
        if (m_clean || Pick(3) != 0 || line.empty())
            return line;
        const size_t at = static_cast<size_t>(Pick(static_cast<int>(line.size())));
        switch (Pick(5)) {
        case 0: line[at] = static_cast<char>(Pick(256)); break;
        case 1: line.erase(at, 1); break;
        case 2: line.insert(at, 1, "\"\\{}[],:\x00\xC3 "[Pick(11)]); break;
        case 3: line.resize(at); break;
        default: line.insert(at, std::string(16 + Pick(20), 'x')); break;
        }
        return line;
    }

    std::mt19937 m_random;
    bool m_clean = false;
};

// A line nested too deep is no message, but the editor refuses it under the one id it read
// before the nesting: the walk names that id, so the relay waits for that answer too.
TEST(ClassifyLine, ALineTooDeepAfterItsOneIdNamesTheIdItIsRefusedUnder)
{
    const std::string deep = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
    const std::string fits = std::string(MaxJsonDepth - 1, '[') + std::string(MaxJsonDepth - 1, ']');
    struct Case {
        std::string line;
        std::optional<std::string> refusedId;
    };
    const Case cases[] = {
        {R"({"id":5,"method":"ping","params":)" + deep + "}", "5"},
        {R"({"id":"a\u0062","params":)" + deep + "}", R"("ab")"},
        {R"({"id":null,"x":)" + deep + R"(,"id":2})", "null"},
        {R"({"params":)" + deep + R"(,"id":5})", std::nullopt},
        {R"({"id":1,"id":2,"params":)" + deep + "}", std::nullopt},
        {R"({"id":[1],"params":)" + deep + "}", std::nullopt},
        {R"({"id":1,"bad":tru,"params":)" + deep + "}", std::nullopt},
        {R"({"id":)" + deep + "}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const LineInfo info = classify_line(c.line + "\n");
        EXPECT_EQ(info.kind, MessageKind::Other);
        EXPECT_EQ(info.id, std::nullopt);
        EXPECT_EQ(info.refusedId, c.refusedId);
    }
    // One level less is a request as any.
    const LineInfo request = classify_line(R"({"id":5,"method":"ping","params":)" + fits + "}\n");
    EXPECT_EQ(request.kind, MessageKind::Request);
    EXPECT_EQ(request.refusedId, std::nullopt);
}

// Numbers the reader refuses by its own limits though they are finite (0e400) cost the readers
// one more parse of the text however many there are: the work, counted in bytes given to the
// reader, stays within a few times the line's length (a parse started again at each such
// number, with each number looked up among all the others, made 100,000 of them hang).
TEST(ClassifyLine, ManyNumbersPastTheReadersLimitsCostOneMoreParse)
{
    std::string zeros;
    for (int k = 0; k < 100000; ++k)
        zeros += k % 3 == 2 ? R"("0e400",0e400,)" : "0e400,";
    zeros += "0E+400";
    const std::string head = R"({"jsonrpc":"2.0","method":"ping",)";
    struct Case {
        std::string line;
        MessageKind kind;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {head + R"("id":[)" + zeros + "]}", MessageKind::Other, std::nullopt},
        {head + R"("id":1,"params":[)" + zeros + "]}", MessageKind::Request, "1"},
        {head + R"("params":[)" + zeros + R"(],"id":0e400})", MessageKind::Request, "0.0"},
        {head + R"("id":1,"params":[)" + zeros + ",1e400]}", MessageKind::Other, std::nullopt},
        {head + R"("id":1,"params":[)" + zeros + ",1e400,0e400]}", MessageKind::Other, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(c.line.size() - 30));
        for (const auto classify : {&classify_line, &classify_line_by_reader}) {
            const uint64_t before = reader_bytes_parsed();
            const LineInfo info = classify(c.line);
            EXPECT_EQ(info.kind, c.kind);
            EXPECT_EQ(info.id, c.id);
            EXPECT_LE(reader_bytes_parsed() - before, 5 * c.line.size());
        }
    }
    const std::string array = "[" + zeros + "]";
    uint64_t before = reader_bytes_parsed();
    EXPECT_TRUE(id_key(array).has_value());
    EXPECT_LE(reader_bytes_parsed() - before, 5 * array.size());
    // The kept start of such a line, too long to pass, is scanned for its id at the cost of
    // the same start with plain numbers and one more parse.
    const std::string prefix = cases[1].line.substr(0, KEPT_PREFIX_BYTES);
    std::string plain = prefix;
    for (size_t at = plain.find("0e400"); at != std::string::npos; at = plain.find("0e400", at))
        plain.replace(at, 5, "10000");
    before = reader_bytes_parsed();
    EXPECT_EQ(scan_prefix_for_request(plain), "1");
    const uint64_t plainCost = reader_bytes_parsed() - before;
    before = reader_bytes_parsed();
    EXPECT_EQ(scan_prefix_for_request(prefix), "1");
    EXPECT_LE(reader_bytes_parsed() - before, plainCost + prefix.size());
}

TEST(ClassifyLine, TheWalkGivesTheReadersVerdictOnRandomLines)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        CLineMaker maker(seed);
        size_t kinds[4] = {};
        for (int k = 0; k < 5000; ++k) {
            const std::string line = maker.Line();
            const LineInfo walked = classify_line(line);
            const LineInfo read = classify_line_by_reader(line);
            ASSERT_EQ(walked.kind, read.kind) << "seed " << seed << " line " << k << ": " << line;
            ASSERT_EQ(walked.id, read.id) << "seed " << seed << " line " << k << ": " << line;
            ++kinds[static_cast<int>(read.kind)];
        }
        // The lines reach every verdict, so both roads are walked.
        for (const size_t n : kinds)
            EXPECT_GT(n, 50u) << "seed " << seed;
    }
}

// Every byte the string walk must look at, at every offset of the sixteen-byte steps and
// near the line's end.
TEST(ClassifyLine, EveryOffsetOfALongStringKeepsTheVerdict)
{
    const std::string specials[] = {"\"", "\\n", "\\u", "\x01", "\xC3\xA9", "\xC3", "\xFF", "\\ude00", "\x7F"};
    for (const std::string& special : specials) {
        for (size_t at = 0; at < 48; ++at) {
            for (const size_t tail : {size_t(0), size_t(3), size_t(40)}) {
                const std::string text = std::string(at, 'a') + special + std::string(tail, 'b');
                const std::string line = R"({"id":5,"result":")" + text + R"("})";
                SCOPED_TRACE(testing::Message() << "at " << at << " tail " << tail << ": " << line);
                const LineInfo walked = classify_line(line);
                const LineInfo read = classify_line_by_reader(line);
                EXPECT_EQ(walked.kind, read.kind);
                EXPECT_EQ(walked.id, read.id);
            }
        }
    }
}

// A line whose last byte sits just before a page that cannot be read: a walk that reads
// one byte past the line's end faults. Walks every line given at the page's end.
class CGuardedLine {
public:
    CGuardedLine()
    {
        m_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        m_size = m_page * 3;
        void* map = ::mmap(nullptr, m_size + m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            m_base = static_cast<char*>(map);
            if (::mprotect(m_base + m_size, m_page, PROT_NONE) != 0) {
                ::munmap(m_base, m_size + m_page);
                m_base = nullptr;
            }
        }
    }
    ~CGuardedLine()
    {
        if (m_base)
            ::munmap(m_base, m_size + m_page);
    }
    CGuardedLine(const CGuardedLine&) = delete;
    CGuardedLine& operator=(const CGuardedLine&) = delete;

    bool Ready() const { return m_base != nullptr; }
    size_t Room() const { return m_size; }
    /// The walk's verdict over line copied to end just before the unreadable page.
    LineInfo Classify(std::string_view line)
    {
        char* at = m_base + m_size - line.size();
        std::memcpy(at, line.data(), line.size());
        return classify_line(std::string_view(at, line.size()));
    }

private:
    size_t m_page = 0;
    size_t m_size = 0;
    char* m_base = nullptr;
};

// Lines the walk must stop inside: strings with every byte that needs a look, at every
// offset of the sixteen-byte steps; numbers at the reader's limits; nesting at the limit;
// every truncation of a long reply.
std::vector<std::string> GuardedLines()
{
    std::vector<std::string> lines;
    const std::string specials[] = {"\"", "\\n", "\\u", "\\u00", "\x01", "\xC3\xA9", "\xC3", "\xFF", "\\ude00",
                                    "\\ud83d", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", "\xF0\x9F", "\x7F", "\\"};
    for (const std::string& special : specials)
        for (size_t at = 0; at < 48; ++at)
            for (const size_t tail : {size_t(0), size_t(3), size_t(40)}) {
                const std::string text = std::string(at, 'a') + special + std::string(tail, 'b');
                for (const std::string& line : {R"({"id":5,"result":")" + text + R"("})", R"({"id":")" + text})
                    for (size_t cut : {size_t(0), size_t(1), size_t(2)})
                        if (cut < line.size())
                            lines.push_back(line.substr(0, line.size() - cut));
            }
    const std::string numbers[] = {"0", "-0", "01", "1.", "-", "1e", "1e+", "1.5", "12.25", "1e308", "1e309",
                                   "1.5e309", "1.5e310", "2e308", "1e299", "1e300", "1e-99999", "1E+5",
                                   "123456789012345", "1234567890123456", "12345678901234567890",
                                   "18446744073709551616", std::string(299, '9'), std::string(300, '9'),
                                   std::string(308, '9'), std::string(309, '9'), "1" + std::string(308, '0'),
                                   std::string(299, '9') + "e10", std::string(299, '9') + ".5e9",
                                   "0." + std::string(400, '0') + "1e700", "1e0000000000000000000300",
                                   "1e000000000000000000005", "+1", ".5", "--1", "1.2.3", "1e5e5", "0x10"};
    for (const std::string& number : numbers)
        for (const std::string& line :
             {R"({"id":)" + number + "}", R"({"id":)" + number, R"({"result":[)" + number + R"(],"id":1})",
              R"({"id":2,"result":)" + number, R"({"id":3,"result":)" + number + "}", number})
            lines.push_back(line);
    for (const int depth : {126, 127, 128, 129}) {
        const std::string open = R"({"id":1,"result":)" + std::string(size_t(depth), '[');
        lines.push_back(open + "1" + std::string(size_t(depth), ']') + "}");
        lines.push_back(open + "1" + std::string(size_t(depth), ']'));
        lines.push_back(open);
    }
    // A long reply: every truncation of it.
    std::string reply = R"({"jsonrpc":"2.0","id":"r\u0069-7","result":{"content":[)";
    for (int k = 0; k < 30; ++k)
        reply += R"({"type":"text","line":)" + std::to_string(k * 37) + R"(,"x":-12.5e-3,"text":"plain \"quoted\" )" +
                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \\ud83d\\ude00 tab\\t" + std::string(size_t(k), 'z') +
                 R"(","ok":true,"n":null},)";
    reply += R"({"end":[1,2,{"a":[]}]}]},"m\u0065thod":false})";
    for (size_t n = 0; n <= reply.size(); ++n)
        lines.push_back(reply.substr(0, n));
    return lines;
}

TEST(ClassifyLine, ALineEndingBeforeAnUnreadablePageKeepsTheVerdict)
{
    CGuardedLine guarded;
    ASSERT_TRUE(guarded.Ready());
    size_t kinds[4] = {};
    for (const std::string& line : GuardedLines()) {
        ASSERT_LE(line.size(), guarded.Room());
        const LineInfo walked = guarded.Classify(line);
        const LineInfo read = classify_line_by_reader(line);
        ASSERT_EQ(walked.kind, read.kind) << line;
        ASSERT_EQ(walked.id, read.id) << line;
        ++kinds[static_cast<int>(read.kind)];
    }
    // Lines of each verdict were walked, not only broken ones.
    EXPECT_GT(kinds[static_cast<int>(MessageKind::Other)], 100u);
    EXPECT_GT(kinds[static_cast<int>(MessageKind::Response)], 100u);
}

// Strings dense with escapes, as a Find page's text item is (an escaped quote every few
// units): runs of two-unit escapes and of the escapes that need a closer look, at every
// offset of the walk's blocks, with a block's last unit a reverse solidus, the closing quote
// right after an escape, bytes that break the string among the escapes, and runs of UTF-8
// sequences (well-formed, cut, or followed by a stray tail unit). Each line is
// also walked ending just before an unreadable page.
TEST(ClassifyLine, StringsDenseWithEscapesKeepTheVerdictAtEveryOffset)
{
    const std::string runs[] = {R"(\"ab\")",       R"(\\)",        R"(\\\")",        R"(x\"\"\"\"\"\"\"\"\"\")",
                                R"(\/\b\f\n\r\t)", R"(\u0041\")",  R"(\"\ud83d\ude00)", R"(\"\ud83d\")",
                                R"(\"\udc00)",     R"(\"\x)",      "\\\"\x01",         "\\\"\xC3\xA9\\\"",
                                "\\\"\xC3\\\"",    "\\\"\xFF",     R"(\"\)",           R"(\"\u00)",
                                "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xE2\x82", "\xC3\xA9\x80",
                                "\xED\xA0\x80",  "\xC3\xA9\x01"};
    CGuardedLine guarded;
    ASSERT_TRUE(guarded.Ready());
    size_t kinds[4] = {};
    for (const std::string& run : runs)
        for (size_t at = 0; at < 70; ++at)
            for (const int repeats : {1, 2, 7}) {
                std::string text(at, 'a');
                for (int k = 0; k < repeats; ++k)
                    text += run;
                for (const std::string& tail : {std::string(), std::string("\",\"m\":1"), std::string(37, 'b')}) {
                    const std::string line = R"({"id":5,"result":")" + text + tail + R"("})";
                    for (size_t cut : {size_t(0), size_t(2)}) {
                        const std::string shown = line.substr(0, line.size() - cut);
                        SCOPED_TRACE(testing::Message() << "at " << at << " repeats " << repeats << ": " << shown);
                        const LineInfo read = classify_line_by_reader(shown);
                        const LineInfo walked = classify_line(shown);
                        ASSERT_EQ(walked.kind, read.kind);
                        ASSERT_EQ(walked.id, read.id);
                        const LineInfo walkedGuarded = guarded.Classify(shown);
                        ASSERT_EQ(walkedGuarded.kind, read.kind);
                        ASSERT_EQ(walkedGuarded.id, read.id);
                        ++kinds[static_cast<int>(read.kind)];
                    }
                }
            }
    EXPECT_GT(kinds[static_cast<int>(MessageKind::Other)], 1000u);
    EXPECT_GT(kinds[static_cast<int>(MessageKind::Response)], 1000u);
}

TEST(IdKey, CanonicalForms)
{
    struct CCase {
        const char* json;
        std::optional<std::string> key;
    };
    const CCase cases[] = {
        {"1", "1"},
        {"-12", "-12"},
        {"1.0", "1.0"},
        {"1e0", "1.0"},
        {"10E-1", "1.0"},
        {"0.1", "0.1"},
        {"1e-1", "0.1"},
        {"2.50", "2.5"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709553000.0"},
        {"-9223372036854775809", "-9223372036854776000.0"},
        {"-0", "0"},
        {"-0.0", "-0.0"},
        {"1e21", "1e21"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        {"0e60", "0.0"},
        {R"("\u001f\u007f\b")", R"("\u001F\b")"},
        {"-9223372036854775808", "-9223372036854775808"},
        {R"("\u0041\/")", R"("A/")"},
        {R"("a\u0000b")", R"("a\u0000b")"},
        {R"("\n\t")", R"("\n\t")"},
        {" null ", "null"},
        {R"({ "a" : [ 1 , "x" ] })", R"({"a":[1,"x"]})"},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"{", std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(id_key(c.json), c.key);
    }
    // Ids match exactly when their keys do.
    EXPECT_EQ(id_key("1.0"), id_key("1e0"));
    EXPECT_EQ(id_key(R"("\u0041")"), id_key(R"("A")"));
    EXPECT_NE(id_key("1"), id_key("1.0"));
    EXPECT_NE(id_key("5"), id_key(R"("5")"));
    // classify_line gives the same canonical text.
    EXPECT_EQ(classify_line(R"({"id":1e0,"method":"m"})").id, id_key("1.0"));
}

TEST(ErrorReply, MembersInNameOrder)
{
    EXPECT_EQ(error_reply("7", "error: a \"quoted\"\nline"),
              R"({"error":{"code":-32000,"message":"error: a \"quoted\"\nline"},"id":7,"jsonrpc":"2.0"})" "\n");
    EXPECT_EQ(error_reply("null", "m"), R"({"error":{"code":-32000,"message":"m"},"id":null,"jsonrpc":"2.0"})" "\n");
    const std::string reply = error_reply(R"("a\"b")", "m");
    const LineInfo info = classify_line(reply);
    EXPECT_EQ(info.kind, MessageKind::Response);
    EXPECT_EQ(info.id, R"("a\"b")");
}

TEST(ScanPrefix, RequestIdsInTheKeptStart)
{
    struct CCase {
        const char* name;
        std::string prefix;
        std::optional<std::string> id;
    };
    const CCase cases[] = {
        {"method_then_id", R"({"method":"m","id":3,"params":"xxxx)", "3"},
        {"id_then_method", R"({"id":"a","method":"m","params":[1,2)", R"("a")"},
        {"white_space", " \n{ \"method\" : \"m\" ,\r\n \"id\" : 4 , \"p\"", "4"},
        {"null_id", R"({"method":"m","id":null,"p":)", "null"},
        {"closing_brace", R"({"method":"m","id":3})", "3"},
        {"method_not_a_string", R"({"method":5,"id":3,"params":"x)", std::nullopt},
        {"no_method", R"({"id":3,"params":"x)", std::nullopt},
        {"id_after_the_cut", R"({"method":"m","params":"xxxxxxxx)", std::nullopt},
        {"number_at_the_cut", R"({"method":"m","id":12)", std::nullopt},
        {"number_before_a_comma", R"({"method":"m","id":12,)", "12"},
        {"tiny_number_id", R"({"method":"m","id":0.)" + std::string(50, '0') + R"(1e-300,"p")", "0.0"},
        {"zero_huge_exponent_id", R"({"method":"m","id":0e60,"p")", "0.0"},
        {"string_at_the_cut", R"({"method":"m","id":"ab)", std::nullopt},
        {"string_ending_at_the_cut", R"({"method":"m","id":"ab")", R"("ab")"},
        {"missing_comma", R"({"method":"m" "id":1,"p")", std::nullopt},
        {"not_an_object", R"(["method","m","id",1])", std::nullopt},
        {"last_method_counts", R"({"method":1,"id":2,"method":"m","p")", "2"},
        {"last_id_counts", R"({"id":1,"method":"m","id":2,"p")", "2"},
        {"member_name_not_a_string", R"({"method":"m",id:1,"p")", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan_prefix_for_request(c.prefix), c.id);
    }
}

// The id member's text exactly as the line holds it: numbers keep every digit and their form.
TEST(IdAsSent, TextOfTheIdMember)
{
    struct CCase {
        const char* name;
        std::string line;
        std::optional<std::string> id;
    };
    const CCase cases[] = {
        {"beyond_64_bits", R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})",
         "123456789012345678901234567890"},
        {"negative_beyond_64_bits", R"({"id":-98765432109876543210})", "-98765432109876543210"},
        {"fraction_kept", R"({"id":1.50,"method":"m"})", "1.50"},
        {"exponent_kept", R"({"method":"m","id":2E+3})", "2E+3"},
        {"string_as_written", R"({"id":"aA"})", R"("aA")"},
        {"white_space_around", R"({ "id" :  42  , "m":1})", "42"},
        {"last_id_counts", R"({"id":1,"id":2})", "2"},
        {"nested_id_ignored", R"({"params":{"id":9},"method":"m"})", std::nullopt},
        {"no_id", R"({"method":"m"})", std::nullopt},
        {"not_an_object", R"([1,2])", std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id_as_sent(c.line), c.id);
    }
}

} // namespace
} // namespace mcp_socket
