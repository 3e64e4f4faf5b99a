#pragma once
// The text of a join in a macro: the `editor.Join` statement in either script kind, its
// select argument listing the result columns, its flags as named constants, and the string
// literals both script kinds write. Pure functions, no state; the macro engine writes
// recorded steps with OVMacroStringLiteral and OVJoinFlagsText too. The flags and the
// entry flags of a result column are the join's own (core/document/join/join_core.h).

#include "core/document/join/join_columns.h"
#include "core/document/join/join_core.h"
#include "core/document/sort/sort_doc.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Whether the join flags name a split kind (0x400 or 0x500), the kinds that use the
/// separator and the limit.
bool OVJoinIsSplitKind(uint32_t flags);

/// A run of UTF-16 units as a string literal: JavaScript (backslash escapes, "\xHH" for the
/// other control units and 0x7F) or the VBScript kind (Chr(n) pieces joined by " & ", the
/// empty leading and trailing pieces dropped). Units 0x80 and above pass unchanged.
std::u16string OVMacroStringLiteral(const char16_t* text, size_t length, bool javaScript);
inline std::u16string OVMacroStringLiteral(const std::u16string& text, bool javaScript)
{
    return OVMacroStringLiteral(text.data(), text.size(), javaScript);
}

/// The join flags as constants joined by " | " (" Or " for the VBScript kind): the kind
/// (simple merge alone, without options), the swap (never after split both), then the
/// options; "0" when none.
std::string OVJoinFlagsText(uint32_t flags, bool javaScript);

/// The select text of the result columns (column, entry flags) in order: the included ones,
/// "," between result columns, "+" before a combined and "|" before a coalesced one; each a
/// document name (quoted when it holds ",", ">", "+" or "|"), ">", and ":n" for one column
/// or "a-b" for a run of columns that follow each other ("a-" when the run ends at the
/// document's last column); a combined column is a run of its own. count1 and count2 are
/// the documents' column counts (below 1: unknown).
std::u16string OVJoinSelectText(const std::vector<CSortInfo>& columns, const std::u16string& name1,
                                const std::u16string& name2, int64_t count1, int64_t count2);

/// The name of a document whose included columns the select text would list but whose name
/// it cannot carry: one holding a double quote (its parser has no escape for one) or longer
/// than the parser reads in one part (`JoinColumnPartMost` units); none when every name can
/// be written.
std::optional<std::u16string> OVJoinUnwritableName(const std::vector<CSortInfo>& columns, const std::u16string& name1,
                                                   const std::u16string& name2);

/// The `editor.Join` statement of a join, ending with CR LF: flags, document 1 and its key,
/// document 2 and its key (the keys as ":n", empty for simple merge), the select text, the
/// separator and the limit (both only for the split kinds).
std::u16string OVJoinMacroText(const std::u16string& name1, int64_t key1, int64_t count1, const std::u16string& name2,
                               int64_t key2, int64_t count2, const std::vector<CSortInfo>& columns, uint32_t flags,
                               const std::u16string& separator, int32_t limit, bool javaScript);
