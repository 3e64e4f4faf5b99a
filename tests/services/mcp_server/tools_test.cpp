// The tool catalogue: published names, order and hints, the generated input schemas compared
// as whole texts, the added "timeoutSeconds" property and the once-built shared list.

#include "services/mcp_server/tools.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
namespace tools = api::mcp_server::tools;

// Checked at the root of the schemas, and spliced unescaped into the whole-text expectations,
// which works because it holds no character that JSON has to escape.
const std::string Dialect = "https://json-schema.org/draft/2020-12/schema";
// `GetLinesCount` and `Replace` must publish this text for `filepath`, while `CloseDocument` must
// publish a different one. A change of wording in the catalogue has to be repeated here to the
// byte.
const std::string TargetDocument =
    "The target document, or the active document when absent or empty. A file path is opened and becomes the "
    "active document, and one that is already open is activated. A relative path is resolved against the "
    "editor's working directory. A `tempdoc://<id>` path activates that temporary document. A path that cannot "
    "be opened is an error.";
// Part of each published schema through the timeout property, so a single changed character here
// fails both the whole-text tests and the per-tool timeout check.
const std::string TimeoutText =
    "The budget of the call in seconds, counted from when the server accepts it; absent or 0 means the default. "
    "When it passes, the tool stops at its next safe point and the call fails with cancelled; a tool that changes "
    "something may have changed part of it by then. A tool that has not answered 30 seconds after this time, or "
    "whose own wait gives up while its change is still under way (SetCsvMode), fails with notStopped: it may still "
    "finish its change. RunMacro: the editor stops the macro at this time and the call waits for that answer; "
    "notStopped comes 30 seconds after a client's cancel.";

// Returns the text as a JSON string literal, quotes included. A real newline in the text becomes a
// backslash and an n, so expectations can hold descriptions in raw form and still match `dump()`.
std::string Quoted(const std::string& text) { return json(text).dump(); }

// Builds the exact text that `dump()` gives for the property. The keys stand in alphabetical order
// because `nlohmann::json` keeps objects sorted; with any other order the comparison would fail
// although the schema was equivalent.
std::string TimeoutProperty(int defaultSeconds)
{
    return "{\"default\":" + std::to_string(defaultSeconds) + ",\"description\":" + Quoted(TimeoutText) +
           ",\"maximum\":86400,\"minimum\":0,\"type\":\"integer\"}";
}

// Looks a tool up among the published ones and throws if it is absent. Callers dereference the
// result at once, so a missing name ends that test with a readable message instead of a null
// dereference.
const tools::Tool& Published(const std::string& name)
{
    const tools::Tool* tool = tools::find_tool(name);
    if (!tool)
        throw std::runtime_error("not published: " + name);
    return *tool;
}

// Compact text with sorted keys, so equal schemas give equal strings and two tools can be compared
// directly.
std::string SchemaText(const std::string& name) { return Published(name).input_schema->dump(); }

// The rows are filled by position, so the order of the four flags must stay as declared here;
// swapping two of them would still compile and silently change what is expected.
struct CHintsRow {
    const char* name;
    bool readOnly, destructive, idempotent, openWorld;
};

TEST(ToolCatalogue, PublishesEighteenToolsInOrderWithTheirHints)
{
    // Row order is the expected order of publication, since row i is compared with list entry i. A
    // new tool needs its row at the same position as in the catalogue.
    const CHintsRow rows[] = {
        {"Find", true, false, true, false},
        {"GetLinesRange", true, false, true, false},
        {"GetLinesCount", true, false, true, false},
        {"GetDocumentInfo", true, false, true, false},
        {"GetText", true, false, true, false},
        {"GetSelText", true, false, true, false},
        {"Overwrite", false, true, false, false},
        {"Replace", false, true, false, false},
        {"ReplaceDocumentText", false, true, true, false},
        {"SetCaretPos", false, false, true, false},
        {"SelectCell", false, false, true, false},
        {"Filter", false, false, true, false},
        {"OpenDocument", false, false, true, false},
        {"SaveDocument", false, true, true, false},
        {"CloseDocument", false, true, false, false},
        {"EditTemp", false, false, false, false},
        {"RunMacro", false, true, false, true},
        {"SetCsvMode", false, true, true, false},
    };
    const auto& list = tools::TOOLS();
    // An assertion rather than an expectation: the loop runs to the size of the list and indexes
    // `rows` with it, so a longer list would read past the table.
    ASSERT_EQ(list.size(), std::size(rows));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(list[i].name, rows[i].name);
        const json entry = tools::tool_to_json(list[i]);
        // Compared as a whole object, so a hint that is missing, added or not a boolean fails as
        // well as one with the wrong value.
        const json expected = {{"readOnlyHint", rows[i].readOnly},
                               {"destructiveHint", rows[i].destructive},
                               {"idempotentHint", rows[i].idempotent},
                               {"openWorldHint", rows[i].openWorld}};
        EXPECT_EQ(entry["annotations"], expected);
        // Collecting the keys pins the entry to exactly four members. A fifth one, or a dropped
        // one, fails here even if the values checked above are right.
        std::set<std::string> keys;
        for (const auto& [key, value] : entry.items())
            keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"annotations", "description", "inputSchema", "name"}));
        EXPECT_FALSE(entry["description"].get<std::string>().empty());
    }
}

TEST(ToolCatalogue, BuildToolsHasNineteenEntriesWithoutTimeouts)
{
    // `build_tools` returns the list before the platform filter and before the timeout is added,
    // which is why it has one entry more than the published list.
    const std::vector<tools::Tool> built = tools::build_tools();
    ASSERT_EQ(built.size(), 19u);
    // Position 12 matters beyond this test: `OtherShapesOfNote` reads the `FindInFiles` schema
    // from `built[12]`.
    EXPECT_EQ(built[12].name, "FindInFiles");
    EXPECT_EQ(built[13].name, "OpenDocument");
    for (const tools::Tool& tool : built) {
        SCOPED_TRACE(std::string(tool.name));
        const json& schema = *tool.input_schema;
        // `contains("properties")` has to come first, because indexing a const object with a
        // missing key is not allowed. A schema without properties passes.
        EXPECT_FALSE(schema.contains("properties") && schema["properties"].contains("timeoutSeconds"));
    }
    // The published list is the built one without FindInFiles, same descriptions and hints.
    const auto& published = tools::TOOLS();
    // `j` counts published entries and stays put when `FindInFiles` is skipped, so from there on
    // it lags by one: `OpenDocument` is entry 13 of the built list and 12 of the published one.
    size_t j = 0;
    for (const tools::Tool& tool : built) {
        if (tool.name == "FindInFiles")
            continue;
        // Stops the test before `published[j]` can run past the end if the published list is
        // shorter than expected.
        ASSERT_LT(j, published.size());
        EXPECT_EQ(published[j].name, tool.name);
        EXPECT_EQ(published[j].description, tool.description);
        ++j;
    }
}

TEST(ToolCatalogue, OnlyFindInFilesIsWithheldOnThisPlatform)
{
    // The function only answers whether a name is withheld, not whether such a tool exists: "Echo"
    // and the empty string give true. The match is exact, so another case or a trailing space is a
    // different name and gives true too.
    const struct {
        const char* name;
        bool published;
    } cases[] = {{"FindInFiles", false}, {"findInFiles", true}, {"FindInFiles ", true},
                 {"Find", true},         {"Echo", true},        {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::published_on_this_platform(c.name), c.published);
    }
    // Names outside the list are not found, byte for byte.
    for (const char* name : {"FindInFiles", "Echo", "Fail", "Delay", "find", "Find "})
        EXPECT_EQ(tools::find_tool(name), nullptr) << name;
}

TEST(ToolCatalogue, EveryPublishedSchemaCarriesTheTimeoutProperty)
{
    for (const tools::Tool& tool : tools::TOOLS()) {
        SCOPED_TRACE(std::string(tool.name));
        const json& schema = *tool.input_schema;
        // The default budget depends on the tool: 600 seconds for `RunMacro`, 60 for the others.
        const int expected = tool.name == "RunMacro" ? 600 : 60;
        EXPECT_EQ(schema["properties"]["timeoutSeconds"].dump(), TimeoutProperty(expected));
        // Tools without mandatory arguments have no `required` key at all, so it is tested before
        // it is read. Where the key exists it must not name the timeout, or a call that leaves the
        // budget out would be invalid.
        if (schema.contains("required")) {
            for (const json& key : schema["required"])
                EXPECT_NE(key, "timeoutSeconds");
        }
    }
}

// Walks a schema and reports any "$defs" or "$ref", and "title" or "$schema" below the root.
void CheckNoDefinitions(const json& node, bool root, const std::string& path)
{
    // `path` grows by one step per level and is printed on failure, as in
    // "/properties/mode/anyOf/0", so the offending node can be found in a large schema.
    if (node.is_object()) {
        EXPECT_FALSE(node.contains("$defs")) << path;
        EXPECT_FALSE(node.contains("$ref")) << path;
        // Only nodes with a "type" are treated as schemas here. The object under "properties" maps
        // argument names to schemas, and an argument called "title" would be legitimate there.
        if (!root && node.contains("type")) {
            EXPECT_FALSE(node.contains("$schema")) << path;
            EXPECT_FALSE(node.contains("title")) << path;
        }
        // Descends into every value; strings, numbers, booleans and nulls match neither branch and
        // end the recursion.
        for (const auto& [key, value] : node.items())
            CheckNoDefinitions(value, false, path + "/" + key);
    } else if (node.is_array()) {
        // Arrays matter because the alternatives of an `anyOf` are schemas held in one.
        for (size_t i = 0; i < node.size(); ++i)
            CheckNoDefinitions(node[i], false, path + "/" + std::to_string(i));
    }
}

TEST(ToolCatalogue, SchemasAreSelfContainedWithTitleAndDialectAtTheRoot)
{
    for (const tools::Tool& tool : tools::TOOLS()) {
        SCOPED_TRACE(std::string(tool.name));
        const json& schema = *tool.input_schema;
        EXPECT_EQ(schema["$schema"], Dialect);
        EXPECT_TRUE(schema["title"].is_string());
        EXPECT_EQ(schema["type"], "object");
        // With this set to false, an argument not listed under "properties" is invalid. That is
        // why the timeout has to be added to each schema and cannot just be accepted silently.
        EXPECT_EQ(schema["additionalProperties"], false);
        CheckNoDefinitions(schema, true, "");
    }
}

TEST(ToolSchemas, GetLinesCountWhole)
{
    // "$schema" comes first because the dollar sign sorts before letters. There is no "required"
    // key, since the only arguments are an optional path and the timeout.
    const std::string expected =
        "{\"$schema\":\"" + Dialect +
        "\",\"additionalProperties\":false,\"description\":\"The arguments of `GetLinesCount`, as the tool's "
        "`inputSchema` publishes them.\",\"properties\":{\"filepath\":{\"default\":null,\"description\":" +
        Quoted(TargetDocument) + ",\"type\":[\"string\",\"null\"]},\"timeoutSeconds\":" + TimeoutProperty(60) +
        "},\"title\":\"GetLinesCountArgsSchema\",\"type\":\"object\"}";
    EXPECT_EQ(SchemaText("GetLinesCount"), expected);
}

TEST(ToolSchemas, GetSelTextAndEditTempHaveOnlyTheTimeout)
{
    // The title and description belong to the shared empty argument record, not to either tool, so
    // one expected text serves both.
    const std::string expected =
        "{\"$schema\":\"" + Dialect +
        "\",\"additionalProperties\":false,\"description\":\"The arguments of a tool that takes none: an empty "
        "object, and nothing else.\",\"properties\":{\"timeoutSeconds\":" +
        TimeoutProperty(60) + "},\"title\":\"EmptyArgsSchema\",\"type\":\"object\"}";
    EXPECT_EQ(SchemaText("GetSelText"), expected);
    EXPECT_EQ(SchemaText("EditTemp"), expected);
}

TEST(ToolSchemas, FindStartFromIsAnInlineNullableRecord)
{
    // These coordinate texts differ from the ones `SetCaretPos` publishes for its own `x` and `y`,
    // so they are not shared between the two tests.
    const std::string x =
        "The column, counting from 1 in UTF-16 code units from the start of the\nlogical line: a tab is one, a "
        "character outside the Basic Multilingual\nPlane is two. The line length plus one is the end of the line.";
    const std::string y = "The logical line, counting from 1. A filter view does not renumber it.";
    const std::string description =
        "The position to resume from: `startNextFrom` of the previous page. 1-based\nx and y, as `SetCaretPos`: x "
        "counts UTF-16 code units in the logical line,\ny the logical line. Absent starts at the beginning. Valid "
        "only while the\ndocument and the search are unchanged. A value below 1 or beyond the\ncoordinate range is "
        "out of range; a y past the last line and an x past\nits line are clamped.";
    // The record is written out in place, and null is allowed through the type list. There is no
    // "default" key, unlike `maxMatches`, which is nullable and states a null default.
    const std::string expected = "{\"additionalProperties\":false,\"description\":" + Quoted(description) +
                                 ",\"properties\":{\"x\":{\"description\":" + Quoted(x) +
                                 ",\"format\":\"int64\",\"type\":\"integer\"},\"y\":{\"description\":" + Quoted(y) +
                                 ",\"format\":\"int64\",\"type\":\"integer\"}},\"required\":[\"x\",\"y\"],\"type\":["
                                 "\"object\",\"null\"]}";
    const json& schema = *Published("Find").input_schema;
    EXPECT_EQ(schema["properties"]["startFrom"].dump(), expected);
    // A braced list of plain strings makes a JSON array, here with one element. A list of key and
    // value pairs, as in `json({{"type", "string"}})`, makes an object.
    EXPECT_EQ(schema["required"], json({"findString"}));
    // Upper-case flag keys sort before the lower-case ones.
    std::vector<std::string> keys;
    for (const auto& [key, value] : schema["properties"].items())
        keys.push_back(key);
    // Order is by byte value. `FLAG_FIND_SELECT_ALL` precedes `FLAG_FIND_SEL_ONLY` because "E"
    // sorts before the underscore.
    const std::vector<std::string> order = {
        "FLAG_FIND_CASE",     "FLAG_FIND_EXTRACT", "FLAG_FIND_FUZZY",    "FLAG_FIND_NO_OVERLAP",
        "FLAG_FIND_ONLY_WORD", "FLAG_FIND_REG_EXP", "FLAG_FIND_SELECT_ALL", "FLAG_FIND_SEL_ONLY",
        "filepath",           "findString",        "getTotalCount",      "maxMatches",
        "startFrom",          "timeoutSeconds"};
    EXPECT_EQ(keys, order);
    EXPECT_EQ(schema["properties"]["getTotalCount"]["default"], true);
    EXPECT_EQ(schema["properties"]["FLAG_FIND_CASE"].dump(),
              "{\"default\":false,\"description\":\"Matches case.\",\"type\":\"boolean\"}");
    EXPECT_EQ(schema["properties"]["maxMatches"]["type"], json({"integer", "null"}));
    EXPECT_EQ(schema["properties"]["maxMatches"]["default"], nullptr);
}

TEST(ToolSchemas, SetCaretPosPositionIsARequiredRecordWithTheFieldDescription)
{
    const std::string x =
        "The column, counting from 1: the number of UTF-16 code units from the\nstart of the logical line. A tab is "
        "one code unit, and a character\noutside the BMP is two. A value past the end of the line is clamped.";
    const std::string y = "The logical line, counting from 1. A value past the last line is\nclamped to the last line.";
    // The outer description is typed as finished JSON, so its line break is written as an escaped
    // backslash and n. The texts for `x` and `y` hold real newlines and get their escapes from
    // `Quoted`.
    const std::string expected =
        "{\"additionalProperties\":false,\"description\":\"Where to put the caret. A position below 1 or beyond the "
        "coordinate range\\nis an error.\",\"properties\":{\"x\":{\"description\":" +
        Quoted(x) + ",\"format\":\"int64\",\"type\":\"integer\"},\"y\":{\"description\":" + Quoted(y) +
        ",\"format\":\"int64\",\"type\":\"integer\"}},\"required\":[\"x\",\"y\"],\"type\":\"object\"}";
    const json& schema = *Published("SetCaretPos").input_schema;
    EXPECT_EQ(schema["properties"]["position"].dump(), expected);
    EXPECT_EQ(schema["required"], json({"position"}));
    // The property must carry the description of the field itself; this other wording may not turn
    // up anywhere in the schema.
    EXPECT_EQ(schema.dump().find("A 1-based caret position"), std::string::npos);
}

TEST(ToolSchemas, SetCsvModeModeIsHandWritten)
{
    const std::string description =
        "The mode to switch the document to: \"normal\", or the keywords \"csv\", \"tsv\" and \"dsv\", which select "
        "the first three formats in the list like the toolbar buttons do; or the name a format is listed under in "
        "Customize > CSV Formats, such as \"Comma-separated\". A format's shorter toolbar title is accepted too, and "
        "matching ignores case and surrounding spaces.";
    // The second alternative accepts any string, so "Comma-separated" is valid although the enum
    // lacks it. The enum only makes the four keywords visible to the client. "csv" fits both
    // alternatives, which `anyOf` permits.
    const std::string expected = "{\"anyOf\":[{\"enum\":[\"normal\",\"csv\",\"tsv\",\"dsv\"],\"type\":\"string\"},{"
                                 "\"type\":\"string\"}],\"description\":" +
                                 Quoted(description) + "}";
    const json& schema = *Published("SetCsvMode").input_schema;
    EXPECT_EQ(schema["properties"]["mode"].dump(), expected);
    EXPECT_EQ(schema["required"], json({"mode"}));
}

TEST(ToolSchemas, RunMacroWholeWithoutRequired)
{
    // `RunMacro` has its own wording for `filepath`, so the shared target document text cannot be
    // used here.
    const std::string filepath =
        "The document to run the macro against, or the active document when absent\nor empty. A file path is opened "
        "and becomes the active document, and one\nthat is already open is activated; a relative path is resolved "
        "against the\neditor's working directory. A `tempdoc://<id>` path names a temporary\ndocument. This is the "
        "target document, not the macro source.";
    const std::string inlineScript =
        "The macro source text, at most 1 MiB of UTF-8. Runs as V8 unless a\nfirst-line #language pragma selects "
        "\"JScript\" or \"VBScript\". A language\nthe editor cannot run fails with an error; it never runs as another.";
    const std::string macroPath =
        "Path to a macro file, or a `tempdoc://<id>` path naming an open temporary\ndocument that holds the script, "
        "which is read from memory and never saved.\nThe extension picks the language (.js/.jsov JScript, .vb/.vbs "
        "VBScript,\notherwise the default macro language), and a first-line #language pragma\noverrides it; a "
        "tempdoc:// script runs as V8 unless a pragma says otherwise.\nA language the editor cannot run fails with an "
        "error; it never runs as\nanother language.";
    // The shape of an argument that may be left out: null is both an accepted type and the
    // default.
    auto optionalText = [](const std::string& description) {
        return "{\"default\":null,\"description\":" + Quoted(description) + ",\"type\":[\"string\",\"null\"]}";
    };
    // Neither script argument is listed as required, so the schema by itself accepts a call that
    // names no macro source.
    const std::string expected =
        "{\"$schema\":\"" + Dialect +
        "\",\"additionalProperties\":false,\"description\":\"The arguments of `RunMacro`, as the tool's "
        "`inputSchema` publishes them.\",\"properties\":{\"filepath\":" +
        optionalText(filepath) + ",\"inlineScript\":" + optionalText(inlineScript) +
        ",\"macroScriptPath\":" + optionalText(macroPath) + ",\"timeoutSeconds\":" + TimeoutProperty(600) +
        "},\"title\":\"RunMacroArgsSchema\",\"type\":\"object\"}";
    EXPECT_EQ(SchemaText("RunMacro"), expected);
}

TEST(ToolSchemas, GetTextPublishesTheSchemaOfGetLinesRange)
{
    // Equality of the whole text includes the title, so `GetText` publishes the title of the
    // `GetLinesRange` arguments.
    EXPECT_EQ(SchemaText("GetText"), SchemaText("GetLinesRange"));
    const json& schema = *Published("GetText").input_schema;
    EXPECT_EQ(schema["title"], "GetLinesRangeArgsSchema");
    EXPECT_EQ(schema["required"], json({"startLine"}));
    // Lines count from 0 here, hence the minimum of 0, whereas the positions of `Find` and
    // `SetCaretPos` count from 1.
    EXPECT_EQ(schema["properties"]["startLine"].dump(),
              "{\"description\":\"The first line to read, counting from 0.\",\"format\":\"uint64\",\"minimum\":0,"
              "\"type\":\"integer\"}");
    for (const char* key : {"endLine", "maxChars", "startChar"}) {
        EXPECT_EQ(schema["properties"][key]["type"], json({"integer", "null"})) << key;
        EXPECT_EQ(schema["properties"][key]["default"], nullptr) << key;
    }
}

TEST(ToolSchemas, OtherShapesOfNote)
{
    const json& open = *Published("OpenDocument").input_schema;
    // `paths` is a mandatory list of strings, so it must not offer a default.
    EXPECT_EQ(open["properties"]["paths"]["type"], "array");
    EXPECT_EQ(open["properties"]["paths"]["items"], json({{"type", "string"}}));
    EXPECT_FALSE(open["properties"]["paths"].contains("default"));
    EXPECT_EQ(open["required"], json({"paths"}));

    const json& close = *Published("CloseDocument").input_schema;
    EXPECT_FALSE(close.contains("required"));
    EXPECT_NE(close["properties"]["filepath"]["description"], TargetDocument);
    EXPECT_EQ(close["properties"]["force"]["default"], false);

    const json& replace = *Published("Replace").input_schema;
    EXPECT_EQ(replace["required"], json({"findString", "replaceString"}));
    EXPECT_EQ(replace["properties"]["filepath"]["description"], TargetDocument);

    // The unpublished FindInFiles is the one record with an array default.
    const std::vector<tools::Tool> built = tools::build_tools();
    const json& files = *built[12].input_schema;
    EXPECT_EQ(files["properties"]["fileTypes"]["default"], json::array());
    // Arrays keep the order they were given, unlike object keys, so "path" is expected before
    // "findString".
    EXPECT_EQ(files["required"], json({"path", "findString"}));
}

TEST(WithTimeoutSeconds, AddsThePropertyToACopy)
{
    // The input already has a `timeoutSeconds` of type string, which shows that an existing
    // property of that name is replaced, while "a" and "required" are carried over unchanged.
    const auto original = std::make_shared<const json>(json::parse(
        R"({"type":"object","properties":{"a":{"type":"string"},"timeoutSeconds":{"type":"string"}},"required":["a"]})"));
    // The text is taken before the call, so a change made through the shared input would show up
    // in the comparison after it.
    const std::string before = original->dump();
    const auto added = tools::with_timeout_seconds(original, 42);
    EXPECT_EQ(original->dump(), before);
    EXPECT_EQ((*added)["properties"]["a"], json({{"type", "string"}}));
    EXPECT_EQ((*added)["properties"]["timeoutSeconds"].dump(), TimeoutProperty(42));
    EXPECT_EQ((*added)["required"], json({"a"}));

    // A missing "properties" object is created and nothing else is added, not even a "type". If
    // "properties" is something other than an object, the schema comes back as it was.
    const struct {
        const char* name;
        const char* schema;
        const char* expected;  // with T standing for the timeout property
    } cases[] = {
        {"empty_object", "{}", "{\"properties\":{\"timeoutSeconds\":T}}"},
        {"no_properties", "{\"type\":\"object\"}", "{\"properties\":{\"timeoutSeconds\":T},\"type\":\"object\"}"},
        {"properties_not_an_object", "{\"properties\":[1]}", "{\"properties\":[1]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.expected;
        // The capital T occurs only as the placeholder, since `timeoutSeconds` and "type" start
        // with a small one. The last case has none and is compared as written.
        if (const size_t at = expected.find('T'); at != std::string::npos)
            expected.replace(at, 1, TimeoutProperty(7));
        EXPECT_EQ(tools::with_timeout_seconds(std::make_shared<const json>(json::parse(c.schema)), 7)->dump(), expected);
    }
}

TEST(ToolCatalogue, BuiltOnceAndSharedAcrossThreads)
{
    // Each thread writes only its own slot, so no lock is needed. The null start value makes a
    // slot that was never written fail the comparison.
    std::vector<const std::vector<tools::Tool>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &tools::TOOLS(); });
    // All threads must be joined before `seen` is read; joining also makes their writes visible to
    // this one.
    for (std::thread& t : threads)
        t.join();
    // Addresses are compared, not contents: a second list with equal entries would fail.
    for (const auto* list : seen)
        EXPECT_EQ(list, &tools::TOOLS());
    // The cached array text is the entries as tools/list writes them.
    const json array = json::parse(tools::tools_array_text());
    ASSERT_EQ(array.size(), tools::TOOLS().size());
    for (size_t i = 0; i < array.size(); ++i)
        EXPECT_EQ(array[i], tools::tool_to_json(tools::TOOLS()[i]));
    // Two calls must return the same string object, which shows that the text is not built anew
    // for each request.
    EXPECT_EQ(&tools::tools_array_text(), &tools::tools_array_text());
}

// What the tools publish describes this Linux build: no other platform's engines, paths or
// behaviour.
TEST(ToolCatalogue, TextsDescribeThisBuild)
{
    const std::string text = tools::tools_array_text();
    // The search is case-sensitive, and "Mac " has a trailing space so that "RunMacro" does not
    // match. The text is JSON, where a backslash is doubled, so the drive prefix is looked for
    // with two backslashes, written as four in C++.
    for (const char* foreign : {"macOS", "Mac ", "JavaScriptCore", "Windows", "C:\\\\", "Finder", "Cmd+"})
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
}

} // namespace
