/*
 * Reads dialog templates, named menus, plug-in strings and toolbar image numbers out of JSON
 * resource files and turns them into plain records. A lookup picks the file for a language, parses
 * it or takes it from the cache in State(), then walks down the keys, trying the current language
 * before "en-US". What it finds travels as a COVJsonRef, whose document keeps the parsed tree
 * alive while the value points into it. Templates hold that document for their whole life, so
 * emptying the cache does not disturb one that already exists. The state has no lock, so calls
 * belong on one thread.
 */
#include "app/dialogs/model/dialog_template.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/dialogs/model/text_measure.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

constexpr std::string_view BaseLanguage = "en-US";

// Matching is exact and case-sensitive. The array's size is written out, so a new word needs the
// 11 raised as well.
constexpr std::array<std::pair<std::string_view, uint32_t>, 11> StyleWords = {{
    {"multiline", OVStyleMultiline}, {"readonly", OVStyleReadOnly}, {"password", OVStylePassword},
    {"right", OVStyleRight}, {"center", OVStyleCenter}, {"dropdownlist", OVStyleDropDownList},
    {"default", OVStyleDefault}, {"3state", OVStyleThreeState}, {"group", OVStyleGroup},
    {"hidden", OVStyleHidden}, {"disabled", OVStyleDisabled}}};

// What the lookups share: the override path, the parsed files and the languages already reported
// missing. The cache is keyed by file path, not language, so two languages that both fall back to
// "dialogs.json" share one parsed document.
struct CResourceState {
    uint64_t generation = 0;  // counts SetDialogsPath calls
    std::optional<std::string> path;
    std::map<std::string, OVJson, std::less<>> cache;
    std::set<std::string, std::less<>> missingTold;
};

CResourceState& State()
{
    static CResourceState state;
    return state;
}

const OVJson& EmptyObject()
{
    // One shared empty object stands in for a missing or unusable file, so callers can dereference
    // the document without a null check and simply find no members.
    static const OVJson empty = [] {
        auto document = std::make_shared<rapidjson::Document>();
        document->SetObject();
        return OVJson(std::move(document));
    }();
    return empty;
}

/// The parsed resource file of a language: the set path, else "dialogs-<language>.json", else
/// "dialogs.json" beside the program. A file is parsed once; one that is missing or is not a
/// JSON object is said once on standard error and reads as an empty object from then on.
OVJson OVDialogsResource(std::string_view language)
{
    CResourceState& state = State();
    std::string path;
    if (state.path) {
        path = *state.path;
    } else {
        path = OVResourcePath("dialogs-" + std::string(language) + ".json");
        if (path.empty())
            path = OVResourcePath("dialogs.json");
    }
    if (path.empty()) {
        // emplace reports true just for the first insertion of a language, which limits the
        // message to one per language.
        if (state.missingTold.emplace(language).second)
            std::fprintf(stderr, "Orvane: the dialog resources dialogs-%.*s.json and dialogs.json are missing; dialogs cannot be shown\n",
                         int(language.size()), language.data());
        return EmptyObject();
    }
    if (auto it = state.cache.find(path); it != state.cache.end())
        return it->second;
    OVJson json = OVReadJSONFile(path);
    if (!json || !json->IsObject()) {
        std::fprintf(stderr, "Orvane: the dialog resource %s %s; its dialogs cannot be shown\n", path.c_str(),
                     json ? "is not a JSON object" : "cannot be read or is not JSON");
        json = EmptyObject();
    }
    // A file that failed is cached too, as the empty object; without this each lookup would read
    // it again and repeat the message.
    state.cache.emplace(path, json);
    return json;
}

const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view key)
{
    if (!object.IsObject())
        return nullptr;
    // StringRef wraps the key without copying it, and the explicit length lets a view that is not
    // zero-terminated work. The returned pointer leads into object, so it lasts no longer than the
    // document that owns it.
    const auto it = object.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size()))));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

/// The member key of language's section of language's file, with the document that holds it.
COVJsonRef SectionMember(std::string_view language, std::string_view key)
{
    OVJson document = OVDialogsResource(language);
    const rapidjson::Value* section = Member(*document, language);
    const rapidjson::Value* value = section ? Member(*section, key) : nullptr;
    // Moving the document hands over ownership without relocating the parsed tree, so value stays
    // valid.
    return {std::move(document), value};
}

/// The first of the current language and "en-US" whose section gives a value at path that
/// accepts; the same file may be looked at twice.
template <typename TAccept>
COVJsonRef FindInLanguages(std::span<const std::string_view> path, TAccept accept)
{
    // The path needs at least one key, since path[0] is read unconditionally. For {"$menus",
    // name}, SectionMember finds "$menus" in the language's section and the inner loop then steps
    // to name, stopping as soon as a key is missing.
    const std::string_view languages[] = {OVStringLanguage(), BaseLanguage};
    for (std::string_view language : languages) {
        COVJsonRef ref = SectionMember(language, path[0]);
        for (size_t i = 1; ref.value && i < path.size(); ++i)
            ref.value = Member(*ref.value, path[i]);
        // A value that is present but refused counts as missing, so the search goes on to "en-US".
        if (ref.value && accept(*ref.value))
            return ref;
    }
    return {};
}

std::string Text(const rapidjson::Value* value)
{
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

/// A number of an array, 0 when it is missing or not a number.
double NumberAt(const rapidjson::Value& array, rapidjson::SizeType i)
{
    return array.IsArray() && i < array.Size() && array[i].IsNumber() ? array[i].GetDouble() : 0;
}

/// The number of characters (UTF-8 sequences) of text.
int32_t CharacterCount(std::string_view text)
{
    int32_t count = 0;
    for (char c : text)
        count += (uint8_t(c) & 0xC0) != 0x80;
    return count;
}

/// One entry as read, without its children.
COVMenuEntry MenuEntry(const rapidjson::Value& entry)
{
    COVMenuEntry item;
    // Whatever fails these tests keeps the default kind, Separator, with no title. That covers
    // non-arrays, arrays shorter than two and entries whose second element is, say, a fraction or
    // a boolean.
    if (entry.IsArray() && entry.Size() >= 2 && entry[0].IsString()) {
        const rapidjson::Value& second = entry[1];
        if (second.IsString()) {
            item.kind = COVMenuEntry::Kind::Item;
            item.id = Text(&second);
        } else if (second.IsInt64()) {
            // Signed is tried first, so the unsigned branch is reached just for numbers above the
            // signed 64-bit maximum.
            item.kind = COVMenuEntry::Kind::Item;
            item.id = std::to_string(second.GetInt64());
        } else if (second.IsUint64()) {
            item.kind = COVMenuEntry::Kind::Item;
            item.id = std::to_string(second.GetUint64());
        } else if (second.IsArray()) {
            item.kind = COVMenuEntry::Kind::Submenu;
        }
        if (item.kind != COVMenuEntry::Kind::Separator)
            item.title = Text(&entry[0]);
    }
    return item;
}

/// The entries of a menu array, read without recursion: submenus nest at most
/// OVMenuEntriesMaxDepth levels and at most OVMenuEntriesMaxCount entries are read (a
/// resource the user can edit may nest without end); the item identifiers beyond go to cut
/// when given.
std::vector<COVMenuEntry> MenuEntries(const rapidjson::Value& array, std::vector<std::string>* cut)
{
    // One menu array being read: the array, the index of its next entry, and where its entries go.
    // The stack of these takes the place of recursion.
    struct CLevel {
        const rapidjson::Value* array;
        rapidjson::SizeType next;
        std::vector<COVMenuEntry>* into;  // null: beyond the limits, only identifiers are taken
    };
    std::vector<COVMenuEntry> entries;
    std::vector<CLevel> stack {{&array, 0, &entries}};
    size_t count = 0;
    while (!stack.empty()) {
        CLevel& level = stack.back();
        if (level.next == level.array->Size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before anything is pushed, so reading resumes at the following entry
        // once a submenu is done. A push may reallocate the stack and invalidate level, which is
        // why each push below is the last thing its pass does.
        const rapidjson::Value& value = (*level.array)[level.next++];
        COVMenuEntry entry = MenuEntry(value);
        // Separators and submenus count towards the limit as well as items. The count keeps rising
        // past it, so once it is exceeded no later entry is kept at any level.
        const bool kept = level.into && ++count <= OVMenuEntriesMaxCount;
        if (!kept) {
            if (cut && entry.kind == COVMenuEntry::Kind::Item)
                cut->push_back(std::move(entry.id));
            // A submenu beyond the limits is entered just to collect its identifiers; without cut
            // there is nothing to gain from it and it is skipped.
            if (cut && entry.kind == COVMenuEntry::Kind::Submenu)
                stack.push_back({&value[1], 0, nullptr});
            continue;
        }
        level.into->push_back(std::move(entry));
        if (level.into->back().kind != COVMenuEntry::Kind::Submenu)
            continue;
        // The stack size is the current depth, the top menu being 1. At depth 16 a submenu entry
        // is still kept, but its children stay empty and their identifiers go to cut. The pointer
        // into the parent's last entry stays valid because the parent vector does not grow until
        // the child level has been popped.
        std::vector<COVMenuEntry>* children = stack.size() < OVMenuEntriesMaxDepth ? &level.into->back().children : nullptr;
        if (children || cut)
            stack.push_back({&value[1], 0, children});
    }
    return entries;
}

}  // namespace

uint32_t OVControlStyleOfWord(std::string_view word)
{
    for (const auto& [name, bit] : StyleWords)
        if (name == word)
            return bit;
    return 0;
}

COVAccessKey OVAccessKeyOfText(std::string_view raw)
{
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&')
            continue;
        if (i + 1 >= raw.size())
            return {};
        if (raw[i + 1] == '&') {
            // Steps over the second "&" of a pair, so that it is not taken for the start of a key.
            ++i;
            continue;
        }
        const uint8_t c = uint8_t(raw[i + 1]);
        if (c > 127 || c == ' ')
            return {};
        COVAccessKey key;
        key.key = char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // The text before the "&" is converted to its display form before counting, so marks that
        // are not displayed do not shift the position. "E&xit" gives key 'x' at position 1;
        // "Find(&F)" gives 'f' at −1, because a "(" stands just before the mark.
        key.position = i > 0 && raw[i - 1] == '(' ? -1 : CharacterCount(OVDialogText(raw.substr(0, i)));
        return key;
    }
    return {};
}

void OVDialogTemplate::SetDialogsPath(std::optional<std::string> path)
{
    CResourceState& state = State();
    state.path = std::move(path);
    // Parsed files are dropped even when the path is unchanged, so the next lookup reads from disk
    // again. The new generation tells readers to rebuild what they derived.
    state.cache.clear();
    ++state.generation;
}

uint64_t OVDialogTemplate::ResourceGeneration()
{
    return State().generation;
}

std::optional<OVDialogTemplate> OVDialogTemplate::TemplateNamed(std::string_view name)
{
    const std::string_view path[] = {name};
    COVJsonRef ref = FindInLanguages(path, [](const rapidjson::Value& value) { return value.IsObject(); });
    if (!ref)
        return std::nullopt;
    // The constructor dereferences "controls" and iterates it as an array without checking, so
    // this test is its precondition.
    const rapidjson::Value* controls = Member(*ref.value, "controls");
    if (!controls || !controls->IsArray())
        return std::nullopt;
    return OVDialogTemplate(std::move(ref.document), *ref.value, name);
}

std::optional<std::vector<COVMenuEntry>> OVDialogTemplate::MenuNamed(std::string_view name)
{
    return MenuNamed(name, nullptr);
}

std::optional<std::vector<COVMenuEntry>> OVDialogTemplate::MenuNamed(std::string_view name, std::vector<std::string>* cut)
{
    const std::string_view path[] = {"$menus", name};
    // An empty array is refused, so a language with an empty menu shows the "en-US" one.
    COVJsonRef ref = FindInLanguages(path, [](const rapidjson::Value& value) { return value.IsArray() && !value.Empty(); });
    if (!ref)
        return std::nullopt;
    return MenuEntries(*ref.value, cut);
}

std::optional<std::string> OVDialogTemplate::StringNamedOfPlugIn(std::string_view name, std::string_view plugIn)
{
    const std::string_view path[] = {"$plugInStrings", plugIn, name};
    COVJsonRef ref = FindInLanguages(path, [](const rapidjson::Value& value) { return value.IsString() && value.GetStringLength() > 0; });
    if (!ref)
        return std::nullopt;
    return Text(ref.value);
}

COVJsonRef OVDialogTemplate::TopLevelTable(std::string_view key)
{
    // Looks at the root of the document rather than in a language's section, which is why the
    // tables stand beside the sections.
    OVJson document = OVDialogsResource(OVStringLanguage());
    const rapidjson::Value* value = Member(*document, key);
    return {std::move(document), value};
}

std::map<std::string, int64_t, std::less<>> OVDialogTemplate::ToolbarImages()
{
    std::map<std::string, int64_t, std::less<>> images;
    // The named reference keeps the document alive during the loop.
    const COVJsonRef table = TopLevelTable("$toolbarImages");
    if (table && table.value->IsObject())
        for (const auto& member : table.value->GetObject())
            if (member.value.IsInt64())
                images.emplace(Text(&member.name), member.value.GetInt64());
    return images;
}

COVSize OVDialogUnits()
{
    const IOVTextMeasure& measure = OVDialogTextMeasure();
    const double size = measure.FontSize();
    const double width = measure.TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", size);
    // The descender is subtracted, so it is expected to be negative below the baseline. With
    // ascender 12.3 and descender −3.1 the height is 15.4, rounded up to 16, and unitY is 2. A
    // 52-letter width of 364 averages 7, so unitX is 1.75.
    const double lineHeight = std::ceil(measure.Ascender(size) - measure.Descender(size));
    return {width / 52 * 0.25, lineHeight * 0.125};
}

OVDialogTemplate::OVDialogTemplate(OVJson document, const rapidjson::Value& object, std::string_view name)
    : m_document(std::move(document)), m_template(&object), m_name(name)
{
    const COVSize units = OVDialogUnits();
    // The units must be set before the loop below, because RectOf multiplies by them.
    m_unitX = units.width;
    m_unitY = units.height;
    const rapidjson::Value* size = Member(object, "size");
    const rapidjson::Value noSize;
    // A missing "size" becomes a JSON null, which NumberAt reads as zeros, leaving a content size
    // of 6 by 6. With units 1.75 and 2, [200, 100] becomes 356 by 206.
    const rapidjson::Value& sizeArray = size ? *size : noSize;
    m_size = {std::ceil(NumberAt(sizeArray, 0) * m_unitX) + 6, std::ceil(NumberAt(sizeArray, 1) * m_unitY) + 6};
    const rapidjson::Value& controls = *Member(object, "controls");
    m_controls.reserve(controls.Size());
    for (const rapidjson::Value& control : controls.GetArray()) {
        // An element that is not an object still adds a default placeholder record, so indexes in
        // m_controls match those of the JSON array.
        COVControlSpec spec;
        if (control.IsObject()) {
            spec.kindWord = Text(Member(control, "t"));
            spec.kind = OVControlKindOfWord(spec.kindWord);
            const rapidjson::Value* raw = Member(control, "s");
            spec.rawText = Text(raw);
            spec.text = OVDialogText(spec.rawText);
            if (raw && raw->IsString())
                spec.accessKey = OVAccessKeyOfText(spec.rawText);
            spec.id = Text(Member(control, "id"));
            spec.rect = RectOf(control);
            if (const rapidjson::Value* words = Member(control, "f"); words && words->IsArray())
                for (const rapidjson::Value& word : words->GetArray())
                    if (word.IsString())
                        spec.style |= OVControlStyleOfWord(Text(&word));
        }
        m_controls.push_back(std::move(spec));
    }
}

std::string OVDialogTemplate::Caption() const
{
    return OVDialogText(Text(Member(*m_template, "caption")));
}

COVRect OVDialogTemplate::RectOf(const rapidjson::Value& control) const
{
    const rapidjson::Value* r = Member(control, "r");
    if (!r || !r->IsArray())
        return {};
    // With units 1.75 and 2, [7, 7, 50, 14] becomes 12.25, 14, 87.5 and 28, rounded to 12, 14, 88
    // and 28.
    return {std::round(NumberAt(*r, 0) * m_unitX), std::round(NumberAt(*r, 1) * m_unitY), std::round(NumberAt(*r, 2) * m_unitX),
            std::round(NumberAt(*r, 3) * m_unitY)};
}

void OVForgetDialogResourcesForTest()
{
    CResourceState& state = State();
    state.path.reset();
    state.cache.clear();
    // SetDialogsPath leaves this record alone; clearing it here lets the missing-file message
    // appear again for a language already reported.
    state.missingTold.clear();
}
