#pragma once
// Filter conditions as the application holds them (`OVFilterCondition`), their conversion to
// the core's condition records, and the condition-list text of "Filter.tsv" files, the
// clipboard and macros: one condition a line, six fields separated by TAB, every line ended
// by CR LF ("on" or "off", the string, the column, the flag letters, begin, end).
//
// A string holding TAB, CR or LF cannot stand in a field as it is. The writer puts an
// equivalent in its place: a plain string is written escaped with the escape-sequence flag
// set, an expression or escape-sequence string gets its sequences for them; a number range
// or a linked file's path holding one is refused with a message naming it, and so is an
// expression holding one in an extended-mode group or a quoted run.

#include "core/document/filter/filter_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One condition of an advanced filter.
struct OVFilterCondition {
    /// The find string; for a linked-file condition the path of the file.
    std::u16string string;
    /// The flag word; bit 0 is the enabled bit.
    uint64_t flags = 0;
    /// -1 the whole line; -2 the custom range begin..end; 0 and above a column from 0.
    int32_t column = -1;
    /// Start of a custom range, from 0, or -1.
    int32_t begin = 0;
    /// End of a custom range, from 1, or -1.
    int32_t end = -1;

    bool Enabled() const { return (flags & 1) != 0; }
    /// A condition with string and flags, the other fields at their defaults.
    static OVFilterCondition ConditionWithString(std::u16string string, uint64_t flags);
    friend bool operator==(const OVFilterCondition&, const OVFilterCondition&) = default;
};

/// The flag-letter field of one line: 14 fixed positions ("#CREWFNH", "OBU<", ">", "@"),
/// a letter where its bit is set and a space where it is clear, and, only with the newline
/// bit (37), four more ("0123").
std::u16string OVFilterFlagLetters(uint64_t flags);

/// The condition-list text of items. A plain string holding TAB, CR or LF is written
/// escaped with the escape-sequence bit set; an expression's or escape-sequence string's
/// TAB, CR and LF become their escape sequences. A number range or a linked file's path
/// holding one, or an expression holding one where the extended mode or a quoted run makes
/// a raw character differ from its sequence, cannot be written: false, text untouched, and
/// refusal names the condition (its first 60 units).
bool OVWriteFilterConditions(const std::vector<CFilterDlgItem>& items, std::u16string& text, std::string& refusal);

/// The most records a list holds (with those items already has).
inline constexpr size_t OVFilterConditionsMaxRecords = 1000000;

/// Appends one record per line of text (lines end at CR LF, a lone CR or a lone LF; empty
/// text after the last break adds nothing). A line whose first field is "on" or "off" is a
/// full line; any other line is a plain string (up to its first TAB) with defaultFlags and
/// the enabled bit. Every field is read whole, up to its TAB or the line end. A text of more
/// records than OVFilterConditionsMaxRecords allows, or one memory runs out for, appends
/// nothing: false, items as they were, and refusal says why.
bool OVReadFilterConditions(std::u16string_view text, uint64_t defaultFlags, std::vector<CFilterDlgItem>& items,
                            std::string& refusal);

/// The file name a list is exported under.
inline constexpr std::string_view OVFilterListFileName = "Filter.tsv";
