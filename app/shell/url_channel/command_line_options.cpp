/*
 * Turns name and value pairs into one options record and holds the rules that resolve some of its
 * values against a document or a screen. OVOpenOptionsOfItems walks the pairs in order and looks
 * each name up in a table of small readers, which write into the record. The other public
 * functions work from their arguments alone, so they can be called in any order. Bad input raises
 * no error here: it becomes a neutral value such as 0, an empty path, an empty frame or nullopt.
 */
#include "app/shell/url_channel/command_line_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

namespace {

using CItemReader = std::function<void(OVCommandLineOptions&, const std::string&)>;

// A relative path becomes empty, the same as no path given.
std::string AbsoluteOnly(const std::string& value)
{
    return !value.empty() && value[0] == '/' ? value : std::string();
}

// The largest coordinate "pos" takes: beyond any screen, and far inside the pixel
// integers the window system takes.
constexpr double MaxCoordinate = 1'000'000;

// "pos": left, top, right, bottom; only a frame with left < right and top < bottom whose
// numbers lie within MaxCoordinate.
COVRect PositionOf(const std::string& value)
{
    // Splits at commas and stops at the first bad part. The loop runs while begin equals the size,
    // so a trailing comma yields an empty last part and the whole value is refused, as is an empty
    // value.
    std::vector<double> numbers;
    size_t begin = 0;
    while (begin <= value.size()) {
        size_t end = value.find(',', begin);
        if (end == std::string::npos)
            end = value.size();
        const std::string part = value.substr(begin, end - begin);
        char* stop = nullptr;
        const double number = std::strtod(part.c_str(), &stop);
        // The comparison is negated so that NaN, for which it is false, is refused along with
        // infinity and numbers that are too large.
        if (part.empty() || stop == part.c_str() || *stop != '\0' || !(std::fabs(number) <= MaxCoordinate))
            return {};
        numbers.push_back(number);
        begin = end + 1;
    }
    if (numbers.size() != 4 || !(numbers[0] < numbers[2]) || !(numbers[1] < numbers[3]))
        return {};
    // Edges become origin and size: "10,20,110,220" gives x 10, y 20, width 100, height 200.
    return {numbers[0], numbers[1], numbers[2] - numbers[0], numbers[3] - numbers[1]};
}

// The table is built once, on the first call. Its keys view string literals, which outlive it.
// Most readers overwrite their field, but "fast" and "tail" only ever turn fastView on, so "fast"
// with a false value cannot undo "tail", whichever comes first.
const std::map<std::string_view, CItemReader>& Readers()
{
    static const std::map<std::string_view, CItemReader> readers = {
        {"path", [](auto& o, const auto& v) { o.path = v; }},
        {"l", [](auto& o, const auto& v) { o.line = OVUrlInt64(v); }},
        {"cl", [](auto& o, const auto& v) { o.column = std::max<int64_t>(OVUrlInt64(v), 0); }},
        {"r", [](auto& o, const auto& v) { o.readOnly = OVUrlBool(v); }},
        {"cp", [](auto& o, const auto& v) { o.codePage = OVRequestCodePage(OVUrlInt32(v)); }},
        {"c", [](auto& o, const auto& v) { o.configuration = v; }},
        {"fast", [](auto& o, const auto& v) { o.fastView = o.fastView || OVUrlBool(v); }},
        {"csv", [](auto& o, const auto& v) { o.csvMode = v; }},
        {"ng", [](auto& o, const auto& v) { o.newWindow = OVUrlBool(v); }},
        {"pos", [](auto& o, const auto& v) { o.position = PositionOf(v); }},
        {"find", [](auto& o, const auto& v) { o.find = v; }},
        {"rw", [](auto& o, const auto& v) { o.replace = v; }},
        {"ffl", [](auto& o, const auto& v) { o.findFlags = uint64_t(OVUrlInt64(v)) & 0x142; }},
        {"p", [](auto& o, const auto& v) { o.print = OVUrlBool(v); }},
        {"sa", [](auto& o, const auto& v) { o.saveAs = AbsoluteOnly(v); }},
        {"cps", [](auto& o, const auto& v) { o.saveCodePage = OVRequestCodePage(OVUrlInt32(v)); }},
        {"ss", [](auto& o, const auto& v) { o.saveSignature = v.empty() ? -1 : OVUrlBool(v) ? 1 : 0; }},
        {"snl",
         [](auto& o, const auto& v) {
             const int32_t n = OVUrlInt32(v);
             // The range is checked before the cast; otherwise 257 would shrink to 1 and pass for
             // a valid choice.
             o.saveNewline = n >= 1 && n <= 3 ? uint8_t(n) : 0;
         }},
        {"sat", [](auto& o, const auto& v) { o.saveAsTarget = OVUrlBool(v); }},
        {"ws", [](auto& o, const auto& v) { o.workspace = std::clamp(OVUrlInt32(v), 0, 2); }},
        {"sln", [](auto& o, const auto& v) { o.solution = OVUrlBool(v); }},
        {"cmp", [](auto& o, const auto& v) { o.compareWith = AbsoluteOnly(v); }},
        {"nr", [](auto& o, const auto& v) { o.noRecent = OVUrlBool(v); }},
        {"ims",
         [](auto& o, const auto& v) {
             o.temporaryFile = OVUrlBool(v);
             o.noRecent = o.noRecent || o.temporaryFile;
         }},
        {"fh", [](auto& o, const auto& v) { o.highlightFind = OVUrlBool(v); }},
        {"i", [](auto& o, const auto& v) { o.paste = std::clamp(OVUrlInt32(v), 0, 3); }},
        {"tail",
         [](auto& o, const auto& v) {
             o.tail = OVUrlBool(v);
             o.fastView = o.fastView || o.tail;
         }},
    };
    return readers;
}

}  // namespace

// Unknown names are skipped and absent ones keep the record's defaults. When a name is repeated,
// the later value wins wherever its reader simply assigns.
OVCommandLineOptions OVOpenOptionsOfItems(const std::vector<std::pair<std::string, std::string>>& items)
{
    OVCommandLineOptions options;
    for (const auto& [name, value] : items)
        if (auto reader = Readers().find(name); reader != Readers().end())
            reader->second(options, value);
    return options;
}

// Maps the Windows numbers for UTF-16, 1200 (little-endian) and 1201 (big-endian), to the values
// OVCopySignature tests for. Negative numbers become 0.
uint32_t OVRequestCodePage(int32_t value)
{
    if (value == 1200)
        return 65537;
    if (value == 1201)
        return 65538;
    return value < 0 ? 0 : uint32_t(value);
}

int64_t OVTargetLine(int64_t line, int64_t lines)
{
    if (line > 0)
        return line;
    if (line == 0)
        return 1;
    // lines + line + 1 without overflow: line is at least INT64_MIN, lines at least 0
    const int64_t fromEnd = lines + 1 + line;
    return std::max<int64_t>(fromEnd, 1);
}

// Names are tried before digits, so a mode whose name is a number is found by name. Named modes
// count from 1; 0 can come only from digits and is accepted.
std::optional<int> OVCsvModeNumber(const std::string& text, const std::vector<std::string>& modeNames)
{
    int number = -1;
    if (auto named = std::find(modeNames.begin(), modeNames.end(), text); named != modeNames.end()) {
        number = int(named - modeNames.begin()) + 1;
    } else if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        number = OVUrlInt32(text);
    }
    if (number < 0 || size_t(number) > modeNames.size())
        return std::nullopt;
    return number;
}

// Only the Unicode code pages listed can carry a signature. A negative saveSignature, which an
// empty "ss" gives, leaves the choice to the document.
bool OVCopySignature(uint32_t codePage, int saveSignature, bool documentSignature)
{
    if (codePage != 65001 && codePage != 65537 && codePage != 65538)
        return false;
    return saveSignature < 0 ? documentSignature : saveSignature != 0;
}

// The position is relative to the screen's origin: x 10 on a screen that starts at 1920 becomes
// 1930. The size is not fitted to the screen.
COVRect OVFrameOfPosition(const COVRect& position, const COVRect& screen)
{
    return {screen.x + position.x, screen.y + position.y, position.width, position.height};
}
