#include "core/settings/sync/sync_manifest.h"

#include "core/runtime/kernels/utf8_string.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov {

using JsonValue = rapidjson::Value;
using JsonMember = JsonValue::Member;

struct CSyncManifest::CDocument {
    rapidjson::Document doc;
    // Position of the last member of each name in "items", for Set; built on first use
    // and dropped when the document is replaced.
    std::unordered_map<std::string, rapidjson::SizeType> itemIndex;
    bool indexValid = false;
};

namespace {

std::string_view NameOf(const JsonValue& name)
{
    return {name.GetString(), name.GetStringLength()};
}

const JsonValue* FirstMember(const JsonValue& object, std::string_view name)
{
    for (const JsonMember& member : object.GetObject())
        if (NameOf(member.name) == name)
            return &member.value;
    return nullptr;
}

JsonValue* FirstMember(JsonValue& object, std::string_view name)
{
    return const_cast<JsonValue*>(FirstMember(std::as_const(object), name));
}

// A JSON number written without fraction or exponent that fits in 64 signed bits.
bool GetInteger(const JsonValue* value, int64_t& out)
{
    if (!value || !value->IsInt64() || value->IsDouble())
        return false;
    out = value->GetInt64();
    return true;
}

// The deepest nesting of objects and arrays below root (root itself counts 1), found
// without recursion; stops counting once limit is passed.
int NestingDepth(const JsonValue& root, int limit)
{
    std::vector<std::pair<const JsonValue*, int>> pending{{&root, 1}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            break;
        if (value->IsObject()) {
            for (const JsonMember& member : value->GetObject())
                if (member.value.IsObject() || member.value.IsArray())
                    pending.emplace_back(&member.value, depth + 1);
        } else if (value->IsArray()) {
            for (const JsonValue& element : value->GetArray())
                if (element.IsObject() || element.IsArray())
                    pending.emplace_back(&element, depth + 1);
        }
    }
    return deepest;
}

bool MarkerAccepted(const JsonValue& root)
{
    const JsonValue* marker = FirstMember(root, "OrvaneSync");
    int64_t n = 0;
    return !marker || (GetInteger(marker, n) && n < 2);
}

// The entry of one member of "items"; false for a malformed member.
bool ReadEntry(std::string_view name, const JsonValue& item, CSyncManifestEntry& entry)
{
    if (!IsSyncSharedItem(name) || !item.IsObject())
        return false;
    if (!GetInteger(FirstMember(item, "n"), entry.version) || entry.version < 0 || entry.version > MaxSyncVersion)
        return false;
    const JsonValue* hash = FirstMember(item, "h");
    const JsonValue* value = FirstMember(item, "v");
    const JsonValue* file = FirstMember(item, "file");
    if (!hash || !hash->IsString() || hash->GetStringLength() == 0) {
        // Without a hash only a removal entry is well formed.
        if (value || file)
            return false;
        entry.value.type = CSyncValue::None;
        return true;
    }
    entry.hash.assign(hash->GetString(), hash->GetStringLength());
    if (IsSyncSharedFileItem(name)) {
        entry.value.type = CSyncValue::Bytes;
        if (file && file->IsString() && IsSyncSharedFileName(NameOf(*file)))
            entry.value.bytes.assign(file->GetString(), file->GetStringLength());
        else
            entry.value.bytes = SyncSharedFileName(name);
        return true;
    }
    int64_t number = 0;
    if (GetInteger(value, number)) {
        entry.value.type = CSyncValue::Number;
        return SyncSharedInt(number, &entry.value.number);
    }
    if (value && value->IsString()) {
        entry.value.type = CSyncValue::Text;
        entry.value.text = Utf8ToU16String(value->GetString(), long(value->GetStringLength()));
        return true;
    }
    return false;
}

JsonValue StringValue(std::string_view text, rapidjson::Document::AllocatorType& allocator)
{
    return JsonValue(text.data(), rapidjson::SizeType(text.size()), allocator);
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void WriteText(Writer& writer, const char* text)
{
    text = text ? text : "";
    writer.String(text, rapidjson::SizeType(std::strlen(text)));
}

// The members of items sorted by name as bytes, each name once with its last value.
std::vector<const JsonMember*> SortedItems(const JsonValue* items)
{
    std::vector<const JsonMember*> sorted;
    if (!items || !items->IsObject())
        return sorted;
    for (const JsonMember& member : items->GetObject())
        sorted.push_back(&member);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const JsonMember* a, const JsonMember* b) { return NameOf(a->name) < NameOf(b->name); });
    std::vector<const JsonMember*> unique;
    unique.reserve(sorted.size());
    for (const JsonMember* member : sorted) {
        if (!unique.empty() && NameOf(unique.back()->name) == NameOf(member->name))
            unique.back() = member;
        else
            unique.push_back(member);
    }
    return unique;
}

}  // namespace

CSyncManifest::CSyncManifest() : m_pDoc(std::make_unique<CDocument>())
{
    m_pDoc->doc.SetObject();
}

CSyncManifest::~CSyncManifest() = default;

bool CSyncManifest::Parse(std::string_view text)
{
    // A fresh document also drops the memory pool of the old one.
    m_pDoc = std::make_unique<CDocument>();
    rapidjson::Document& doc = m_pDoc->doc;
    doc.SetObject();
    if (text.empty())
        return true;
    // The bytes of a UTF-8 byte-order mark, each skipped only when it comes next.
    for (const unsigned char mark : {0xEFu, 0xBBu, 0xBFu})
        if (!text.empty() && static_cast<unsigned char>(text.front()) == mark)
            text.remove_prefix(1);
    // The parser stops at a NUL byte as at the end; JSON has none outside escapes, so one
    // anywhere refuses the text rather than hiding what follows it.
    bool ok = !std::memchr(text.data(), 0, text.size());
    if (ok) {
        // The folder is written by other machines and cloud clients: nesting must cost
        // heap, never stack. A plain memory stream, since the parser's own input over a
        // length would skip a second byte-order mark.
        rapidjson::MemoryStream stream(text.data(), text.size());
        doc.ParseStream<rapidjson::kParseIterativeFlag>(stream);
        ok = !doc.HasParseError() && doc.IsObject() && NestingDepth(doc, MaxSyncManifestDepth) <= MaxSyncManifestDepth &&
             MarkerAccepted(doc);
    }
    if (!ok) {
        m_pDoc = std::make_unique<CDocument>();
        m_pDoc->doc.SetObject();
    }
    return ok;
}

CSyncManifestEntries CSyncManifest::Entries() const
{
    CSyncManifestEntries entries;
    const JsonValue* items = FirstMember(m_pDoc->doc, "items");
    if (!items || !items->IsObject())
        return entries;
    for (const JsonMember& member : items->GetObject()) {
        const std::string_view name = NameOf(member.name);
        CSyncManifestEntry entry;
        if (ReadEntry(name, member.value, entry))
            entries.insert_or_assign(std::string(name), std::move(entry));
    }
    return entries;
}

void CSyncManifest::Set(std::string_view name, int64_t version, const CSyncValue& value, std::string_view fileName)
{
    rapidjson::Document& doc = m_pDoc->doc;
    auto& allocator = doc.GetAllocator();
    JsonValue item(rapidjson::kObjectType);
    item.AddMember("n", JsonValue(version), allocator);
    if (value.type >= CSyncValue::Number && value.type <= CSyncValue::Bytes) {
        item.AddMember("h", StringValue(value.Hash(), allocator), allocator);
        if (value.type == CSyncValue::Number)
            item.AddMember("v", JsonValue(value.number), allocator);
        else if (value.type == CSyncValue::Text)
            item.AddMember("v", StringValue(SyncTextToUtf8(value.text), allocator), allocator);
        else
            item.AddMember("file",
                           StringValue(IsSyncSharedFileName(fileName) ? std::string(fileName) : SyncSharedFileName(name),
                                       allocator),
                           allocator);
    }

    JsonValue* items = FirstMember(doc, "items");
    if (!items) {
        doc.AddMember("items", JsonValue(rapidjson::kObjectType), allocator);
        items = &(doc.MemberEnd() - 1)->value;
        m_pDoc->indexValid = false;
    } else if (!items->IsObject()) {
        items->SetObject();
        m_pDoc->indexValid = false;
    }
    auto& index = m_pDoc->itemIndex;
    if (!m_pDoc->indexValid) {
        index.clear();
        rapidjson::SizeType i = 0;
        for (const JsonMember& member : items->GetObject())
            index.insert_or_assign(std::string(NameOf(member.name)), i++);
        m_pDoc->indexValid = true;
    }
    // Entries and ToJson take the last member of a name, so that is the one replaced.
    const auto found = index.find(std::string(name));
    if (found != index.end()) {
        (items->MemberBegin() + found->second)->value = item;
        return;
    }
    index.emplace(std::string(name), items->MemberCount());
    items->AddMember(StringValue(name, allocator), item, allocator);
}

void CSyncManifest::SetRemoved(std::string_view name, int64_t version)
{
    Set(name, version, CSyncValue{});
}

std::string CSyncManifest::ToJson(const char* app, const char* version) const
{
    const rapidjson::Document& doc = m_pDoc->doc;
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent('\t', 1);
    writer.StartObject();
    writer.Key("OrvaneSync");
    writer.Int(1);
    writer.Key("app");
    WriteText(writer, app);
    writer.Key("version");
    WriteText(writer, version);
    // Values are nested at most MaxSyncManifestDepth deep (Parse refuses deeper text and
    // Set adds two levels), so the writer's recursion stays shallow.
    for (const JsonMember& member : doc.GetObject()) {
        const std::string_view name = NameOf(member.name);
        if (name == "app" || name == "items" || name == "version" || name == "OrvaneSync")
            continue;
        writer.Key(member.name.GetString(), member.name.GetStringLength());
        member.value.Accept(writer);
    }
    writer.Key("items");
    writer.StartObject();
    for (const JsonMember* member : SortedItems(FirstMember(doc, "items"))) {
        writer.Key(member->name.GetString(), member->name.GetStringLength());
        member->value.Accept(writer);
    }
    writer.EndObject();
    writer.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    return text;
}

}  // namespace ov
