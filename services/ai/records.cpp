/*
 * Supplies the printed names of the record enumerations and their stream operators. EnumValueNames
 * picks a name table by the type of its argument, and both the records' print and the operators
 * here reach those tables through ai::PrintValue, so a name is kept in one place.
 */
#include "services/ai/records.h"

#include <ostream>

namespace api {

namespace {

constexpr std::string_view FilePurposeNames[] = {"Assistants", "Batch", "FineTune", "Vision"};
// Each table is indexed by the enumerator's number, so the enumeration fixes its order: InProgress
// is entry 1 here but entry 0 in the file-status table below.
constexpr std::string_view VectorStoreStatusNames[] = {"Expired", "InProgress", "Completed"};
constexpr std::string_view VectorStoreFileStatusNames[] = {"InProgress", "Completed", "Cancelled", "Failed"};
constexpr std::string_view ImageQualityNames[] = {"Auto", "Low", "Medium", "High"};
constexpr std::string_view ImageSizeNames[] = {"S256x256", "S512x512", "S1024x1024", "S1792x1024", "S1024x1792"};
constexpr std::string_view DirectionNames[] = {"Right", "Left", "RightWord", "LeftWord", "Up",
                                               "Down",  "Pageup", "Pagedown", "Top", "Bottom"};

template <class TEnum>
std::ostream& PrintEnum(std::ostream& os, TEnum v)
{
    // A number past the table still prints: FilePurpose 7 is not below the 4 names, so the output
    // is 7.
    ai::PrintValue(os, v);
    return os;
}

} // namespace

std::span<const std::string_view> EnumValueNames(FilePurpose) { return FilePurposeNames; }
std::span<const std::string_view> EnumValueNames(VectorStoreStatus) { return VectorStoreStatusNames; }
std::span<const std::string_view> EnumValueNames(VectorStoreFileStatus) { return VectorStoreFileStatusNames; }
std::span<const std::string_view> EnumValueNames(ImageQuality) { return ImageQualityNames; }
std::span<const std::string_view> EnumValueNames(ImageSize) { return ImageSizeNames; }
std::span<const std::string_view> EnumValueNames(Direction) { return DirectionNames; }

std::ostream& operator<<(std::ostream& os, FilePurpose v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, VectorStoreStatus v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, VectorStoreFileStatus v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ImageQuality v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, ImageSize v) { return PrintEnum(os, v); }
std::ostream& operator<<(std::ostream& os, Direction v) { return PrintEnum(os, v); }

} // namespace api
