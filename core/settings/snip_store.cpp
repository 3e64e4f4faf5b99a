/*
 * Converts the snip list and the snippets tree to and from parallel arrays in a settings store,
 * where element i of each array describes entry i. Both savers finish their checks before the
 * first store call, and both loaders fill a fresh vector that replaces the caller's as the last
 * step, so a refusal leaves the target as it was. The tree's saver and loader share one level
 * check, so they accept the same shapes.
 */
#include "core/settings/snip_store.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/utf8_string.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace ov {
namespace {

constexpr const char* SnipTitleKey = "snip.title";
constexpr const char* SnipTextKey = "snip.text";
constexpr const char* SnipSerialKey = "snip.serial";
constexpr const char* SnipIconKey = "snip.icon";
constexpr const char* SnipFlagsKey = "snip.flags";

constexpr int TreeTextCount = 7;
constexpr const char* TreeTextKeys[TreeTextCount] = {
    "pisnip.title", "pisnip.text", "pisnip.trigger", "pisnip.tip",
    "pisnip.configs", "pisnip.configEdit", "pisnip.configMacro",
};
constexpr const char* TreeFlagsKey = "pisnip.flags";
constexpr const char* TreeSerialKey = "pisnip.serial";
constexpr const char* TreeLevelKey = "pisnip.level";

std::string* TreeText(CSnippetData& node, int k)
{
    // The order must match TreeTextKeys, since k indexes both: 2 is the trigger here and
    // "pisnip.trigger" there. Reordering one alone would put texts under the wrong keys.
    std::string* const texts[TreeTextCount] = {
        &node.m_strTitle, &node.m_strText, &node.m_strTrigger, &node.m_strTip,
        &node.m_strConfigs, &node.m_strConfigEdit, &node.m_strConfigMacro,
    };
    return texts[k];
}

const std::string& TreeText(const CSnippetData& node, int k)
{
    // The cast only lets this overload share the table above; the node is not written, and the
    // result is const again.
    return *TreeText(const_cast<CSnippetData&>(node), k);
}

std::string ToUtf8(const std::u16string& text)
{
    // The converter needs up to three bytes of room per unit; lone surrogates become U+FFFD.
    std::string out(text.size() * 3, '\0');
    // Cuts the buffer to the bytes written: a surrogate pair gets room for 6 and uses 4.
    out.resize(static_cast<size_t>(Utf16ToUtf8_unbound(text.data(), static_cast<long>(text.size()), out.data())));
    return out;
}

// The loader's rule for the tree's levels: the first node at 1, each node 1 to 64 and at
// most one deeper than the node before.
class CLevelCheck {
public:
    bool Next(uint64_t level)
    {
        // m_nPrevious starts at 0, so the first node can only be 1. Levels 1, 2, 3, 1 pass, as a
        // step back up may be of any size; 1, 3 fails because 3 > 1 + 1.
        if (level < 1 || level > MaxSnippetLevel || level > m_nPrevious + 1)
            return false;
        m_nPrevious = level;
        return true;
    }

private:
    uint64_t m_nPrevious = 0;
};

}  // namespace

std::u16string NormalizeLineEnds(std::u16string_view text, bool crLf)
{
    // Written through a pointer into room for the longest result (every unit a lone CR
    // growing to CR LF), then trimmed.
    std::u16string out(crLf ? text.size() * 2 : text.size(), u'\0');
    char16_t* d = out.data();
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t unit = *s++;
        // The first comparison passes units above CR with one test; the second keeps lower ones
        // that are not line ends, such as a tab.
        if (unit > u'\r' || (unit != u'\r' && unit != u'\n')) {
            *d++ = unit;
            continue;
        }
        // A CR swallows the LF after it, so the pair counts as one line end; the bound matters
        // because a view need not end in a null. "a\r\nb\rc" (6 units) becomes "a\nb\nc" (5), or 7
        // units with crLf, within the 12 reserved.
        if (unit == u'\r' && s < end && *s == u'\n')
            ++s;
        if (crLf)
            *d++ = u'\r';
        *d++ = u'\n';
    }
    out.resize(static_cast<size_t>(d - out.data()));
    return out;
}

bool SaveSnipList(ISettingsStore& store, const std::vector<CSnipData>& snips)
{
    if (snips.size() > MaxSnips)
        return false;
    std::vector<std::u16string> titles;
    std::vector<std::u16string> texts;
    std::vector<int64_t> serials;
    std::vector<int64_t> icons;
    std::vector<int64_t> flags;
    std::unordered_set<uint64_t> seen;
    for (const CSnipData& snip : snips) {
        std::u16string text = NormalizeLineEnds(snip.m_strText, false);
        // The length is that of the LF form, so a CR LF in the snip counts as one unit. insert
        // reports false in second for a serial already seen.
        if (text.size() >= SnipTextUnitsLimit || !seen.insert(static_cast<uint64_t>(snip.m_nSerial)).second)
            return false;
        titles.push_back(snip.m_strTitle);
        texts.push_back(std::move(text));
        serials.push_back(snip.m_nSerial);
        icons.push_back(std::max<int32_t>(snip.m_nIcon, -1));
        flags.push_back(snip.m_nFlags);
    }
    store.SetStringArray(SnipTitleKey, titles);
    store.SetStringArray(SnipTextKey, texts);
    store.SetIntArray(SnipSerialKey, serials);
    store.SetIntArray(SnipIconKey, icons);
    store.SetIntArray(SnipFlagsKey, flags);
    return true;
}

bool LoadSnipList(const ISettingsStore& store, std::vector<CSnipData>& snips, bool crLf)
{
    std::vector<std::u16string> titles;
    std::vector<std::u16string> texts;
    std::vector<int64_t> serials;
    std::vector<int64_t> icons;
    std::vector<int64_t> flags;
    // An empty array counts as present, so a list saved empty loads as empty and clears snips,
    // while a missing key leaves them alone.
    if (!store.GetStringArray(SnipTitleKey, titles) || !store.GetStringArray(SnipTextKey, texts)
        || !store.GetIntArray(SnipSerialKey, serials) || !store.GetIntArray(SnipIconKey, icons)
        || !store.GetIntArray(SnipFlagsKey, flags))
        return false;
    const size_t n = titles.size();
    if (n > MaxSnips)
        return false;
    // The loop below indexes all five arrays by i < n, so unequal lengths must be refused first.
    if (texts.size() != n || serials.size() != n || icons.size() != n || flags.size() != n)
        return false;

    // Holds pointers into snips, which therefore must stay unchanged until the final move. emplace
    // keeps the first entry when a serial repeats.
    std::unordered_map<uint64_t, const CSnipData*> current;
    for (const CSnipData& snip : snips)
        current.emplace(static_cast<uint64_t>(snip.m_nSerial), &snip);
    std::unordered_set<uint64_t> seen;
    std::vector<CSnipData> loaded(n);
    for (size_t i = 0; i < n; ++i) {
        CSnipData& snip = loaded[i];
        snip.m_strText = NormalizeLineEnds(texts[i], crLf);
        // Measured on the form just made, so with crLf each line end counts as two units.
        if (snip.m_strText.size() >= SnipTextUnitsLimit)
            return false;
        const uint64_t serial = static_cast<uint64_t>(serials[i]);
        if (!seen.insert(serial).second)
            return false;
        snip.m_strTitle = std::move(titles[i]);
        snip.m_nSerial = serials[i];
        // Clamped while still 64 bits wide: 5,000,000,000 becomes 2,147,483,647, where a plain
        // cast would keep only the low 32 bits and give 705,032,704.
        snip.m_nIcon = static_cast<int32_t>(std::clamp<int64_t>(icons[i], -1, std::numeric_limits<int32_t>::max()));
        snip.m_nFlags = static_cast<uint32_t>(flags[i]);
        if (const auto found = current.find(serial); found != current.end())
            snip.m_strIconPath = found->second->m_strIconPath;
    }
    snips = std::move(loaded);
    return true;
}

bool SaveSnippetsTree(ISettingsStore& store, const std::vector<CSnippetData>& nodes)
{
    CLevelCheck levels;
    for (const CSnippetData& node : nodes) {
        if (!levels.Next(node.m_nLevel))
            return false;
    }
    std::vector<std::u16string> texts[TreeTextCount];
    std::vector<int64_t> flags;
    std::vector<int64_t> serials;
    std::vector<int64_t> levelValues;
    for (const CSnippetData& node : nodes) {
        for (int k = 0; k < TreeTextCount; ++k) {
            const std::string& text = TreeText(node, k);
            texts[k].push_back(Utf8ToU16String(text.data(), static_cast<long>(text.size())));
        }
        flags.push_back(node.m_nFlags);
        serials.push_back(node.m_nSerial);
        levelValues.push_back(node.m_nLevel);
    }
    for (int k = 0; k < TreeTextCount; ++k)
        store.SetStringArray(TreeTextKeys[k], texts[k]);
    store.SetIntArray(TreeFlagsKey, flags);
    store.SetIntArray(TreeSerialKey, serials);
    store.SetIntArray(TreeLevelKey, levelValues);
    return true;
}

bool LoadSnippetsTree(const ISettingsStore& store, std::vector<CSnippetData>& nodes)
{
    std::vector<std::u16string> texts[TreeTextCount];
    std::vector<int64_t> flags;
    std::vector<int64_t> serials;
    std::vector<int64_t> levelValues;
    for (int k = 0; k < TreeTextCount; ++k) {
        if (!store.GetStringArray(TreeTextKeys[k], texts[k]))
            return false;
    }
    if (!store.GetIntArray(TreeFlagsKey, flags) || !store.GetIntArray(TreeSerialKey, serials)
        || !store.GetIntArray(TreeLevelKey, levelValues))
        return false;
    const size_t n = texts[0].size();
    for (int k = 1; k < TreeTextCount; ++k) {
        if (texts[k].size() != n)
            return false;
    }
    if (flags.size() != n || serials.size() != n || levelValues.size() != n)
        return false;

    CLevelCheck levels;
    for (const int64_t level : levelValues) {
        // A negative level turns into a huge unsigned number here and fails the upper limit.
        if (!levels.Next(static_cast<uint64_t>(level)))
            return false;
    }
    std::unordered_map<uint32_t, const CSnippetData*> current;
    for (const CSnippetData& node : nodes)
        current.emplace(node.m_nSerial, &node);
    std::vector<CSnippetData> loaded(n);
    for (size_t i = 0; i < n; ++i) {
        CSnippetData& node = loaded[i];
        for (int k = 0; k < TreeTextCount; ++k)
            *TreeText(node, k) = ToUtf8(texts[k][i]);
        node.m_nFlags = static_cast<uint32_t>(flags[i]);
        // Cut to 32 bits before the lookup, so a stored 4,294,967,301 becomes 5 and takes the
        // shortcut of node 5. Unlike in LoadSnipList, a repeated serial is accepted, and each node
        // with it gets that shortcut.
        node.m_nSerial = static_cast<uint32_t>(serials[i]);
        // The level check has already limited the value to 64, so it fits the narrow type.
        node.m_nLevel = static_cast<uint8_t>(levelValues[i]);
        if (const auto found = current.find(node.m_nSerial); found != current.end()) {
            node.m_nShortcutKey = found->second->m_nShortcutKey;
            node.m_nShortcutModifiers = found->second->m_nShortcutModifiers;
        }
    }
    nodes = std::move(loaded);
    return true;
}

}  // namespace ov
