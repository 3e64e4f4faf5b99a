#pragma once
// Records of the user lists that the settings stores save, load and merge: batch find
// and replace items, AI prompts, snips and snippet tree nodes. Their features keep
// and use them; the stores only carry their fields. Markers are `ov::CMarkerCore`.

#include "core/document/structure/marker_core.h"

#include <cstdint>
#include <string>

/// Find flag that marks a batch item naming a local file of find/replace pairs.
inline constexpr uint64_t FindFlagLinkedFile = uint64_t(1) << 53;

/// One batch find and replace item.
class CFindReplacePair {
public:
    CFindReplacePair() = default;
    CFindReplacePair(std::u16string find, std::u16string replace, uint64_t flags)
        : m_strFind(std::move(find)), m_strReplace(std::move(replace)), m_nFlags(flags)
    {
    }

    /// The find text; for a linked-file item the path of the pairs file.
    std::u16string m_strFind;
    std::u16string m_strReplace;
    std::u16string m_strTitle;
    uint64_t m_nFlags = 0;
    /// The match count of the find features; -1 in every new record (no count).
    int64_t m_nWork = -1;

    bool operator==(const CFindReplacePair&) const = default;
};

namespace ov {

/// One AI prompt with its model and generation options.
class CAIItemCore {
public:
    std::u16string m_strName;
    std::u16string m_strPrompt;
    std::u16string m_strModel;
    std::u16string m_strModel2;
    uint32_t m_nFlags = 0x6006;
    int32_t m_nMaxTokens = 4096;
    int32_t m_nTemperature = 0;
    int32_t m_nImageSize = 0;
    int32_t m_nFlags2 = 0;

    bool operator==(const CAIItemCore&) const = default;
};

/// Snip flag: the text is a macro.
inline constexpr uint32_t SnipMacro = 0x8;

/// One snip.
class CSnipData {
public:
    std::u16string m_strTitle;
    std::u16string m_strText;
    /// Path of a custom icon on this machine; never stored.
    std::u16string m_strIconPath;
    /// Unique within the list; forms the snip's command ID.
    int64_t m_nSerial = 0;
    /// Built-in icon index, -1 for none.
    int32_t m_nIcon = -1;
    uint32_t m_nFlags = 0;

    bool operator==(const CSnipData&) const = default;
};

/// One node of the snippets tree; the texts are UTF-8.
class CSnippetData {
public:
    std::string m_strTitle;
    std::string m_strText;
    std::string m_strTrigger;
    std::string m_strTip;
    std::string m_strConfigs;
    std::string m_strConfigEdit;
    std::string m_strConfigMacro;
    uint32_t m_nFlags = 0;
    uint32_t m_nSerial = 0;
    /// Keyboard shortcut on this machine; never stored.
    uint16_t m_nShortcutKey = 0;
    uint8_t m_nShortcutModifiers = 0;
    /// Depth in the tree, 1 at the top.
    uint8_t m_nLevel = 1;

    bool operator==(const CSnippetData&) const = default;
};

}  // namespace ov
