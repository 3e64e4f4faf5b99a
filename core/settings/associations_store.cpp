// The file associations in a settings store ("associate." arrays).

#include "core/settings/file_association.h"

#include "core/settings/settings_store.h"

namespace ov {

// Splits the list into three parallel arrays in which index i describes one association;
// LoadAssociations joins them again by that index. List order is kept because a lookup takes the
// first association that matches. An empty list writes three empty arrays.
bool SaveAssociations(ISettingsStore& store, const std::vector<CFileAssociation>& associations)
{
    std::vector<std::u16string> patterns;
    std::vector<std::u16string> configs;
    std::vector<int64_t> flags;
    patterns.reserve(associations.size());
    configs.reserve(associations.size());
    flags.reserve(associations.size());
    for (const CFileAssociation& association : associations) {
        patterns.push_back(association.m_sPattern);
        configs.push_back(association.m_sConfig);
        flags.push_back(association.m_nFlags);
    }
    store.SetStringArray("associate.word", patterns);
    store.SetStringArray("associate.config", configs);
    store.SetIntArray("associate.flags", flags);
    return true;
}

bool LoadAssociations(const ISettingsStore& store, std::vector<CFileAssociation>& associations)
{
    std::vector<std::u16string> patterns;
    std::vector<std::u16string> configs;
    std::vector<int64_t> flags;
    if (!store.GetStringArray("associate.word", patterns) || !store.GetStringArray("associate.config", configs) ||
        !store.GetIntArray("associate.flags", flags))
        return false;
    // Arrays of unequal length cannot be paired by index, so none of their content is taken.
    if (configs.size() != patterns.size() || flags.size() != patterns.size())
        return false;
    std::vector<CFileAssociation> loaded;
    loaded.reserve(patterns.size());
    // The cast keeps the low 32 bits of a stored flag value: 0x100000001 loads as 1.
    for (size_t i = 0; i < patterns.size(); ++i)
        loaded.push_back({std::move(patterns[i]), std::move(configs[i]), static_cast<uint32_t>(flags[i])});
    // Assigned last, so each refusal above leaves the caller's list as it was.
    associations = std::move(loaded);
    return true;
}

}  // namespace ov
