// The argument reader against an independent validator: every published input schema is
// compiled by Ajv (draft 2020-12, format checks off) and seeded argument objects are judged
// by both. They must agree, except for the named differences listed below.

#include "services/mcp_server/args.h"
#include "services/mcp_server/tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using nlohmann::json;
namespace args = api::mcp_server::args;
namespace tools = api::mcp_server::tools;
namespace fs = std::filesystem;

// Must stay below 100000: a seed is the tool index times 100000 plus the object's index, so a
// larger count would repeat seeds between tools.
constexpr int ObjectsPerTool = 3000;
// Up to this magnitude a double holds every integer exactly, so an integer in the batch means the
// same to JavaScript as to the reader.
constexpr int64_t Max53 = int64_t(1) << 53;

// ---- Running the validator.

bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

fs::path AjvFolder() { return OV_AJV_WORK; }

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Installs the pinned validator into the build tree when its packages are missing or its
// lock file changed (under a lock, so parallel tests share one install); empty on success.
std::string PrepareAjv()
{
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        return "node is not installed";
    const fs::path folder = AjvFolder();
    const std::string source = OV_AJV_SOURCE;
    // Inside the quoted script, $0 is the source folder, passed as the first operand after it. The
    // install is skipped only if the lock file and validate.js both match and Ajv is present, so
    // an edited validate.js leads to a new install too. The flock file lies beside the work
    // folder, not in it.
    const std::string command =
        "mkdir -p " + Quote(folder) + " && cd " + Quote(folder) + " && flock " + Quote(folder.string() + ".lock") +
        " sh -c 'cmp -s \"$0/package-lock.json\" package-lock.json && cmp -s \"$0/validate.js\" validate.js && "
        "test -f node_modules/ajv/package.json || { cp \"$0/package.json\" \"$0/package-lock.json\" \"$0/validate.js\" . && "
        "npm ci --no-audit --no-fund --loglevel=warn >&2; }' " +
        Quote(source);
    if (std::system(command.c_str()) != 0)
        return "npm ci failed in " + folder.string();
    return {};
}

// Runs the validator over the batch; the verdict line, or empty with the reason in error.
std::string RunAjv(const json& batch, std::string& error)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // batch.
    const fs::path dir = fs::path(testing::TempDir()) / ("ov_ajv_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / "cases.json";
    // The temporary stream closes at the end of this statement, so the whole batch is written
    // before node opens it.
    std::ofstream(input) << batch.dump();
    const std::string command = "node " + Quote(AjvFolder() / "validate.js") + " " + Quote(input);
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 65536> buffer;
        size_t got = 0;
        // The output is drained before pclose, since node could otherwise block on a full pipe and
        // never exit.
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), got);
        // This is a wait status, not the bare exit code: on Linux, exit code 1 appears in the
        // message as 256.
        const int status = ::pclose(pipe);
        if (status != 0)
            error = "the validator failed with status " + std::to_string(status);
    } else {
        error = "cannot start node";
    }
    fs::remove_all(dir);
    // Only verdict characters may remain, because the caller compares the length with the number
    // of cases and indexes into the line.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// ---- Seeded argument objects, made from the published schema.

using Rng = std::mt19937_64;

// Gives 0 to n - 1 and needs n above zero. The plain remainder is the same with every standard
// library, unlike std::uniform_int_distribution, so a seed rebuilds its object anywhere.
size_t Pick(Rng& rng, size_t n) { return size_t(rng() % n); }

json RandomString(Rng& rng)
{
    static const char* const pool[] = {"", "a", " ", "  \t", "tempdoc://1", "/tmp/a.txt", "C:\\x", "\xC3\xA9",
                                       "normal", "csv", "TSV", "\"q\"", "line\nbreak", "\xE3\x80\x80"};
    if (Pick(rng, 4) == 0) {
        std::string s;
        for (size_t n = Pick(rng, 9); n > 0; --n)
            s += char('a' + Pick(rng, 26));
        return s;
    }
    return pool[Pick(rng, std::size(pool))];
}

// The fixed pool pairs limits with the value just above them (1000 and 1001, 86400 and 86401,
// 1000000 and 1000001). With allowNegative, a third of the draws are negative.
json BoundaryInteger(Rng& rng, bool allowNegative)
{
    static const int64_t unsignedPool[] = {0, 1, 2, 999, 1000, 1001, 86400, 86401, 1000000, 1000001, Max53};
    static const int64_t signedPool[] = {-1, -2, -Max53, -1000};
    if (allowNegative && Pick(rng, 3) == 0)
        return signedPool[Pick(rng, std::size(signedPool))];
    if (Pick(rng, 4) == 0)
        return int64_t(rng() % uint64_t(Max53));
    return unsignedPool[Pick(rng, std::size(unsignedPool))];
}

// These keep their ".0" when dumped, so the reader sees a float where JavaScript sees an integer.
json IntegralFloat(Rng& rng)
{
    static const double pool[] = {0.0, 1.0, 2.0, 1000.0, 30.0};
    return pool[Pick(rng, std::size(pool))];
}

// Wrong for most types, not for all: "s" suits a string property and true a boolean. The test
// stays sound because Ajv, not the generator, decides what is valid.
json WrongValue(Rng& rng)
{
    static const json pool[] = {nullptr, true, false, 0, -1, 1.5, 1.0, "s", json::array(), json::object(),
                                json::array({1, 2})};
    return pool[Pick(rng, std::size(pool))];
}

// Expects a type list to have at least two entries with "null" second, as in ["integer", "null"].
// A property with anyOf has no type here and counts as not nullable.
bool Nullable(const json& property)
{
    return property.contains("type") && property["type"].is_array() && property["type"][1] == "null";
}

// Gives the first entry of a type list. The empty result for a property without a type matches no
// branch in the callers, so an unknown key is never taken for a position.
std::string TypeOf(const json& property)
{
    if (property.contains("anyOf"))
        return "string";
    if (!property.contains("type"))
        return {};
    const json& type = property["type"];
    return type.is_array() ? type[0].get<std::string>() : type.get<std::string>();
}

json Coordinate(Rng& rng)
{
    if (Pick(rng, 10) == 0)
        return Pick(rng, 2) ? json(-Max53) : json(Max53);
    return int64_t(Pick(rng, 200)) - 20;
}

json ValidPosition(Rng& rng)
{
    const json x = Coordinate(rng), y = Coordinate(rng);
    if (Pick(rng, 3) == 0)
        return json::array({x, y});
    return {{"x", x}, {"y", y}};
}

// Cases 6 and 7 are wrong only for the reader's strict numbers: Ajv accepts {"x": 2.0, "y": 1},
// while the reader refuses the float.
json FaultyPosition(Rng& rng)
{
    switch (Pick(rng, 9)) {
    case 0:
        return {{"x", 1}};
    case 1:
        return {{"x", 1}, {"y", 2}, {"z", 0}};
    case 2:
        return json::array({3});
    case 3:
        return json::array({3, 7, 9});
    case 4:
        return json::array({"1", 2});
    case 5:
        return {{"x", 1.5}, {"y", 1}};
    case 6:
        return {{"x", 2.0}, {"y", 1}};
    case 7:
        return json::array({1.0, 2});
    default:
        return WrongValue(rng);
    }
}

// Valid means of the right type. An integer may still break a record check, as maxMatches 1001
// does, and that is how the record check difference gets met.
json ValidValue(const std::string& key, const json& property, Rng& rng)
{
    if (Nullable(property) && Pick(rng, 8) == 0)
        return nullptr;
    const std::string type = TypeOf(property);
    if (type == "string")
        return RandomString(rng);
    if (type == "boolean")
        return Pick(rng, 2) == 0;
    if (type == "array") {
        json list = json::array();
        for (size_t n = Pick(rng, 4); n > 0; --n)
            list.push_back(RandomString(rng));
        return list;
    }
    if (type == "object")
        return ValidPosition(rng);
    // Integers arrive here, after the other types have returned. One in twelve becomes an integral
    // float.
    if (Pick(rng, 12) == 0)
        return IntegralFloat(rng);
    if (key == "timeoutSeconds")
        return Pick(rng, 2) ? json(int64_t(Pick(rng, 86401))) : json(Pick(rng, 2) ? 0 : 86400);
    return BoundaryInteger(rng, false);
}

json FaultyValue(const json& property, Rng& rng)
{
    const std::string type = TypeOf(property);
    if (type == "object")
        return FaultyPosition(rng);
    if (type == "array") {
        static const json pool[] = {"a.txt", json::array({1}), json::array({nullptr}), json::array({"a", false}),
                                    json::object()};
        return Pick(rng, 3) ? pool[Pick(rng, std::size(pool))] : WrongValue(rng);
    }
    if (type == "integer" && Pick(rng, 2) == 0)
        return Pick(rng, 2) ? BoundaryInteger(rng, true) : json("1");
    return WrongValue(rng);
}

// Needs a schema with at least one property, because faultAt is picked among them.
json MakeObject(const json& schema, Rng& rng)
{
    static const char* const unknownKeys[] = {"x", "zz", "filePath", "flag_find_case", "timeoutseconds", "", "Z"};
    const json& properties = schema["properties"];
    const json required = schema.value("required", json::array());
    auto isRequired = [&](const std::string& key) {
        for (const json& r : required)
            if (r == key)
                return true;
        return false;
    };
    // Most objects are clean; some carry one fault, a few many.
    const size_t mode = Pick(rng, 10);
    const size_t faultAt = Pick(rng, properties.size());
    json object = json::object();
    size_t index = 0;
    for (const auto& [key, property] : properties.items()) {
        // Modes 0 to 5 add no fault, 6 to 8 put one at faultAt, and 9 gives each property a chance
        // of one in four.
        const bool faulty = (mode >= 6 && mode <= 8 && index == faultAt) || (mode == 9 && Pick(rng, 4) == 0);
        ++index;
        // A required key is left out about once in 40 draws, an optional one half the time. A
        // faulty property is added whatever this draw says.
        const bool present = isRequired(key) ? Pick(rng, 40) != 0 : Pick(rng, 2) == 0;
        if (faulty)
            object[key] = FaultyValue(property, rng);
        else if (present)
            object[key] = ValidValue(key, property, rng);
    }
    if (Pick(rng, 12) == 0) {
        const std::string key = unknownKeys[Pick(rng, std::size(unknownKeys))];
        // Without this test, a name that the schema does publish would have its value overwritten
        // by a wrong one.
        if (!properties.contains(key))
            object[key] = WrongValue(rng);
    }
    return object;
}

// ---- Judging one object.

// Integral floats replaced by integers: what JavaScript reads from the same text.
json AsJavaScriptReads(const json& value)
{
    // 2.0 becomes 2, while 1.5 truncates to 1, compares unequal and stays. The cast needs a value
    // that fits int64_t, which holds for the small floats generated here.
    if (value.is_number_float() && value.get<double>() == double(int64_t(value.get<double>())))
        return int64_t(value.get<double>());
    if (value.is_structured()) {
        json copy = value;
        for (auto& element : copy)
            element = AsJavaScriptReads(element);
        return copy;
    }
    return value;
}

// Positions given as two-element arrays rewritten as objects.
json WithPositionObjects(const json& object, const json& schema)
{
    json copy = object;
    for (auto& [key, value] : copy.items()) {
        const json& property = schema["properties"].value(key, json::object());
        // Arrays of other lengths stay as they are, since both sides refuse them. [3, 7] becomes
        // {"x": 3, "y": 7}.
        if (value.is_array() && TypeOf(property) == "object" && value.size() == 2)
            value = {{"x", value[0]}, {"y", value[1]}};
    }
    return copy;
}

bool HasArrayPosition(const json& object, const json& schema)
{
    return WithPositionObjects(object, schema).dump() != object.dump();
}

struct CVerdict {
    bool accepted;
    std::string message;
};

// Goes through text so that the reader gets the number types a real parse yields: a non-negative
// int64_t, for example, comes back as unsigned.
CVerdict Parse(const std::string& tool, const json& object)
{
    auto parsed = args::parse_args(tool, json::parse(object.dump()), "toolcall_x");
    if (parsed.index() == 0)
        return {true, {}};
    return {false, std::get<1>(parsed).message};
}

// Works by exclusion: a message that starts with none of the three other prefixes counts as a
// record check, so a new kind of reading error needs its prefix added here.
bool IsRecordCheck(const std::string& message)
{
    return message.rfind("invalid arguments: ", 0) != 0 && message.rfind("timeoutSeconds must", 0) != 0 &&
           message.rfind("unknown tool", 0) != 0;
}

// The names of the known differences; "" when both agree, "mismatch" otherwise.
const char* RecordCheckDifference = "record checks (maxMatches, maxChars, the macro sources)";
const char* ArrayPositionDifference = "a position given as a two-element array";
const char* IntegralFloatDifference = "an integral float such as 1.0, which JavaScript reads as an integer";

std::string Classify(const std::string& tool, const json& schema, const json& object, bool ajv, int companion,
                     const std::string& verdicts)
{
    const CVerdict ours = Parse(tool, object);
    if (ours.accepted == ajv)
        return "";
    if (!ours.accepted && ajv && IsRecordCheck(ours.message))
        return RecordCheckDifference;
    // The companion is the same object with its positions as objects. If Ajv accepts that one, the
    // array form was its only objection.
    if (ours.accepted && !ajv && companion >= 0 && verdicts[size_t(companion)] == '1')
        return ArrayPositionDifference;
    const json read = AsJavaScriptReads(object);
    if (!ours.accepted && read.dump() != object.dump()) {  // json equality ignores 1.0 versus 1
        // The verdict of Ajv can be reused because JavaScript reads both texts alike. With
        // maxMatches 1.0 the reader refuses and Ajv accepts; read again as 1, both accept. The
        // recursion goes one level deep, as no integral float is left to replace.
        const std::string inner = Classify(tool, schema, read, ajv, companion, verdicts);
        if (inner != "mismatch")
            return IntegralFloatDifference;
    }
    return "mismatch";
}

TEST(ParseArgsAgainstAjv, AgreesOnSeededObjects)
{
    // Without the validator the test is skipped on a developer's machine but fails under CI, where
    // a skip could go unnoticed.
    if (const std::string missing = PrepareAjv(); !missing.empty()) {
        if (UnderCi())
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    struct CCase {
        size_t tool;
        uint64_t seed;
        json object;
        int companion;  // index of the object with positions rewritten, or -1
    };
    const auto& list = tools::TOOLS();
    json batch = {{"schemas", json::array()}, {"cases", json::array()}};
    std::vector<CCase> cases;
    size_t next = 0;
    for (size_t t = 0; t < list.size(); ++t) {
        batch["schemas"].push_back(*list[t].input_schema);
        const json& schema = *list[t].input_schema;
        for (int i = 0; i < ObjectsPerTool; ++i) {
            // Each object has its own generator, so the seed in a failure message is enough to
            // rebuild it: 300042 is object 42 of tool 3.
            const uint64_t seed = t * 100000 + uint64_t(i);
            Rng rng(seed);
            CCase c{t, seed, MakeObject(schema, rng), -1};
            batch["cases"].push_back(json::array({t, c.object}));
            ++next;
            if (HasArrayPosition(c.object, schema)) {
                // The companion directly follows its object in the batch. If the object is entry
                // 7, next is already 8 here, so companion becomes 8 and next 9.
                c.companion = int(next++);
                batch["cases"].push_back(json::array({t, AsJavaScriptReads(WithPositionObjects(c.object, schema))}));
            }
            cases.push_back(std::move(c));
        }
    }
    std::string error;
    const std::string verdicts = RunAjv(batch, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(verdicts.size(), next);

    std::map<std::string, int> counts;
    int agreedValid = 0, mismatches = 0;
    size_t at = 0;
    for (const CCase& c : cases) {
        const std::string tool(list[c.tool].name);
        const bool ajv = verdicts[at] == '1';
        // Steps over the companion's verdict too; a wrong step would shift every later verdict.
        at += c.companion >= 0 ? 2 : 1;
        const std::string difference = Classify(tool, *list[c.tool].input_schema, c.object, ajv, c.companion, verdicts);
        if (difference.empty()) {
            agreedValid += ajv;
            continue;
        }
        ++counts[difference];
        // All mismatches are counted, but only the first ten are printed.
        if (difference == "mismatch" && ++mismatches <= 10) {
            ADD_FAILURE() << "tool " << tool << ", seed " << c.seed << ", object " << c.object.dump() << ": Ajv "
                          << (ajv ? "accepts" : "refuses") << ", the reader "
                          << (Parse(tool, c.object).accepted ? "accepts" : "refuses: " + Parse(tool, c.object).message);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Each known difference is met, and the objects exercise both verdicts.
    for (const char* name : {RecordCheckDifference, ArrayPositionDifference, IntegralFloatDifference})
        EXPECT_GT(counts[name], 0) << name;
    // Guards against a generator that makes nearly everything valid or invalid: of 1000 cases, 201
    // to 799 must be accepted by both.
    EXPECT_GT(agreedValid, int(cases.size() / 5));
    EXPECT_LT(agreedValid, int(cases.size() * 4 / 5));
}

} // namespace
