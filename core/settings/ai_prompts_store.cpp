/*
 * Keeps the list of AI prompts in the settings store as parallel arrays, one per field, so that
 * index i across the arrays makes up one prompt. Saving splits the list into these arrays and
 * loading joins them again, both through the same keys. Loading works on local copies and replaces
 * the caller's list only once every array has been read and the sizes agree.
 */
#include "core/settings/ai_prompts_store.h"

#include "core/settings/settings_store.h"

#include <algorithm>
#include <limits>

namespace ov {
namespace {

// Saving and loading share these keys, so changing one string cuts off the lists already stored
// under it.
constexpr const char* NameKey = "ai.name";
constexpr const char* PromptKey = "ai.prompt";
constexpr const char* ModelKey = "ai.model";
constexpr const char* Model2Key = "ai.model2";
constexpr const char* FlagsKey = "ai.flags";
constexpr const char* Flags2Key = "ai.flags2";
constexpr const char* MaxTokensKey = "ai.maxTokens";
constexpr const char* TemperatureKey = "ai.temperature";
constexpr const char* ImageSizeKey = "ai.imageSize";

// Clamps instead of casting, so a stored 3,000,000,000 loads as 2,147,483,647 and not as a
// negative number.
int32_t Saturate32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool SaveAIPrompts(ISettingsStore& store, const std::vector<CAIItemCore>& prompts)
{
    // Checked before the first write, so a refused list leaves the store untouched.
    if (prompts.size() > MaxAIPrompts)
        return false;
    std::vector<std::u16string> names, texts, models, models2;
    std::vector<int64_t> flags, flags2, maxTokens, temperatures, imageSizes;
    for (const CAIItemCore& prompt : prompts) {
        names.push_back(prompt.m_strName);
        texts.push_back(prompt.m_strPrompt);
        models.push_back(prompt.m_strModel);
        models2.push_back(prompt.m_strModel2);
        flags.push_back(prompt.m_nFlags);
        flags2.push_back(prompt.m_nFlags2);
        maxTokens.push_back(prompt.m_nMaxTokens);
        temperatures.push_back(prompt.m_nTemperature);
        imageSizes.push_back(prompt.m_nImageSize);
    }
    // An empty list is written too, as empty arrays.
    store.SetStringArray(NameKey, names);
    store.SetStringArray(PromptKey, texts);
    store.SetStringArray(ModelKey, models);
    store.SetStringArray(Model2Key, models2);
    store.SetIntArray(FlagsKey, flags);
    store.SetIntArray(Flags2Key, flags2);
    store.SetIntArray(MaxTokensKey, maxTokens);
    store.SetIntArray(TemperatureKey, temperatures);
    store.SetIntArray(ImageSizeKey, imageSizes);
    return true;
}

bool LoadAIPrompts(const ISettingsStore& store, std::vector<CAIItemCore>& prompts)
{
    std::vector<std::u16string> names, texts, models, models2;
    std::vector<int64_t> flags, flags2, maxTokens, temperatures, imageSizes;
    if (!store.GetStringArray(NameKey, names) || !store.GetStringArray(PromptKey, texts)
        || !store.GetStringArray(ModelKey, models) || !store.GetStringArray(Model2Key, models2)
        || !store.GetIntArray(FlagsKey, flags) || !store.GetIntArray(Flags2Key, flags2)
        || !store.GetIntArray(MaxTokensKey, maxTokens) || !store.GetIntArray(TemperatureKey, temperatures)
        || !store.GetIntArray(ImageSizeKey, imageSizes))
        return false;
    const size_t n = names.size();
    if (n > MaxAIPrompts)
        return false;
    // The loop below indexes every array up to n, so a shorter one would be read past its end; a
    // longer one means the fields no longer line up.
    if (texts.size() != n || models.size() != n || models2.size() != n || flags.size() != n
        || flags2.size() != n || maxTokens.size() != n || temperatures.size() != n
        || imageSizes.size() != n)
        return false;
    std::vector<CAIItemCore> loaded(n);
    for (size_t i = 0; i < n; ++i) {
        CAIItemCore& prompt = loaded[i];
        prompt.m_strName = std::move(names[i]);
        prompt.m_strPrompt = std::move(texts[i]);
        prompt.m_strModel = std::move(models[i]);
        prompt.m_strModel2 = std::move(models2[i]);
        // Flags are a bit set, so they are cut to 32 bits rather than clamped: 2,147,483,648 keeps
        // its top bit, where Saturate32 would give 2,147,483,647 and change every bit.
        prompt.m_nFlags = static_cast<uint32_t>(flags[i]);
        prompt.m_nMaxTokens = Saturate32(maxTokens[i]);
        prompt.m_nTemperature = Saturate32(temperatures[i]);
        prompt.m_nImageSize = Saturate32(imageSizes[i]);
        prompt.m_nFlags2 = Saturate32(flags2[i]);
    }
    // Nothing can fail after this point, and each earlier failure returns with prompts as the
    // caller passed it.
    prompts = std::move(loaded);
    return true;
}

}  // namespace ov
