#include "services/ai/google_client.h"

#include "services/ai/json_read.h"

#include <algorithm>
#include <array>

namespace api::providers::google {

namespace {

struct CTypeRow {
    std::string_view extension;
    std::string_view type;
};

// Sorted by extension for the binary search.
constexpr auto TypeTable = [] {
    std::array<CTypeRow, 61> rows = {{
        {"c", "text/x-c"}, {"cc", "text/x-c++src"}, {"cjs", "text/javascript"}, {"cpp", "text/x-c++src"},
        {"cs", "text/x-csharp"}, {"css", "text/css"}, {"csv", "text/csv"}, {"cxx", "text/x-c++src"},
        {"dart", "application/dart"}, {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
        {"go", "text/x-go"}, {"h", "text/x-chdr"}, {"hpp", "text/x-c++hdr"}, {"hs", "text/x-haskell"},
        {"htm", "text/html"}, {"html", "text/html"}, {"hxx", "text/x-c++hdr"}, {"ics", "text/calendar"},
        {"java", "text/x-java"}, {"js", "text/javascript"}, {"json", "application/json"}, {"jsx", "text/jsx"},
        {"kt", "text/x-kotlin"}, {"kts", "text/x-kotlin"}, {"latex", "application/x-latex"},
        {"lhs", "text/x-literate-haskell"}, {"lua", "text/x-lua"}, {"markdown", "text/markdown"},
        {"md", "text/markdown"}, {"mjs", "text/javascript"}, {"odt", "application/vnd.oasis.opendocument.text"},
        {"pdf", "application/pdf"}, {"php", "text/php"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"properties", "text/x-java-properties"}, {"ps1", "application/x-powershell"}, {"py", "text/x-python"},
        {"r", "text/x-rsrc"}, {"rb", "text/x-ruby-script"}, {"rmd", "text/x-r-markdown"}, {"rs", "text/x-rust"},
        {"rtf", "text/rtf"}, {"scala", "text/x-scala"}, {"sh", "text/x-sh"}, {"sql", "application/sql"},
        {"swift", "text/x-swift"}, {"tex", "text/x-tex"}, {"ts", "application/typescript"},
        {"tsv", "text/tab-separated-values"}, {"tsx", "text/tsx"}, {"txt", "text/plain"}, {"vtt", "text/vtt"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, {"xml", "application/xml"},
        {"yaml", "text/yaml"}, {"yml", "text/yaml"}, {"zip", "application/zip"}, {"zsh", "application/x-zsh"},
    }};
    return rows;
}();

static_assert(std::is_sorted(TypeTable.begin(), TypeTable.end(),
                             [](const CTypeRow& a, const CTypeRow& b) { return a.extension < b.extension; }));

constexpr std::string_view DefaultType = "text/plain";

} // namespace

std::string_view UploadContentType(std::string_view fileName)
{
    const size_t slash = fileName.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = last.rfind('.');
    // No dot, or only a leading one (".profile"): no extension.
    if (dot == std::string_view::npos || dot == 0)
        return DefaultType;
    std::string extension(last.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const auto it = std::lower_bound(TypeTable.begin(), TypeTable.end(), extension,
                                     [](const CTypeRow& row, const std::string& key) { return row.extension < key; });
    if (it == TypeTable.end() || it->extension != extension)
        return DefaultType;
    return it->type;
}

Result<http::Form> upload_form(const ai::Json& metadata, std::span<const uint8_t> bytes, std::string_view fileName)
{
    Result<std::string> metadataText = ai::WriteRequestJson(metadata);
    if (!metadataText.has_value())
        return metadataText.error();
    http::Form form;
    form.parts.push_back(http::FormPart{"metadata", std::move(metadataText.value()), std::string(), "application/json"});
    form.parts.push_back(http::FormPart{"file", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                        std::string(fileName), std::string(UploadContentType(fileName))});
    return form;
}

} // namespace api::providers::google
