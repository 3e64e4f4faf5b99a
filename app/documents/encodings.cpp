// The encoding table (see encodings.h).

#include "app/documents/encodings.h"

#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/save/line_encoders.h"
#include "core/runtime/host/codepage/charset.h"
#include "core/settings/edit_config.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The title is the untranslated text; it goes through OVLocalized at each use, so the table itself
// holds no language.
struct CEncoding {
    uint32_t codePage;
    const char* title;
};

// Table order is menu order.
const CEncoding Encodings[] = {
    {65001, "UTF-8"},
    {65537, "UTF-16LE"},
    {65538, "UTF-16BE"},
    {65000, "UTF-7"},
    {1252, "Western European (Windows)"},
    {28591, "Western European (ISO)"},
    {10000, "Western European (Mac)"},
    {28605, "Latin 9 (ISO)"},
    {1250, "Central European (Windows)"},
    {28592, "Central European (ISO)"},
    {10029, "Central European (Mac)"},
    {1251, "Cyrillic (Windows)"},
    {28595, "Cyrillic (ISO)"},
    {20866, "Cyrillic (KOI8-R)"},
    {21866, "Cyrillic (KOI8-U)"},
    {10007, "Cyrillic (Mac)"},
    {1253, "Greek (Windows)"},
    {28597, "Greek (ISO)"},
    {10006, "Greek (Mac)"},
    {1254, "Turkish (Windows)"},
    {28599, "Turkish (ISO)"},
    {1255, "Hebrew (Windows)"},
    {28598, "Hebrew (ISO-Visual)"},
    {1256, "Arabic (Windows)"},
    {28596, "Arabic (ISO)"},
    {1257, "Baltic (Windows)"},
    {28594, "Baltic (ISO)"},
    {1258, "Vietnamese (Windows)"},
    {874, "Thai (Windows)"},
    {932, "Japanese (Shift-JIS)"},
    {10001, "Japanese (Mac)"},
    {51932, "Japanese (EUC)"},
    {50220, "Japanese (JIS)"},
    {936, "Chinese Simplified (GBK)"},
    {54936, "Chinese Simplified (GB18030)"},
    {10008, "Chinese Simplified (Mac)"},
    {950, "Chinese Traditional (Big5)"},
    {10002, "Chinese Traditional (Mac)"},
    {949, "Korean"},
    {10003, "Korean (Mac)"},
    {51949, "Korean (EUC)"},
    {437, "OEM United States"},
    {850, "Western European (DOS)"},
    {866, "Cyrillic (DOS)"},
    {65539, "Binary"},
    {65540, "Hexadecimal"},
};

}  // namespace

bool OVIsUnicodePage(uint32_t codePage)
{
    return codePage == 65001 || codePage == 65537 || codePage == 65538;
}

bool OVShowsBytes(uint32_t codePage)
{
    return codePage == 65539 || codePage == 65540;
}

std::string OVEncodingTitle(uint32_t codePage)
{
    for (const CEncoding& e : Encodings)
        if (e.codePage == codePage)
            return OVLocalized(e.title);
    // The empty title is how OVEncodingLongTitle and OVSavePanelEncodings recognise a page outside
    // the table.
    return {};
}

std::vector<uint32_t> OVEncodingCodePages()
{
    std::vector<uint32_t> pages;
    for (const CEncoding& e : Encodings)
        if (!OVIsUnicodePage(e.codePage))
            pages.push_back(e.codePage);
    return pages;
}

std::string OVEncodingLongTitle(uint32_t codePage)
{
    const std::string title = OVEncodingTitle(codePage);
    if (OVIsUnicodePage(codePage) || title.empty())
        return title;
    const char* charset = ov::CharsetNameOfCodePage(codePage);
    // Sixteen bytes are enough for the ten digits of the largest 32-bit number and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%u", codePage);
    if (!charset || !*charset)
        return title + " (" + number + ")";
    return title + " (" + number + ", " + charset + ")";
}

std::string OVSaveAnywayWrites(uint32_t codePage)
{
    switch (codePage) {
    case 65001: return OVLocalized("Save Anyway writes \u201c\uFFFD\u201d for each of them.");
    case 65539: return OVLocalized("Save Anyway writes the low byte of each of them.");
    default: return OVLocalized("Save Anyway writes a question mark for each of them.");
    }
}

std::string OVCopyLostCharacters(uint32_t codePage, const std::string& count)
{
    switch (codePage) {
    case 65001: return OVLocalizedWith("with %s as \u201c\uFFFD\u201d", count);
    case 65539: return OVLocalizedWith("with %s as their low byte", count);
    default: return OVLocalizedWith("with %s as \u201c?\u201d", count);
    }
}

std::set<uint32_t> OVDefaultShownEncodings()
{
    return {10000, 1252, 10001, 932, 10002, 10003, 10008, 54936, 51932, 50220};
}

std::set<uint32_t> OVShownEncodings()
{
    const std::vector<int64_t> stored = OVOptionInts("OVShownEncodings");
    // An empty list has two meanings, which the dictionary tells apart: without the key nothing
    // was stored and the defaults apply, while a stored key with no usable numbers means that no
    // optional encoding is shown.
    if (stored.empty() && OVOptionsDictionary().count("OVShownEncodings") == 0)
        return OVDefaultShownEncodings();
    std::set<uint32_t> shown;
    for (int64_t page : stored)
        if (page > 0 && page <= 0xFFFFFFFF)
            shown.insert(uint32_t(page));
    return shown;
}

void OVSetShownEncodings(const std::set<uint32_t>& codePages)
{
    // An absent option reads back as the default set, so removing it keeps the choice intact. An
    // empty set differs from the defaults and takes the storing path below.
    if (codePages == OVDefaultShownEncodings()) {
        OVRemoveOption("OVShownEncodings");
        return;
    }
    std::vector<int64_t> list(codePages.begin(), codePages.end());
    OVSetOptionInts("OVShownEncodings", list);
}

bool OVIsEncodingItemCodePage(uint32_t codePage)
{
    return codePage != 65000 && !OVIsUnicodePage(codePage) && codePage != OVAutoDetectCodePage;
}

std::vector<COVEncodingItem> OVEncodingMenu()
{
    std::vector<COVEncodingItem> items {{OVLocalized("Auto-detect"), OVAutoDetectCodePage}, {"", 0}};
    const std::set<uint32_t> shown = OVShownEncodings();
    // Walking the table rather than the set gives menu order and drops stored numbers the table
    // does not have. The Unicode pages are added whatever the user's choice.
    for (const CEncoding& e : Encodings)
        if (OVIsUnicodePage(e.codePage) || shown.count(e.codePage))
            items.push_back({OVLocalized(e.title), e.codePage});
    return items;
}

std::vector<COVEncodingItem> OVSavePanelEncodings(uint32_t proposed)
{
    std::vector<COVEncodingItem> items;
    // The separator has page 0 and detection is no encoding to write in, so both are left out. The
    // items belong to a temporary that lasts for the whole loop, so they can be moved.
    for (COVEncodingItem& item : OVEncodingMenu())
        if (item.codePage != 0 && item.codePage != OVAutoDetectCodePage)
            items.push_back(std::move(item));
    auto first = std::find_if(items.begin(), items.end(), [&](const COVEncodingItem& i) { return i.codePage == proposed; });
    if (first == items.end()) {
        // The document's own encoding is listed and chosen even when the menu hides it.
        std::string title = proposed != OVAutoDetectCodePage ? OVEncodingTitle(proposed) : std::string();
        if (!title.empty()) {
            // With the default menu, a proposed 28591 is hidden but has a title, so the list
            // becomes 28591, 65001, 65537, 65538, 1252 and so on.
            items.insert(items.begin(), {std::move(title), proposed});
            return items;
        }
        // No title means 0, detection or an unknown number. UTF-8 takes the front instead, and it
        // is found because the menu lists it unconditionally.
        first = std::find_if(items.begin(), items.end(), [](const COVEncodingItem& i) { return i.codePage == 65001; });
    }
    // Rotating only up to the chosen item keeps the others in order: 65001, 65537, 65538, 1252,
    // 10000 with 1252 proposed becomes 1252, 65001, 65537, 65538, 10000.
    if (first != items.end())
        std::rotate(items.begin(), first, first + 1);
    return items;
}

std::optional<COVSaveEncoding> OVEditorConfigEncoding(const CEditConfig& settings, bool use)
{
    if (!use || settings.m_nCodePage == 0)
        return std::nullopt;
    uint32_t codePage = settings.m_nCodePage;
    // The table and OVIsUnicodePage know UTF-16 only as 65537 and 65538, so the numbers are mapped
    // before the tests below; left as 1200, the page would lose its byte-order mark.
    if (codePage == 1200 || codePage == 1201)
        codePage = codePage == 1200 ? 65537 : 65538;
    if (!IsWritableCodePage(codePage))
        return std::nullopt;
    // A mark requested for another page is dropped: 1252 with the signature set gives 1252 and
    // false, while 1201 with it gives 65538 and true, provided the page is writable.
    return COVSaveEncoding {codePage, OVIsUnicodePage(codePage) && settings.m_bSignature};
}
