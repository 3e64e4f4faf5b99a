// dialogs_join: joins the dialog resources of the source tree into one file per language.
//
//   dialogs_join <resources/dialogs> <output folder>
//
// The source tree holds a folder per language (en-US, de-DE, ...) with one template object
// per dialog in "<name>.json", the named menus in "_menus.json" and the plug-in strings in
// "_plugInStrings.json", and beside the folders the tables every language shares:
// "_toolbarImages.json", "_resize.json" and "_resizeHorizontal.json". The tool writes
// "dialogs-<language>.json" for every language folder ({"<language>": {templates, "$menus",
// "$plugInStrings"}, "$toolbarImages", "$resize", "$resizeHorizontal"}, keys sorted so the
// output is the same on every run) and "dialogs.json", the English content, which serves a
// language without a file of its own. A malformed file is refused with its name and line,
// and nothing is written.

#include "app/dialogs/model/control_kinds.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes the parser refuse strings that are not valid UTF-8; without this flag such bytes would
// pass through to the joined files. No leniency flag is set, so comments, trailing commas and text
// after the root value are errors too.
constexpr rapidjson::ParseFlag Flags = rapidjson::ParseFlag(rapidjson::kParseValidateEncodingFlag);

/// A parsed source file and the line on which each of its values begins.
struct CSourceFile {
    std::string path;
    rapidjson::Document document;
    // Keyed by the address of the value inside document, so an entry is of use only while that
    // value stays where it was parsed. ReadSource fills it.
    std::unordered_map<const rapidjson::Value*, size_t> lines;

    size_t LineOf(const rapidjson::Value& value) const
    {
        const auto it = lines.find(&value);
        return it == lines.end() ? 1 : it->second;
    }
};

/// The reason a file is refused.
struct CRefusal {
    std::string path;
    // 0 stands for the file or folder as a whole; Refuse then prints the path without a line
    // number.
    size_t line = 0;
    std::string reason;
};

/// A string stream that counts the lines it has read.
struct CLineStream {
    using Ch = char;
    // Keeps pointers into text, so the string must outlive the stream and stay unchanged while it
    // is read. The terminating zero of c_str() is what tells the parser that the input has ended.
    explicit CLineStream(const std::string& text) : begin(text.c_str()), at(text.c_str()) {}
    Ch Peek() const { return *at; }
    Ch Take()
    {
        const Ch c = *at++;
        line += c == '\n';
        return c;
    }
    size_t Tell() const { return size_t(at - begin); }
    // The four output functions are there because rapidjson's stream concept asks for them. They
    // are used for parsing in place, which this tool does not do, so they have nothing to write.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    const Ch* begin;
    const Ch* at;
    size_t line = 1;
};

/// Hands every event on to the document and notes the line of each value as it begins.
template <typename THandler>
struct CLineNoter {
    // The comma expression yields true, so that each handler below can chain its event to the
    // document with &&. The reader reports a string or number once it has consumed it, but neither
    // can span lines, so the current line is also the one it began on.
    bool Note() { return lines.push_back(stream.line), true; }
    bool Null() { return Note() && handler.Null(); }
    bool Bool(bool b) { return Note() && handler.Bool(b); }
    bool Int(int i) { return Note() && handler.Int(i); }
    bool Uint(unsigned i) { return Note() && handler.Uint(i); }
    bool Int64(int64_t i) { return Note() && handler.Int64(i); }
    bool Uint64(uint64_t i) { return Note() && handler.Uint64(i); }
    bool Double(double d) { return Note() && handler.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return Note() && handler.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return Note() && handler.String(s, n, copy); }
    bool StartObject() { return Note() && handler.StartObject(); }
    // Does not note a line, since WalkInOrder lists values and not member names. A note here would
    // shift the pairing for everything after it; the same holds for the two End events.
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return handler.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return handler.EndObject(n); }
    bool StartArray() { return Note() && handler.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return handler.EndArray(n); }

    // The noter owns nothing: document, stream and line list belong to ReadSource. The stream has
    // to be the very one the reader consumes, or its line count would stand still.
    THandler& handler;
    CLineStream& stream;
    std::vector<size_t>& lines;
};

/// The values of a document in the order their events came: the value, then its members or
/// elements.
void WalkInOrder(const rapidjson::Value& value, std::vector<const rapidjson::Value*>& order)
{
    order.push_back(&value);
    if (value.IsObject())
        for (const auto& member : value.GetObject())
            WalkInOrder(member.value, order);
    else if (value.IsArray())
        for (const rapidjson::Value& element : value.GetArray())
            WalkInOrder(element, order);
}

// Parses the file and pairs its values with their lines. On failure it returns nullopt with
// refusal filled in, and on success it leaves refusal alone, so callers may read refusal only
// after a nullopt.
std::optional<CSourceFile> ReadSource(const fs::path& path, std::optional<CRefusal>& refusal)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        refusal = CRefusal{path.string(), 0, "cannot be read"};
        return std::nullopt;
    }
    const std::string text = bytes.str();
    CSourceFile file;
    file.path = path.string();
    CLineStream stream(text);
    std::vector<size_t> lines;
    rapidjson::Reader reader;
    // Populate hands the document to this function as the event handler and takes over the built
    // value only if it returns true. The noter sits between the reader and the document, so one
    // pass yields both the values and their lines.
    auto generate = [&](rapidjson::Document& document) {
        CLineNoter<rapidjson::Document> noter{document, stream, lines};
        return !reader.Parse<Flags>(stream, noter).IsError();
    };
    file.document.Populate(generate);
    if (reader.HasParseError()) {
        const size_t offset = std::min(reader.GetErrorOffset(), text.size());
        refusal = CRefusal{file.path, size_t(1 + std::count(text.begin(), text.begin() + ptrdiff_t(offset), '\n')),
                           std::string("is not JSON: ") + rapidjson::GetParseError_En(reader.GetParseErrorCode())};
        return std::nullopt;
    }
    std::vector<const rapidjson::Value*> order;
    WalkInOrder(file.document, order);
    // Entry i of both lists belongs to the same value, so this must run after Populate has put the
    // root in its place and before file is moved to the caller.
    for (size_t i = 0; i < order.size() && i < lines.size(); ++i)
        file.lines.emplace(order[i], lines[i]);
    return file;
}

bool IsStringArray(const rapidjson::Value& value)
{
    // An empty array passes, since all_of holds for an empty range. IsArray has to come first
    // because Begin and End may be called only on an array.
    return value.IsArray() && std::all_of(value.Begin(), value.End(), [](const rapidjson::Value& v) { return v.IsString(); });
}

bool IsNumberArray(const rapidjson::Value& value, rapidjson::SizeType count)
{
    // Fractions are accepted as well as whole numbers; only the count and the numeric type are
    // checked.
    return value.IsArray() && value.Size() == count &&
           std::all_of(value.Begin(), value.End(), [](const rapidjson::Value& v) { return v.IsNumber(); });
}

std::string Name(const rapidjson::Value& value)
{
    // Takes the length from the value instead of searching for a terminator, so a string with an
    // escaped zero character is kept whole. The value must be a string.
    return std::string(value.GetString(), value.GetStringLength());
}

// Checks the shape of one source file. The public check methods walk a parsed value and report
// through Refuse, which does not stop them; the caller runs the one that fits the file and then
// looks at refusal. Use a fresh checker for each file, as the path and the kept fault belong to
// one file.
class CChecker {
public:
    explicit CChecker(const CSourceFile& file) : m_file(file) {}

    /// The first fault of the file, if any.
    std::optional<CRefusal> refusal;

    void Refuse(const rapidjson::Value& at, std::string reason)
    {
        // Later faults are dropped, so checks may carry on after a refusal without overwriting it.
        // First means first in the order of checking: a bad "caption" is reported before a bad
        // "size" even if "size" stands higher in the file.
        if (!refusal)
            refusal = CRefusal{m_file.path, m_file.LineOf(at), std::move(reason)};
    }

    void Template(const rapidjson::Value& object)
    {
        if (!object.IsObject())
            return Refuse(object, "a dialog template must be a JSON object");
        // An absent "caption" or "size" is accepted, but a null one is not, because the member
        // then exists with the wrong type.
        const auto caption = object.FindMember("caption");
        if (caption != object.MemberEnd() && !caption->value.IsString())
            Refuse(caption->value, "\"caption\" must be a string");
        const auto size = object.FindMember("size");
        if (size != object.MemberEnd() && !IsNumberArray(size->value, 2))
            Refuse(size->value, "\"size\" must be an array of two numbers");
        const auto controls = object.FindMember("controls");
        if (controls == object.MemberEnd() || !controls->value.IsArray())
            return Refuse(object, "a dialog template needs a \"controls\" array");
        // One set for the whole template, so identifiers must be unique within a dialog but may
        // recur in another one.
        std::set<std::string> ids;
        for (const rapidjson::Value& control : controls->value.GetArray())
            Control(control, ids);
    }

    void Control(const rapidjson::Value& control, std::set<std::string>& ids)
    {
        // The two early returns guard what follows: FindMember may be called only on an object,
        // and the kind must be a string before Name reads it. Later faults do not return, since
        // the remaining checks do not depend on them.
        if (!control.IsObject())
            return Refuse(control, "a control must be a JSON object");
        const auto kind = control.FindMember("t");
        if (kind == control.MemberEnd() || !kind->value.IsString())
            return Refuse(control, "a control needs its kind \"t\" as a string");
        // Placeholder is taken to mean that the word is not a known kind, so a template cannot ask
        // for a placeholder by name.
        if (OVControlKindOfWord(Name(kind->value)) == OVControlKind::Placeholder)
            Refuse(kind->value, "unknown control kind \"" + Name(kind->value) + "\"");
        for (const char* key : {"s", "id"}) {
            const auto member = control.FindMember(key);
            if (member != control.MemberEnd() && !member->value.IsString())
                Refuse(member->value, std::string("\"") + key + "\" must be a string");
        }
        const auto rect = control.FindMember("r");
        if (rect != control.MemberEnd() && !IsNumberArray(rect->value, 4))
            Refuse(rect->value, "\"r\" must be an array of four numbers");
        const auto words = control.FindMember("f");
        if (words != control.MemberEnd() && !IsStringArray(words->value))
            Refuse(words->value, "\"f\" must be an array of strings");
        const auto id = control.FindMember("id");
        // An empty identifier may be repeated, as may a missing one. The type is tested again
        // because a non-string "id" was refused above without leaving the method. insert returns
        // false in second when the name is already in the set, which is how the duplicate shows.
        if (id != control.MemberEnd() && id->value.IsString() && id->value.GetStringLength() > 0 &&
            !ids.insert(Name(id->value)).second)
            Refuse(id->value, "the identifier \"" + Name(id->value) + "\" is used twice");
    }

    // Calls itself for submenus. In ["File", [["Open", 7]]] the outer entry has two elements and a
    // string title, its second element is an array and is checked as a menu, and there ["Open", 7]
    // passes with a whole number as identifier. A submenu must therefore be non-empty too.
    void MenuEntries(const rapidjson::Value& entries)
    {
        if (!entries.IsArray() || entries.Empty())
            return Refuse(entries, "a menu must be a non-empty array of entries");
        for (const rapidjson::Value& entry : entries.GetArray()) {
            // Anything that is not an array counts as a separator, whatever its type, so its
            // content is not checked.
            if (!entry.IsArray())
                continue;  // a separator
            if (entry.Size() != 2 || !entry[0].IsString())
                return Refuse(entry, "a menu entry must be [title, identifier] or [title, [entries]]");
            if (entry[1].IsArray())
                MenuEntries(entry[1]);
            else if (!entry[1].IsString() && !entry[1].IsInt64() && !entry[1].IsUint64())
                Refuse(entry[1], "a menu item's identifier must be a string or a whole number");
        }
    }

    void Menus(const rapidjson::Value& menus)
    {
        if (!menus.IsObject())
            return Refuse(menus, "the menus must be a JSON object of menu name to entries");
        for (const auto& member : menus.GetObject())
            MenuEntries(member.value);
    }

    void PlugInStrings(const rapidjson::Value& strings)
    {
        if (!strings.IsObject())
            return Refuse(strings, "the plug-in strings must be a JSON object of plug-in name to strings");
        for (const auto& plugIn : strings.GetObject()) {
            if (!plugIn.value.IsObject()) {
                Refuse(plugIn.value, "the strings of a plug-in must be a JSON object");
                // The loop below may run only on an object, so a plug-in of the wrong type is
                // skipped once it has been refused.
                continue;
            }
            for (const auto& text : plugIn.value.GetObject())
                if (!text.value.IsString())
                    Refuse(text.value, "a plug-in string must be a string");
        }
    }

    void ToolbarImages(const rapidjson::Value& images)
    {
        if (!images.IsObject())
            return Refuse(images, "the toolbar images must be a JSON object of command to image number");
        for (const auto& member : images.GetObject())
            if (!member.value.IsInt64())
                Refuse(member.value, "a toolbar image number must be a whole number");
    }

    void Resize(const rapidjson::Value& rules)
    {
        if (!rules.IsObject())
            return Refuse(rules, "the resize rules must be a JSON object of dialog name to rules");
        for (const auto& dialog : rules.GetObject()) {
            if (!dialog.value.IsArray()) {
                Refuse(dialog.value, "the resize rules of a dialog must be an array");
                continue;
            }
            // The size is tested before the elements, so rule[0] to rule[2] are read only when all
            // three exist.
            for (const rapidjson::Value& rule : dialog.value.GetArray())
                if (!rule.IsArray() || rule.Size() != 3 || !rule[0].IsString() || !rule[1].IsInt64() || !rule[2].IsInt64())
                    Refuse(rule, "a resize rule must be [identifier, flags, categories]");
        }
    }

    void ResizeHorizontal(const rapidjson::Value& names)
    {
        if (!IsStringArray(names))
            Refuse(names, "the dialogs that resize horizontally must be an array of names");
    }

private:
    // A reference, not a copy: the file must outlive the checker, and LineOf finds lines only for
    // values of this very file.
    const CSourceFile& m_file;
};

/// Writes value with the members of every object sorted by key.
void WriteSorted(const rapidjson::Value& value, rapidjson::Writer<rapidjson::StringBuffer>& writer)
{
    if (value.IsObject()) {
        std::vector<const rapidjson::Value::Member*> members;
        for (const auto& member : value.GetObject())
            members.push_back(&member);
        // Compares bytes, and a name that is a prefix of another comes first: "$resize",
        // "$resizeHorizontal", "$toolbarImages", "en-US". The stable sort keeps members with equal
        // names in source order, so repeated names cannot change the output between runs.
        std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
            return std::string_view(a->name.GetString(), a->name.GetStringLength()) <
                   std::string_view(b->name.GetString(), b->name.GetStringLength());
        });
        writer.StartObject();
        for (const auto* member : members) {
            writer.Key(member->name.GetString(), member->name.GetStringLength());
            WriteSorted(member->value, writer);
        }
        writer.EndObject();
    } else if (value.IsArray()) {
        // Arrays keep their order, since position carries meaning there, as in the rectangle of a
        // control; only objects inside them are sorted.
        writer.StartArray();
        for (const rapidjson::Value& element : value.GetArray())
            WriteSorted(element, writer);
        writer.EndArray();
    } else {
        value.Accept(writer);
    }
}

// Writes beside the target and renames at the end, so a failure while writing leaves an existing
// target as it was. Returns false if opening, writing or renaming fails.
bool WriteFile(const fs::path& path, const std::string& text)
{
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open also ends here, because the stream keeps its fail bit. The enclosing block
        // closes the file before the rename, which matters on Windows, where an open file may not
        // be renamed.
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

/// The shared tables, each read from its file beside the language folders when present.
struct CSharedTable {
    const char* file;
    const char* key;
    // A pointer to the CChecker method that fits the table, so main can treat the shared tables
    // alike. A new shared table needs a checker method and a row below, and the message in main
    // that lists the file names.
    void (CChecker::*check)(const rapidjson::Value&);
};
constexpr CSharedTable SharedTables[] = {
    {"_toolbarImages.json", "$toolbarImages", &CChecker::ToolbarImages},
    {"_resize.json", "$resize", &CChecker::Resize},
    {"_resizeHorizontal.json", "$resizeHorizontal", &CChecker::ResizeHorizontal},
};

// Prints the refusal and returns the exit code, so main can return the call directly. It states
// that nothing was written, so it may be used only before the output loop.
int Refuse(const CRefusal& refusal)
{
    if (refusal.line)
        std::fprintf(stderr, "%s:%zu: %s\n", refusal.path.c_str(), refusal.line, refusal.reason.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", refusal.path.c_str(), refusal.reason.c_str());
    std::fprintf(stderr, "dialogs_join: nothing was written\n");
    return 1;
}

// The order in which a directory is iterated is unspecified. Sorting makes the run repeatable,
// including which of several faulty files is reported.
std::vector<fs::path> SortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

// Works in three stages: read and check the shared tables while collecting the language folders,
// build the text of each output in memory, then write. Keeping all writing after the last check is
// what lets a refusal leave the output folder untouched. Exit codes are 0 for success, 1 for a
// refusal or a failed write and 2 for wrong usage.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialogs_join <resources/dialogs> <output folder>\n");
        return 2;
    }
    const fs::path root = argv[1], output = argv[2];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "%s: not a folder\n", root.c_str());
        return 1;
    }
    std::optional<CRefusal> refusal;
    // Everything read stays alive until the output is written: the joined documents copy from it.
    std::vector<std::unique_ptr<CSourceFile>> files;
    // Returns null when the file was refused, with the reason in refusal. The files are held by
    // unique_ptr so that the returned pointer stays valid when the vector grows.
    auto read = [&](const fs::path& path) -> const CSourceFile* {
        std::optional<CSourceFile> file = ReadSource(path, refusal);
        if (!file)
            return nullptr;
        files.push_back(std::make_unique<CSourceFile>(std::move(*file)));
        return files.back().get();
    };

    rapidjson::Document shared(rapidjson::kObjectType);
    auto& allocator = shared.GetAllocator();
    std::vector<fs::path> languages;
    for (const fs::path& entry : SortedEntries(root)) {
        const std::string name = entry.filename().string();
        // Any folder is taken as a language and named after it; there is no list of known
        // languages. Its content is read only after all shared tables have been checked.
        if (fs::is_directory(entry, ec)) {
            languages.push_back(entry);
            continue;
        }
        const CSharedTable* table = nullptr;
        for (const CSharedTable& candidate : SharedTables)
            if (name == candidate.file)
                table = &candidate;
        if (!table)
            return Refuse({entry.string(), 0, "is not a table of the dialog resources (expected a language folder or one of "
                                              "_toolbarImages.json, _resize.json, _resizeHorizontal.json)"});
        const CSourceFile* file = read(entry);
        if (!file)
            return Refuse(*refusal);
        CChecker checker(*file);
        (checker.*table->check)(file->document);
        if (checker.refusal)
            return Refuse(*checker.refusal);
        // The value is copied into shared's allocator, since a rapidjson value and its members
        // must be allocated from the same one.
        shared.AddMember(rapidjson::Value(table->key, allocator), rapidjson::Value(file->document, allocator), allocator);
    }
    // Checked before any language folder is read, because "dialogs.json" is made from the en-US
    // output and would otherwise be missing.
    if (std::none_of(languages.begin(), languages.end(), [](const fs::path& p) { return p.filename() == "en-US"; }))
        return Refuse({(root / "en-US").string(), 0, "is missing: English is the language every other falls back to"});

    // Filled completely before the first write, and ordered by file name.
    std::map<std::string, std::string> outputs;
    for (const fs::path& folder : languages) {
        const std::string language = folder.filename().string();
        rapidjson::Document joined(rapidjson::kObjectType);
        auto& joinedAllocator = joined.GetAllocator();
        rapidjson::Value section(rapidjson::kObjectType);
        for (const fs::path& entry : SortedEntries(folder)) {
            const std::string name = entry.filename().string();
            // Stricter than the root folder: subfolders and other files are refused, not skipped.
            // A file named just ".json" has no extension by the rules of std::filesystem and is
            // refused as well, so the names below have at least one character before the
            // extension.
            if (entry.extension() != ".json" || fs::is_directory(entry, ec))
                return Refuse({entry.string(), 0, "is not a JSON file of the dialog resources"});
            const CSourceFile* file = read(entry);
            if (!file)
                return Refuse(*refusal);
            CChecker checker(*file);
            std::string key;
            if (name == "_menus.json") {
                checker.Menus(file->document);
                key = "$menus";
            } else if (name == "_plugInStrings.json") {
                checker.PlugInStrings(file->document);
                key = "$plugInStrings";
            } else if (name[0] == '_') {
                // Names beginning with an underscore are reserved for tables, so a misspelt
                // "_menu.json" is refused here and does not become a dialog called "_menu".
                return Refuse({entry.string(), 0, "is not a table of a language (expected _menus.json or _plugInStrings.json)"});
            } else {
                checker.Template(file->document);
                // The file name without its last extension becomes the dialog's key: "about.json"
                // gives "about".
                key = entry.stem().string();
            }
            if (checker.refusal)
                return Refuse(*checker.refusal);
            section.AddMember(rapidjson::Value(key.c_str(), rapidjson::SizeType(key.size()), joinedAllocator),
                              rapidjson::Value(file->document, joinedAllocator), joinedAllocator);
        }
        // AddMember moves section into joined and leaves it null, so it must be complete by now.
        // No copy is needed because section was built with joined's allocator.
        joined.AddMember(rapidjson::Value(language.c_str(), rapidjson::SizeType(language.size()), joinedAllocator), section,
                         joinedAllocator);
        // Each language gets its own copy of the shared tables, as AddMember would otherwise empty
        // them for the next language. A table whose file was absent has no key in the output.
        for (const auto& member : shared.GetObject())
            joined.AddMember(rapidjson::Value(member.name, joinedAllocator), rapidjson::Value(member.value, joinedAllocator),
                             joinedAllocator);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        WriteSorted(joined, writer);
        // The size is passed along so that the text is taken whole; the newline ends the file's
        // single line of JSON.
        outputs["dialogs-" + language + ".json"] = std::string(buffer.GetString(), buffer.GetSize()) + "\n";
        if (language == "en-US")
            outputs["dialogs.json"] = outputs["dialogs-en-US.json"];
    }
    // The error code is not looked at here: if the folder could not be made, the first WriteFile
    // fails and reports the path.
    fs::create_directories(output, ec);
    for (const auto& [name, text] : outputs)
        if (!WriteFile(output / name, text)) {
            std::fprintf(stderr, "%s: cannot be written\n", (output / name).c_str());
            return 1;
        }
    return 0;
}
