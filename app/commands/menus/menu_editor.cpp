// The menu editor without the toolkit (see menu_editor.h).

#include "app/commands/menus/menu_editor.h"

#include "app/commands/menus/custom_menus.h"

#include <algorithm>
#include <climits>

namespace {

// An integer field read as a number: leading white space, a sign, then digits up to the
// first other character; beyond the range of int it stays at the nearest bound, so no text
// wraps round to a value that passes a check.
int32_t SaturatedInt(std::u16string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+'))
        negative = field[i++] == u'-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
        value = value * 10 + (field[i] - u'0');
        // The cap, one above INT32_MAX, is applied after each digit, so the next multiplication by
        // ten cannot overflow 64 bits. It leaves room for the lowest negative int: "9999999999"
        // gives 2147483647 and "-9999999999" gives -2147483648.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// Empty parts are kept, so field numbers stay fixed: three characters "a", tab, tab give "a" and
// two empty parts, and an empty text gives one empty part. The parts are views into text, which
// must outlive them.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t at)
{
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // The loop runs one step past the last character to close the final part; the size test must
    // come first, since text[i] may not be read there.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == at) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// Keeps a name within one field of one line: tabs and line feeds would otherwise split it when
// PasteText reads it back. Carriage returns are dropped, so they do not survive a copy and paste.
std::u16string Escaped(std::u16string_view name)
{
    std::u16string out;
    for (char16_t c : name) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u'\r')
            continue;
        else if (c == u'\n')
            out += u"\\n";
        else
            out += c;
    }
    return out;
}

std::u16string Unescaped(std::u16string_view field)
{
    std::u16string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is. Before a
        // character other than t or n the backslash goes and the character stays, which also turns
        // a doubled backslash into one.
        if (field[i] != u'\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char16_t next = field[++i];
        out += next == u't' ? u'\t' : next == u'n' ? u'\n' : next;
    }
    return out;
}

std::u16string Decimal(uint32_t value)
{
    std::u16string out;
    for (char c : std::to_string(value))
        out += char16_t(c);
    return out;
}

// Whether text holds at least the tabs of one entry's five fields, read no further than the
// last tab needed.
template <typename Char>
bool HasEntryFields(std::basic_string_view<Char> text)
{
    size_t at = 0;
    // Five fields need four tabs. The loop's own step moves past the tab just found, so the same
    // one is not counted twice.
    for (int tabs = 0; tabs < 4; ++tabs, ++at)
        if ((at = text.find(Char('\t'), at)) == std::basic_string_view<Char>::npos)
            return false;
    return true;
}

}  // namespace

bool OVMenuTextMayPaste(std::string_view utf8)
{
    return HasEntryFields(utf8);  // a tab byte is a tab in UTF-8
}

bool OVMenuTextMayPaste(std::u16string_view text)
{
    return HasEntryFields(text);
}

// ---- entries --------------------------------------------------------------------------------

void OVMenuEditor::SetEntries(std::vector<ov::CMenuEntry> entries, int kind)
{
    // Node ids run parallel to the entries, so each change to one list has to be made to the
    // other. A full load gives new ids and forgets the expanded state, which is kept by id and not
    // by index.
    m_entries = std::move(entries);
    m_nKind = kind;
    m_defaultNames = OVDefaultMenu(kind, true);
    m_nodes.clear();
    m_expanded.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_nodes.push_back(NewNode());
    // The old selection is an index into the previous list, so it is cleared before the view
    // reloads. The first entry is selected only afterwards, when the view can show it. A load does
    // not call the changed hook.
    m_selected = -1;
    if (OnReload)
        OnReload();
    SetSelectedIndex(m_entries.empty() ? -1 : 0);
}

// The tree is stored flat, in display order, with a level on each entry. A negative index stands
// for the root and gives the level 0 entries; an index past the end gives none. For levels 0, 1,
// 2, 1, 0 the children of entry 0 are 1 and 3.
std::vector<int64_t> OVMenuEditor::ChildrenOf(int64_t index) const
{
    std::vector<int64_t> children;
    if (index < 0) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].m_nLevel == 0)
                children.push_back(int64_t(i));
        return children;
    }
    if (!Valid(index))
        return children;
    const size_t end = SubtreeEnd(size_t(index));
    for (size_t i = size_t(index) + 1; i < end; ++i)
        if (m_entries[i].m_nLevel == m_entries[size_t(index)].m_nLevel + 1)
            children.push_back(int64_t(i));
    return children;
}

// One past the last descendant, so an entry without children at index 4 gives 5. Moves, deletes
// and copies use the half-open range from the entry to here as one block.
size_t OVMenuEditor::SubtreeEnd(size_t index) const
{
    return OVMenuSubtreeEnd(m_entries, index);
}

int64_t OVMenuEditor::ParentOf(int64_t index) const
{
    return Valid(index) ? int64_t(OVMenuParentOf(m_entries, size_t(index))) : -1;
}

std::u16string OVMenuEditor::NameOf(const ov::CMenuEntry& entry) const
{
    return OVMenuEntryName(entry, m_defaultNames);
}

std::u16string OVMenuEditor::NameAt(int64_t index) const
{
    return Valid(index) ? NameOf(m_entries[size_t(index)]) : std::u16string();
}

std::vector<std::u16string> OVMenuEditor::ShownNames() const
{
    std::vector<std::u16string> names;
    names.reserve(m_entries.size());
    for (const ov::CMenuEntry& entry : m_entries)
        names.push_back(std::u16string(size_t(entry.m_nLevel) * 2, u' ') + NameOf(entry));
    return names;
}

// ---- nodes and the expanded state -----------------------------------------------------------

uint64_t OVMenuEditor::NodeOf(int64_t index) const
{
    return Valid(index) ? m_nodes[size_t(index)] : 0;
}

// Node 0 is what NodeOf answers for an invalid index, so it is never looked up as an entry. An id
// whose entry was deleted gives -1.
int64_t OVMenuEditor::IndexOfNode(uint64_t node) const
{
    const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    return node && it != m_nodes.end() ? it - m_nodes.begin() : -1;
}

bool OVMenuEditor::IsExpanded(int64_t index) const
{
    return Valid(index) && OVMenuEntryIsPopup(m_entries[size_t(index)]) && m_expanded.count(m_nodes[size_t(index)]);
}

// Only popups can become expanded; for other entries a request to expand clears the mark instead.
// The selectionChanged hook is called although the selection stays, because StepTarget depends on
// the expanded state and a step may now lead elsewhere.
void OVMenuEditor::SetExpanded(int64_t index, bool expanded)
{
    if (!Valid(index))
        return;
    if (expanded && OVMenuEntryIsPopup(m_entries[size_t(index)]))
        m_expanded.insert(m_nodes[size_t(index)]);
    else
        m_expanded.erase(m_nodes[size_t(index)]);
    if (selectionChanged)
        selectionChanged();
}

// ---- the selection --------------------------------------------------------------------------

void OVMenuEditor::SetSelectedIndex(int64_t index)
{
    if (Valid(index)) {
        // Popups above the entry are opened so that its row can exist in the view before
        // OnSelected asks for it. The marks are set directly rather than through SetExpanded,
        // which would call selectionChanged for each ancestor.
        std::vector<int64_t> ancestors;
        for (int64_t parent = ParentOf(index); parent >= 0; parent = ParentOf(parent))
            ancestors.push_back(parent);
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
            if (OVMenuEntryIsPopup(m_entries[size_t(*it)]))
                m_expanded.insert(m_nodes[size_t(*it)]);
        m_selected = index;
    } else {
        m_selected = -1;
    }
    if (OnSelected)
        OnSelected(m_selected);
}

// The way back from the view: it records the choice without calling OnSelected, which would send
// the selection to the view that just reported it.
void OVMenuEditor::SelectionChangedByView(int64_t index)
{
    m_selected = Valid(index) ? index : -1;
    if (selectionChanged)
        selectionChanged();
}

// The common end of each edit. The view is reloaded first, because the selection set next is an
// index into the new list; the host's hooks come last, when entries, view and selection agree
// again.
void OVMenuEditor::EditedSelecting(int64_t index)
{
    if (OnReload)
        OnReload();
    SetSelectedIndex(index);
    if (changed)
        changed();
    if (selectionChanged)
        selectionChanged();
}

// ---- editing --------------------------------------------------------------------------------

bool OVMenuEditor::InsertEntry(ov::CMenuEntry entry, int place)
{
    if (m_selected >= 0)
        return InsertEntryAt(std::move(entry), m_selected, place);
    // Without a selection, place 0 means before the first entry. Other places, and place 0 in an
    // empty list, append at the top level, since the call below passes no target.
    if (place == 0 && !m_entries.empty())
        return InsertEntryAt(std::move(entry), 0, 0);
    return InsertEntryAt(std::move(entry), -1, 1);
}

// Places are 0 for before the target, 1 for after its whole subtree, and 2 for last inside it,
// popups only. With a popup at index 0 and levels 0, 1, 1, 0, places 1 and 2 both insert at index
// 3; only the level differs, 0 against 1. The new entry's own level is overwritten.
bool OVMenuEditor::InsertEntryAt(ov::CMenuEntry entry, int64_t index, int place)
{
    size_t at = m_entries.size();
    if (!Valid(index)) {
        if (place == 0)
            return false;
        entry.m_nLevel = 0;
    } else {
        const ov::CMenuEntry& target = m_entries[size_t(index)];
        if (place == 0) {
            at = size_t(index);
            entry.m_nLevel = target.m_nLevel;
        } else if (place == 1) {
            at = SubtreeEnd(size_t(index));
            entry.m_nLevel = target.m_nLevel;
        } else if (place == 2) {
            if (!OVMenuEntryIsPopup(target) || target.m_nLevel >= OVMenuMaxLevel)
                return false;
            at = SubtreeEnd(size_t(index));
            entry.m_nLevel = uint8_t(target.m_nLevel + 1);
        } else {
            return false;
        }
    }
    m_entries.insert(m_entries.begin() + ptrdiff_t(at), std::move(entry));
    m_nodes.insert(m_nodes.begin() + ptrdiff_t(at), NewNode());
    EditedSelecting(int64_t(at));
    return true;
}

// Replaces the entry but keeps its level and node id, so a popup that stays a popup also stays
// expanded. An entry with children may not become something other than a popup, because its
// children would lose their parent.
bool OVMenuEditor::SetSelectedEntry(ov::CMenuEntry entry)
{
    if (!Valid(m_selected))
        return false;
    const size_t index = size_t(m_selected);
    if (!OVMenuEntryIsPopup(entry) && SubtreeEnd(index) > index + 1)
        return false;
    entry.m_nLevel = m_entries[index].m_nLevel;
    m_entries[index] = std::move(entry);
    if (!OVMenuEntryIsPopup(m_entries[index]))
        m_expanded.erase(m_nodes[index]);
    EditedSelecting(m_selected);
    return true;
}

void OVMenuEditor::RenameSelected(std::u16string_view text)
{
    if (!Valid(m_selected) || OVMenuEntryIsSeparator(m_entries[size_t(m_selected)]))
        return;
    ov::CMenuEntry copy = m_entries[size_t(m_selected)];
    // With the stored name cleared, NameOf gives the name the entry would show by default. Text
    // that is empty or equal to that default is then not stored, so the entry goes on following
    // its default name.
    copy.m_sName.clear();
    const std::u16string name = OVMenuNameCut(text);
    if (!name.empty() && name != NameOf(copy))
        copy.m_sName = name;
    if (copy == m_entries[size_t(m_selected)]) {
        // Nothing changed in the data, yet the row may still hold the typed text, for example
        // after the name was emptied. Only that row is refreshed, and no change is reported.
        if (OnReloadRow)
            OnReloadRow(m_selected);
        return;
    }
    m_entries[size_t(m_selected)] = std::move(copy);
    EditedSelecting(m_selected);
}

bool OVMenuEditor::MoveIndex(int64_t from, int64_t to, int place)
{
    if (!Valid(from) || !Valid(to))
        return false;
    const size_t begin = size_t(from), end = SubtreeEnd(begin);
    // A block cannot go next to or into itself or one of its descendants.
    if (size_t(to) >= begin && size_t(to) < end)
        return false;
    const ov::CMenuEntry& target = m_entries[size_t(to)];
    int level = target.m_nLevel;
    size_t at = 0;
    if (place == 0) {
        at = size_t(to);
    } else if (place == 1 || place == 2) {
        at = SubtreeEnd(size_t(to));
        if (place == 2) {
            if (!OVMenuEntryIsPopup(target))
                return false;
            ++level;
        }
    } else {
        return false;
    }
    // The whole block shifts by the same amount, so its inner structure is kept. Every level is
    // checked before anything is altered, so a refused move leaves the list as it was.
    const int shift = level - int(m_entries[begin].m_nLevel);
    for (size_t i = begin; i < end; ++i)
        if (int(m_entries[i].m_nLevel) + shift > OVMenuMaxLevel)
            return false;
    std::vector<ov::CMenuEntry> block(m_entries.begin() + ptrdiff_t(begin), m_entries.begin() + ptrdiff_t(end));
    std::vector<uint64_t> nodes(m_nodes.begin() + ptrdiff_t(begin), m_nodes.begin() + ptrdiff_t(end));
    for (ov::CMenuEntry& entry : block)
        entry.m_nLevel = uint8_t(int(entry.m_nLevel) + shift);
    m_entries.erase(m_entries.begin() + ptrdiff_t(begin), m_entries.begin() + ptrdiff_t(end));
    m_nodes.erase(m_nodes.begin() + ptrdiff_t(begin), m_nodes.begin() + ptrdiff_t(end));
    // The insertion point was found with the block still in place, so it moves back when it lies
    // behind the block. With levels 0, 1, 1, 0, moving entry 1 after entry 3 gives at 4, which
    // becomes 3 once the single entry is gone.
    if (at > begin)
        at -= end - begin;
    m_entries.insert(m_entries.begin() + ptrdiff_t(at), block.begin(), block.end());
    // The ids travel with their entries, so popups inside the block keep their expanded state.
    m_nodes.insert(m_nodes.begin() + ptrdiff_t(at), nodes.begin(), nodes.end());
    EditedSelecting(int64_t(at));
    return true;
}

// Finds where one step goes in the tree as shown. A step enters an expanded neighbour at its near
// end, passes a collapsed one whole, and at the edge of a popup leaves it, to just before or after
// the parent. It gives nothing at the outer ends of the list.
std::optional<COVMenuPlace> OVMenuEditor::StepTarget(bool up) const
{
    if (!Valid(m_selected))
        return std::nullopt;
    const int64_t parent = ParentOf(m_selected);
    const std::vector<int64_t> siblings = ChildrenOf(parent);
    const auto it = std::find(siblings.begin(), siblings.end(), m_selected);
    if (it == siblings.end())
        return std::nullopt;  // a list not well formed here: no step
    if (up) {
        if (it == siblings.begin())
            return parent >= 0 ? std::optional(COVMenuPlace {parent, 0}) : std::nullopt;
        const int64_t previous = *(it - 1);
        // Going up into an expanded popup means becoming its last child, the row directly above;
        // otherwise the entry goes before its sibling.
        return COVMenuPlace {previous, IsExpanded(previous) ? 2 : 0};
    }
    if (it + 1 == siblings.end())
        return parent >= 0 ? std::optional(COVMenuPlace {parent, 1}) : std::nullopt;
    const int64_t next = *(it + 1);
    if (!IsExpanded(next))
        return COVMenuPlace {next, 1};
    const std::vector<int64_t> children = ChildrenOf(next);
    // Going down enters before the first child. An expanded popup without children has none to
    // name, so the entry is put inside the popup itself.
    return children.empty() ? COVMenuPlace {next, 2} : COVMenuPlace {children.front(), 0};
}

// The ends are those of the whole menu, not of the enclosing popup, so a nested entry comes out to
// level 0. Nothing is given when the selected entry is already the first or last at the top level.
std::optional<COVMenuPlace> OVMenuEditor::EndTarget(bool top) const
{
    if (!Valid(m_selected))
        return std::nullopt;
    const std::vector<int64_t> tops = ChildrenOf(-1);
    if (tops.empty())
        return std::nullopt;
    const int64_t target = top ? tops.front() : tops.back();
    if (target == m_selected)
        return std::nullopt;
    return COVMenuPlace {target, top ? 0 : 1};
}

bool OVMenuEditor::MoveSelected(bool up, bool testOnly)
{
    const std::optional<COVMenuPlace> target = StepTarget(up);
    return target && (testOnly || MoveIndex(m_selected, target->target, target->place));
}

bool OVMenuEditor::MoveSelectedToEnd(bool top, bool testOnly)
{
    const std::optional<COVMenuPlace> target = EndTarget(top);
    return target && (testOnly || MoveIndex(m_selected, target->target, target->place));
}

void OVMenuEditor::DeleteSelected()
{
    if (!Valid(m_selected))
        return;
    const size_t begin = size_t(m_selected), end = SubtreeEnd(begin);
    // The expanded marks are dropped while the ids can still be read; after the erase below they
    // would stay in the set with no entry.
    for (size_t i = begin; i < end; ++i)
        m_expanded.erase(m_nodes[i]);
    m_entries.erase(m_entries.begin() + ptrdiff_t(begin), m_entries.begin() + ptrdiff_t(end));
    m_nodes.erase(m_nodes.begin() + ptrdiff_t(begin), m_nodes.begin() + ptrdiff_t(end));
    // The entry that moved up into the gap is selected, or the last one when the end was deleted.
    // An empty list gives -1; the size is made signed before the subtraction so that it does not
    // wrap.
    const int64_t next = begin < m_entries.size() ? int64_t(begin) : int64_t(m_entries.size()) - 1;
    EditedSelecting(next);
}

// ---- text -----------------------------------------------------------------------------------

std::u16string OVMenuEditor::TextOfItemAt(int64_t index) const
{
    size_t begin = 0, end = m_entries.size();
    if (index >= 0) {
        if (!Valid(index))
            return {};
        begin = size_t(index);
        end = SubtreeEnd(begin);
    }
    std::u16string text;
    for (size_t i = begin; i < end; ++i) {
        const ov::CMenuEntry& entry = m_entries[i];
        // An entry without a name of its own is written with its default name. On the way back
        // PasteText recognises that name and leaves the stored one empty.
        text += Escaped(entry.m_sName.empty() ? NameOf(entry) : entry.m_sName);
        text += u'\t';
        text += entry.m_sFile;
        for (uint32_t number : {uint32_t(entry.m_nCommand), uint32_t(entry.m_nLevel), uint32_t(entry.m_nKind)}) {
            text += u'\t';
            text += Decimal(number);
        }
        text += u"\r\n";
    }
    return text;
}

bool OVMenuEditor::PasteText(std::u16string_view text)
{
    std::u16string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            joined += text[i];
    std::vector<ov::CMenuEntry> pasted;
    std::vector<int32_t> levels;
    for (std::u16string_view line : Split(joined, u'\n')) {
        const std::vector<std::u16string_view> fields = Split(line, u'\t');
        // The first line with fewer than five fields ends the reading without an error, as the
        // empty part after the last line break does. Entries read before it are still pasted, and
        // lines after it are ignored.
        if (fields.size() < 5)
            break;
        ov::CMenuEntry entry;
        entry.m_sFile = std::u16string(fields[1]);
        const int32_t command = SaturatedInt(fields[2]);
        const int32_t level = SaturatedInt(fields[3]);
        int32_t kind = ov::MenuPopup;
        // Command -1 marks a popup whatever the kind field says.
        if (command != -1)
            kind = SaturatedInt(fields[4]);
        if (level < 0 || level > OVMenuMaxLevel || kind < 0 || kind > ov::MenuSnippet)
            return false;
        // Numbers outside 1 to 65535 become 0 rather than being cut to 16 bits: 65537 would
        // otherwise turn into command 1. With kind 0, the next step then makes the entry a
        // separator.
        entry.m_nCommand = command >= 1 && command <= 65535 ? uint16_t(command) : 0;
        if (kind == 0)
            kind = entry.m_nCommand ? ov::MenuCommand : ov::MenuSeparator;
        entry.m_nKind = uint8_t(kind);
        std::u16string name = Unescaped(fields[0]);
        // NameOf is asked for the default name, so command and kind must already be set. A name
        // that is too long is dropped, not shortened, and the entry is still pasted.
        if (!name.empty() && name.size() <= OVMenuNameMax && !OVMenuEntryIsSeparator(entry) && name != NameOf(entry))
            entry.m_sName = std::move(name);
        pasted.push_back(std::move(entry));
        levels.push_back(level);
    }
    if (pasted.empty())
        return false;
    // Levels relative to the first entry, each deeper than the one before only by one level
    // below a popup.
    int32_t deepest = 0;
    const int32_t first = levels[0];
    for (size_t i = 0; i < pasted.size(); ++i) {
        // Levels 2, 3, 2 become 0, 1, 0. Levels 2, 1 are refused, because the second entry would
        // lie above the first, and so are 0, 2, which skip a level.
        levels[i] -= first;
        if (levels[i] < 0 || pasted[i].m_nKind < ov::MenuSeparator)
            return false;
        if (i > 0 && levels[i] > levels[i - 1] && (levels[i] != levels[i - 1] + 1 || !OVMenuEntryIsPopup(pasted[i - 1])))
            return false;
        deepest = std::max(deepest, levels[i]);
    }
    size_t at = m_entries.size();
    int32_t offset = 0;
    if (Valid(m_selected)) {
        at = SubtreeEnd(size_t(m_selected));
        // Pasted entries go inside a selected popup, after its present children, or after another
        // selected entry at its level. With a popup at level 1 selected, relative levels 0 and 1
        // become 2 and 3. Without a selection they go to the end at level 0.
        offset = m_entries[size_t(m_selected)].m_nLevel + (OVMenuEntryIsPopup(m_entries[size_t(m_selected)]) ? 1 : 0);
    }
    // The last check that can refuse; nothing in the list has been touched before it, so a paste
    // happens whole or not at all.
    if (offset + deepest > OVMenuMaxLevel)
        return false;
    std::vector<uint64_t> nodes(pasted.size());
    for (size_t i = 0; i < pasted.size(); ++i) {
        pasted[i].m_nLevel = uint8_t(levels[i] + offset);
        nodes[i] = NewNode();
    }
    m_nodes.insert(m_nodes.begin() + ptrdiff_t(at), nodes.begin(), nodes.end());
    m_entries.insert(m_entries.begin() + ptrdiff_t(at), pasted.begin(), pasted.end());
    EditedSelecting(int64_t(at));
    return true;
}

void OVMenuEditor::Copy(int64_t index) const
{
    if (OnCopyText)
        OnCopyText(TextOfItemAt(index));
}

// ---- commands -------------------------------------------------------------------------------

bool OVMenuEditor::CanPerform(std::string_view command) const
{
    const bool selection = Valid(m_selected);
    // These commands act on the selected entry, so a selection is all they need.
    if (command == "IDC_INSERT_ABOVE" || command == "IDC_PROPERTIES" || command == "IDC_DELETE" || command == "ID_EDIT_CUT" ||
        command == "ID_EDIT_COPY")
        return selection;
    if (command == "IDC_INSERT_BELOW")
        return true;
    if (command == "IDC_INSERT_RIGHT")
        return !selection || OVMenuEntryIsPopup(m_entries[size_t(m_selected)]);
    if (command == "ID_DELETE_ALL" || command == "ID_COPY_ALL")
        return !m_entries.empty();
    if (command == "ID_EDIT_PASTE") {
        // The view's own answer is preferred when that hook is set, and the text is then not
        // fetched. Either way this is only a first look: PasteText can still refuse the text.
        if (OnClipboardMayPaste)
            return OnClipboardMayPaste();
        const std::optional<std::u16string> text = OnClipboardText ? OnClipboardText() : std::nullopt;
        return text && OVMenuTextMayPaste(*text);
    }
    if (command == "IDC_RENAME")
        return selection && !OVMenuEntryIsSeparator(m_entries[size_t(m_selected)]);
    if (command == "IDC_UP" || command == "IDC_LIST_UP")
        return StepTarget(true).has_value();
    if (command == "IDC_DOWN" || command == "IDC_LIST_DOWN")
        return StepTarget(false).has_value();
    if (command == "IDC_TOP")
        return EndTarget(true).has_value();
    if (command == "IDC_BOTTOM")
        return EndTarget(false).has_value();
    return false;
}

// False means either that the command cannot run now or, for the insert commands and properties,
// that the host has to do it. A caller therefore handles those commands itself and does not read
// their false as a failure.
bool OVMenuEditor::Perform(std::string_view command)
{
    if (!CanPerform(command))
        return false;
    if (command == "IDC_INSERT_ABOVE" || command == "IDC_INSERT_BELOW" || command == "IDC_INSERT_RIGHT" ||
        command == "IDC_PROPERTIES")
        return false;  // the host opens the menu item dialog
    if (command == "IDC_DELETE") {
        DeleteSelected();
        return true;
    }
    if (command == "ID_DELETE_ALL") {
        m_entries.clear();
        m_nodes.clear();
        m_expanded.clear();
        // Entries, ids and expanded marks are emptied together to stay in step; -1 then clears the
        // selection.
        EditedSelecting(-1);
        return true;
    }
    if (command == "ID_EDIT_CUT") {
        // The copy comes first, since deleting removes the entries the text is made from.
        Copy(m_selected);
        DeleteSelected();
        return true;
    }
    if (command == "ID_EDIT_COPY") {
        Copy(m_selected);
        return true;
    }
    if (command == "ID_COPY_ALL") {
        Copy(-1);
        return true;
    }
    if (command == "ID_EDIT_PASTE") {
        const std::optional<std::u16string> text = OnClipboardText ? OnClipboardText() : std::nullopt;
        return PasteText(text ? *text : std::u16string());
    }
    if (command == "IDC_RENAME")
        return OnStartRename && OnStartRename(m_selected);
    if (command == "IDC_UP" || command == "IDC_LIST_UP")
        return MoveSelected(true, false);
    if (command == "IDC_DOWN" || command == "IDC_LIST_DOWN")
        return MoveSelected(false, false);
    if (command == "IDC_TOP")
        return MoveSelectedToEnd(true, false);
    if (command == "IDC_BOTTOM")
        return MoveSelectedToEnd(false, false);
    return false;
}

// ---- drops ----------------------------------------------------------------------------------

std::optional<COVMenuPlace> OVMenuEditor::PlaceOfDrop(int64_t moved, int64_t parent, int64_t childIndex) const
{
    if (!Valid(moved) || (parent >= 0 && !Valid(parent)))
        return std::nullopt;
    COVMenuPlace place;
    if (childIndex != -1) {
        const std::vector<int64_t> children = ChildrenOf(parent);
        if (childIndex >= 0 && size_t(childIndex) < children.size())
            place = {children[size_t(childIndex)], 0};
        else if (!children.empty())
            place = {children.back(), 1};
        else if (parent >= 0)
            place = {parent, 2};
        else
            return std::nullopt;
    } else {
        if (parent < 0 || !OVMenuEntryIsPopup(m_entries[size_t(parent)]))
            return std::nullopt;
        place = {parent, 2};
    }
    const size_t begin = size_t(moved), end = SubtreeEnd(begin);
    // A target inside the moved block is refused, with one exception: before or after the moved
    // entry itself, which is a drop at its present place.
    if (size_t(place.target) >= begin && size_t(place.target) < end && !(place.target == moved && place.place != 2))
        return std::nullopt;
    return place;
}

bool OVMenuEditor::AcceptDrop(int64_t moved, int64_t parent, int64_t childIndex)
{
    const std::optional<COVMenuPlace> place = PlaceOfDrop(moved, parent, childIndex);
    if (!place)
        return false;
    // Dropping an entry where it already is counts as accepted, without an edit or a reported
    // change. MoveIndex would refuse it, because the target lies in the moved block.
    if (place->target == moved)
        return true;
    return MoveIndex(moved, place->target, place->place);
}
