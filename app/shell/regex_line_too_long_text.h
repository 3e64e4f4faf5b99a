#pragma once
// The words of a line too long for a regular expression whose matches have no bound: the
// engine's window is shorter than the line, so the expression cannot search it. One maker
// for the find, the highlight, the configured highlight items, the open filter and tag jump:
// each names its expression and says what the user's command did because of it and what a
// bound would let it do.

#include "app/shell/strings.h"

#include <string>
#include <string_view>

/// "A line is too long to be searched with <expression>, whose matches have no length limit
/// (a repeat such as * or +, or a back reference)<outcome>. Give its repeats a limit, such
/// as {0,100}<remedy>." outcome (", so the file was not opened") and remedy (", to filter
/// the file") are localized by the caller and may be empty.
inline std::string OVRegexLineTooLongText(std::string_view expression, const std::string& outcome,
                                          const std::string& remedy)
{
    return OVLocalizedWith("A line is too long to be searched with %s, whose matches have no length limit (a "
                           "repeat such as * or +, or a back reference)",
                           expression) +
           outcome + ". " + OVLocalized("Give its repeats a limit, such as {0,100}") + remedy + ".";
}

/// The words of a configured highlight item (an expression of the configuration's highlight
/// list, pattern in UTF-8) that cannot search a line on screen: the colouring shows none of
/// its matches there.
inline std::string OVHighlightItemTooLongText(const std::string& pattern)
{
    return OVRegexLineTooLongText(OVLocalizedWith("the highlight item \u201C%s\u201D of the configuration", pattern),
                                  OVLocalized(", so none of its matches are highlighted on that line"),
                                  OVLocalized(", in the configuration's highlight list, to highlight them"));
}
