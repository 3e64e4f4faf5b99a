/*
 * Reads the author role of a Gemini content and supplies its names for printing. The two spellings
 * differ: the names are "User" and "Model", while reading accepts just the lower-case words.
 */
#include "services/ai/provider_records.h"

#include <ostream>

namespace api::providers::google {

namespace {
constexpr std::string_view RoleNames[] = {"User", "Model"};
} // namespace

// The argument only selects the overload; its value is not used.
std::span<const std::string_view> EnumValueNames(GoogleContentRole) { return RoleNames; }

std::ostream& operator<<(std::ostream& os, GoogleContentRole v)
{
    ai::PrintValue(os, v);
    return os;
}

// On failure `out` keeps its old value; "User" with a capital is refused.
bool ReadValue(const ai::Json& value, GoogleContentRole& out, ai::CReadState& state)
{
    if (!value.is_string())
        return state.Fail("invalid type: " + std::string(ai::JsonKindName(value)) +
                          ", expected enum GoogleContentRole");
    const auto& text = value.get_ref<const std::string&>();
    if (text == "user") {
        out = GoogleContentRole::User;
        return true;
    }
    if (text == "model") {
        out = GoogleContentRole::Model;
        return true;
    }
    return state.Fail("unknown variant `" + text + "` of enum GoogleContentRole, expected variant identifier `user` or `model`");
}

} // namespace api::providers::google
