// The built-in English texts of the core's string numbers, served by LoadDocString when
// the process-wide table (the strings file) lacks a number.

#include "core/runtime/host/doc_string.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table below, which `BuiltinDocString` searches by halving. Rows must stay in
// ascending order of `id`, since one out of place can be missed although it is there. Placeholders
// such as %d and %s are part of the text and are handed out unfilled, so a changed text must keep
// the placeholders its users fill in.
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
    {343, u"Please wait."},
    {434, u"Bookmarks: %d"},
    {438, u"The file or folder cannot be opened"},
    {439, u"Skipped: the file holds a NUL byte near its start (a binary file)"},
    {440, u"Left out by the ignore list"},
    {441, u"The link leads out of the searched folders and was not followed"},
    {529, u"Finding\u2026"},
    {534, u"Reading the key columns\u2026"},
    {537, u"Converting\u2026"},
    {551, u"Line ends"},
    {711, u"(click to compute)"},
    {761, u"The number or date range cannot be read."},
    {762, u"The linked file of search strings is too large to read (4 GB at most)."},
    {763, u"The linked file of search strings is not text in UTF-8 or UTF-16."},
    {764, u"A line of the linked file of search strings is longer than 50,000 characters."},
    {765, u"The linked file of search strings changed while it was read."},
    {804, u"The file\u2019s bytes do not convert to Unicode in its encoding"},
    {805, u"A replaced text cannot be written in the file\u2019s encoding; the file was not changed"},
    {806, u"The file cannot be mapped into memory"},
    {807, u"The file is too large to replace in; it was not changed"},
    {808, u"The backup copy of the file could not be made; the file was not changed"},
    {845, u"The encoding guessed for the file (%s) has no code page here; the file was skipped"},
    {876, u"Too many files: 2,147,483,647 or more were found, so nothing was searched"},
    {977, u"Columns: %d of %d"},
    {979, u"Average: %s"},
    {980, u"Sum: %s"},
    {1097, u"The match limit was reached; the search stopped here"},
    {1169, u"Line selection"},
    {1170, u"Box selection"},
    {1180, u"The find text cannot be written in the file\u2019s encoding (%s); the file was skipped"},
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

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed. The table is a compile-time constant, so the lookup also works during static
// initialisation and needs no lock.
const char16_t* BuiltinDocString(unsigned id)
{
    const auto* end = std::end(g_aBuiltinStrings);
    // Finds the first row whose number is not below `id`, which need not be an exact match: 170
    // stops at the row for 173.
    const auto* it = std::lower_bound(std::begin(g_aBuiltinStrings), end, id,
                                      [](const CBuiltinString& s, unsigned n) { return s.id < n; });
    // The end test has to come first, because a number above the last row, such as 5000, leaves
    // `it` past the table, where it must not be read. The second test turns a near miss such as
    // 170 into null.
    return it != end && it->id == id ? it->text : nullptr;
}
