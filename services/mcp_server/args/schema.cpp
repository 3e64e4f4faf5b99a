// Generating an input schema from an argument record. The JSON object type keeps its keys in
// ascending byte order, which is the published order.

#include "services/mcp_server/args/schema.h"

namespace api::mcp_server::args {

namespace {

using json = nlohmann::json;

// Declared early because the generators recurse: FormOf calls ObjectSchema for a position, which
// calls PropertySchema for each field, which calls FormOf again.
json ObjectSchema(const ArgRecord& record, bool nullable);

// Gives the bare type form of a field. The position kinds dereference `nested`, so their fields
// must carry a shape.
json FormOf(const ArgField& field)
{
    switch (field.kind) {
    case ValueKind::Text:
        return {{"type", "string"}};
    case ValueKind::OptionalText:
        return {{"type", {"string", "null"}}};
    case ValueKind::Flag:
        return {{"type", "boolean"}};
    case ValueKind::Count:
        return {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}};
    case ValueKind::OptionalCount:
        return {{"type", {"integer", "null"}}, {"format", "uint64"}, {"minimum", 0}};
    case ValueKind::Seconds:
        return {{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}};
    case ValueKind::Coordinate:
        return {{"type", "integer"}, {"format", "int64"}};
    case ValueKind::TextList:
        // The double braces make "items" an object; a plain pair of strings would be read as an
        // array.
        return {{"type", "array"}, {"items", {{"type", "string"}}}};
    case ValueKind::Position:
        return ObjectSchema(*field.nested, false);
    case ValueKind::OptionalPosition:
        return ObjectSchema(*field.nested, true);
    }
    // Reached only by a value outside the enumeration; the empty schema puts no constraint on the
    // property.
    return json::object();
}

// None and Null both give JSON null, so the caller has to rule out None first, or a required key
// would publish a default.
json DefaultOf(FieldDefault fallback)
{
    switch (fallback) {
    case FieldDefault::False:
        return false;
    case FieldDefault::True:
        return true;
    case FieldDefault::EmptyArray:
        return json::array();
    case FieldDefault::None:
    case FieldDefault::Null:
        break;
    }
    return nullptr;
}

json PropertySchema(const ArgField& field)
{
    // A hand-written schema replaces only the type form; the description and default below are
    // still written over it.
    json property = field.schema ? field.schema() : FormOf(field);
    // The field's description replaces a nested record's own.
    if (!field.description.empty())
        property["description"] = field.description;
    if (field.fallback != FieldDefault::None)
        property["default"] = DefaultOf(field.fallback);
    return property;
}

json ObjectSchema(const ArgRecord& record, bool nullable)
{
    json schema = json::object();
    // The braces build a two-element array, the parentheses a plain string.
    schema["type"] = nullable ? json{"object", "null"} : json("object");
    schema["additionalProperties"] = false;
    if (!record.description.empty())
        schema["description"] = record.description;
    if (record.fields.empty())
        return schema;
    json properties = json::object();
    json required = json::array();
    for (const ArgField& field : record.fields) {
        properties[std::string(field.key)] = PropertySchema(field);
        // "required" keeps declaration order although the properties are sorted by key: Echo gives
        // message, then count.
        if (field.required())
            required.push_back(field.key);
    }
    schema["properties"] = std::move(properties);
    if (!required.empty())
        schema["required"] = std::move(required);
    return schema;
}

} // namespace

json record_schema(const ArgRecord& record)
{
    // The root is never nullable, and only it gets "title" and "$schema"; nested positions go
    // without them.
    json schema = ObjectSchema(record, false);
    schema["title"] = record.name;
    schema["$schema"] = SchemaDialect;
    return schema;
}

} // namespace api::mcp_server::args
