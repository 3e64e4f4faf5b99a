// The built-in English texts of the core's string numbers, served by LoadDocString when
// the process-wide table (the strings file) lacks a number.

#include "core/runtime/host/doc_string.h"

#include <algorithm>
#include <iterator>

namespace {

struct CBuiltinString {
    unsigned id;
    const char16_t* text;
};

// Sorted by number.
constexpr CBuiltinString g_aBuiltinStrings[] = {
    {153, u"Characters: %d"},
    {169, u"Words: %d"},
    {173, u"Joining\u2026"},
    {290, u"Lines: %d of %d"},
    {434, u"Bookmarks: %d"},
    {529, u"Finding\u2026"},
    {534, u"Reading the key columns\u2026"},
    {551, u"Line ends"},
    {711, u"(click to compute)"},
    {977, u"Columns: %d of %d"},
    {979, u"Average: %s"},
    {980, u"Sum: %s"},
    {1169, u"Line selection"},
    {1170, u"Box selection"},
    {1231, u"CR+LF"},
    {1232, u"CR"},
    {1233, u"LF"},
    {1234, u"Unicode line separator"},
    {1235, u"Unicode paragraph separator"},
    {1236, u"Mixed line ends"},
    {2567, u"Ln %d, Col %d"},
    {2585, u"Page %d, Ln %d, Col %d"},
    {4472, u"Separated values\nPlain text"},
};

}  // namespace

const char16_t* BuiltinDocString(unsigned id)
{
    const auto* end = std::end(g_aBuiltinStrings);
    const auto* it = std::lower_bound(std::begin(g_aBuiltinStrings), end, id,
                                      [](const CBuiltinString& s, unsigned n) { return s.id < n; });
    return it != end && it->id == id ? it->text : nullptr;
}
