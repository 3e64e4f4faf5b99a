#pragma once
// The growth of a panel that shows one of several contents at a time (the find panel, the
// find-in-files panel): one extra size beyond each content's base size, shared by all its
// contents, changed only by the user's resizing and kept as "{width, height}" text under the
// panel's user-defaults key. The toolkit's OVPanelResizer (gtk/panel_resizer.h) keeps one.

#include "app/shell/geometry.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

class COVPanelGrowth {
public:
    /// The panel's size limits for one content.
    struct CLimits {
        COVSize minimum;
        /// Unbounded sides are infinite.
        COVSize maximum;
    };

    /// The growth from its stored text: each negative component is 0; a missing, empty or
    /// unreadable text gives 0, 0.
    void Read(std::optional<std::string_view> text);
    /// The growth as text for the user defaults.
    std::string Text() const;
    COVSize Growth() const { return m_growth; }

    /// Registers (or registers again) content with its base size; a content that is not
    /// vertical keeps its base height.
    void Register(const void* content, COVSize base, bool vertical);
    bool Registered(const void* content) const { return m_bases.count(content) != 0; }
    void Forget(const void* content);

    /// The size the panel's content should have for content: base + growth (the height only
    /// when vertical), within the work area when one is known but never below the base, so a
    /// growth stored on a larger screen cannot push the panel's buttons out of reach. Nothing
    /// for an unregistered content.
    std::optional<COVSize> SizeOf(const void* content, std::optional<COVSize> workArea = std::nullopt) const;
    /// The size limits while content shows: at least the base; the height fixed at the base
    /// unless vertical. Nothing for an unregistered content.
    std::optional<CLimits> LimitsOf(const void* content) const;
    /// The user resized the panel to size while content showed: the growth follows (at least
    /// 0; the height only for a vertical content). False when content is not registered.
    bool Resized(const void* content, COVSize size);

private:
    struct CBase {
        COVSize size;
        bool vertical = false;
    };
    std::map<const void*, CBase> m_bases;
    COVSize m_growth;
};
