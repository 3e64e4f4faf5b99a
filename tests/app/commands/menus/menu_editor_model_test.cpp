// The menu editor against a plain tree: seeded runs of inserts at each place, renames, moves
// by index and by step, drops, deletes, expanding and pastes, the entries, nodes, selection
// and expanded popups compared after every step, and the list always well formed.

#include "app/commands/menus/menu_editor.h"

#include "app/shell/strings.h"
#include "core/settings/menu_store.h"
#include "tests/app/commands/menus/menus_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ov::menustest;

// ---- the reference: a tree of nodes -----------------------------------------------------------

struct RNode {
    // The depth in the tree gives the level. The field is held at 0 here and filled in by Flat, so
    // moving a subtree needs no level changes.
    ov::CMenuEntry entry;  // its level unused
    // These are the editor's own numbers. A node just inserted or pasted has 0 until the test
    // copies the number from the editor's row at the same index.
    uint64_t node = 0;
    bool expanded = false;
    std::vector<RNode> children;
};

// One row as the editor lists it, with its level filled in, so that rows can be compared index by
// index.
struct RFlat {
    ov::CMenuEntry entry;
    uint64_t node;
    bool expanded;
};

// The model keeps the nesting as real child lists where the editor has a flat list with levels, so
// the two reach their results in different ways. Nodes are named by number, not by position,
// because positions shift with each insert and erase.
class RTree {
public:
    std::vector<RNode> roots;
    uint64_t selected = 0;  // node, 0 none

    // Writes each node before its children, which is the editor's list order. A popup with one
    // child followed by a command gives the levels 0, 1, 0.
    std::vector<RFlat> Flat() const
    {
        std::vector<RFlat> out;
        std::function<void(const std::vector<RNode>&, uint8_t)> walk = [&](const std::vector<RNode>& nodes, uint8_t level) {
            for (const RNode& n : nodes) {
                // A flag left on an entry that is no popup is not reported as expanded.
                RFlat f {n.entry, n.node, n.expanded && OVMenuEntryIsPopup(n.entry)};
                f.entry.m_nLevel = level;
                out.push_back(f);
                walk(n.children, uint8_t(level + 1));
            }
        };
        walk(roots, 0);
        return out;
    }
    // The list holding a node and its position there; the parent (null at the top).
    struct CAt {
        // The pointers lead into the tree's own vectors, so an insert or erase there can leave
        // them dangling; callers look the node up again after a change.
        std::vector<RNode>* list = nullptr;
        size_t pos = 0;
        RNode* parent = nullptr;
        int depth = 0;
    };
    std::optional<CAt> Find(uint64_t node)
    {
        std::optional<CAt> found;
        std::function<void(std::vector<RNode>&, RNode*, int)> walk = [&](std::vector<RNode>& nodes, RNode* parent, int depth) {
            // The test on found ends the loop at every depth of the recursion once the node has
            // turned up.
            for (size_t i = 0; i < nodes.size() && !found; ++i) {
                if (nodes[i].node == node)
                    found = CAt {&nodes, i, parent, depth};
                else
                    walk(nodes[i].children, &nodes[i], depth + 1);
            }
        };
        walk(roots, nullptr, 0);
        return found;
    }
    // Answers 0 for an index outside the list. No named node has that number, so Find then finds
    // nothing and the caller treats it as no row.
    uint64_t NodeAt(int64_t index) const
    {
        const std::vector<RFlat> flat = Flat();
        return index >= 0 && size_t(index) < flat.size() ? flat[size_t(index)].node : 0;
    }
    int64_t IndexOf(uint64_t node) const
    {
        const std::vector<RFlat> flat = Flat();
        for (size_t i = 0; i < flat.size(); ++i)
            if (flat[i].node == node)
                return int64_t(i);
        return -1;
    }
    // Counts the levels below a node: 0 without children, 2 for a popup that holds a popup with
    // one command.
    static int Height(const RNode& n)
    {
        int h = 0;
        for (const RNode& c : n.children)
            h = std::max(h, 1 + Height(c));
        return h;
    }
    // A node counts as holding itself, which lets Move refuse both a move onto itself and one into
    // its own subtree with a single test.
    static bool Holds(const RNode& n, uint64_t node)
    {
        if (n.node == node)
            return true;
        for (const RNode& c : n.children)
            if (Holds(c, node))
                return true;
        return false;
    }
    // Puts n at place of target (a node standing in the tree); false when it cannot go there.
    bool Put(RNode n, uint64_t target, int place)
    {
        std::optional<CAt> at = Find(target);
        if (!at)
            return false;
        RNode& t = (*at->list)[at->pos];
        // Place 0 is before the target, 1 after it and 2 at the end of its children, one level
        // deeper. The deepest descendant counts: a popup with one child put into a popup at
        // OVMenuMaxLevel - 1 would end one level too deep and is refused.
        const int depth = at->depth + (place == 2 ? 1 : 0);
        if ((place == 2 && !OVMenuEntryIsPopup(t.entry)) || depth + Height(n) > OVMenuMaxLevel)
            return false;
        if (place == 2)
            t.children.push_back(std::move(n));
        else
            at->list->insert(at->list->begin() + ptrdiff_t(at->pos + (place == 1 ? 1 : 0)), std::move(n));
        return true;
    }
    // The node must be in the tree, as the result of Find is used unchecked. Its whole subtree
    // comes out with it.
    RNode Take(uint64_t node)
    {
        CAt at = *Find(node);
        RNode n = std::move((*at.list)[at.pos]);
        at.list->erase(at.list->begin() + ptrdiff_t(at.pos));
        return n;
    }
    bool Move(uint64_t moved, uint64_t target, int place)
    {
        std::optional<CAt> at = Find(moved);
        if (!at || !Find(target) || Holds((*at->list)[at->pos], target))
            return false;
        std::optional<CAt> t = Find(target);
        RNode& tn = (*t->list)[t->pos];
        // The checks of Put are made here before anything is taken out. The result of Put is not
        // looked at below, so a refusal at that point would lose the subtree.
        const int depth = t->depth + (place == 2 ? 1 : 0);
        if ((place == 2 && !OVMenuEntryIsPopup(tn.entry)) || depth + Height((*at->list)[at->pos]) > OVMenuMaxLevel)
            return false;
        // Taking the node out can shift the target's position, so Put gets the target's number and
        // searches again.
        RNode n = Take(moved);
        Put(std::move(n), target, place);
        selected = moved;
        return true;
    }
    // The walk returns true along the path to the selected node and opens the popups on the way
    // back up. The selected node itself is not opened, and with nothing selected nothing changes.
    void ExpandAncestorsOfSelected()
    {
        std::function<bool(std::vector<RNode>&)> walk = [&](std::vector<RNode>& nodes) {
            for (RNode& n : nodes) {
                if (n.node == selected)
                    return true;
                if (walk(n.children)) {
                    if (OVMenuEntryIsPopup(n.entry))
                        n.expanded = true;
                    return true;
                }
            }
            return false;
        };
        walk(roots);
    }
};

std::u16string RandomName(std::mt19937& random)
{
    // Seven characters, matching the remainder below: tab, newline and backslash are among them
    // because names also travel through the text of a copied item.
    static const char16_t letters[] = u"ab \t\n\\é";
    std::u16string name;
    const size_t length = random() % 5;
    for (size_t i = 0; i < length; ++i)
        name += letters[random() % 7];
    if (random() % 40 == 0)
        name = std::u16string(300, u'x');
    return name;
}

ov::CMenuEntry RandomEntry(std::mt19937& random)
{
    // Of six outcomes one is a separator, two are popups and three are commands. Names are cut
    // before use, so the tree can store the same entry the editor is given.
    switch (random() % 6) {
    case 0:
        return Sep();
    case 1:
    case 2:
        return Popup(random() % 3 ? OVMenuNameCut(RandomName(random)) : std::u16string(), 0, random() % 2 ? Copy() : 0);
    default: {
        ov::CMenuEntry entry = Cmd(random() % 2 ? Copy() : Cut(), 0, random() % 2 ? ov::MenuCommand : ov::MenuSeparator);
        entry.m_sName = random() % 2 ? OVMenuNameCut(RandomName(random)) : std::u16string();
        return entry;
    }
    }
}

// Stands for a pasted node that has been found but not yet named; it differs from 0, which means
// not found yet.
constexpr uint64_t Marked = UINT64_MAX;

class MenuEditorModelTest : public CMenusTest {};

// Each step selects the same row in editor and tree, does one operation in both, compares whether
// it was accepted, and then compares all rows. New nodes take their numbers from the editor, so a
// wrong place shows up as old rows that no longer line up.
TEST_F(MenuEditorModelTest, SeededRunsAgainstATree)
{
    m_templates["IDR_CONTEXT_MENU"] = {Item("Cu&t", "ID_EDIT_CUT"), Sub("&Edit", {Item("&Copy", "ID_EDIT_COPY")})};
    // The third run starts from a chain of popups a few levels short of the deepest level,
    // so inserts, moves, drops and pastes meet the bound.
    const struct {
        uint32_t seed;
        int chain;
    } runs[] = {{1, 0}, {2, 0}, {3, OVMenuMaxLevel - 3}};
    for (const auto [seed, chain] : runs) {
        std::mt19937 random(seed);
        OVMenuEditor editor;
        int changes = 0;
        editor.changed = [&] { ++changes; };
        std::u16string clipboard;
        // Copied text and pasted text share one string, so the runs do not touch the system's
        // clipboard.
        editor.OnCopyText = [&](const std::u16string& text) { clipboard = text; };
        editor.OnClipboardText = [&] { return std::optional(clipboard); };
        RTree tree;
        std::vector<ov::CMenuEntry> start;
        // The chain's popups have the levels 0 to chain - 1. With OVMenuMaxLevel - 3 of them the
        // deepest is at OVMenuMaxLevel - 4, and four nested inserts reach the bound.
        for (int level = 0; level < chain; ++level)
            start.push_back(Popup(u"Deep" + Utf8ToU16(std::to_string(level)), uint8_t(level)));
        editor.SetEntries(start, OVCustomMenuContext);
        // The editor gives out the node numbers, so it gets its entries before the tree is built.
        // The chain has one entry per level, which lets the level serve as the index; list then
        // steps into the children of the node just added.
        for (std::vector<RNode>* list = &tree.roots; const ov::CMenuEntry& entry : start) {
            RNode n {entry, editor.NodeOf(entry.m_nLevel), false, {}};
            n.entry.m_nLevel = 0;
            list->push_back(n);
            list = &list->back().children;
        }
        const std::vector<ov::CMenuEntry>& names = editor.DefaultNames();
        auto shownName = [&](const ov::CMenuEntry& e) { return OVMenuEntryName(e, names); };
        int deepest = 0;
        for (int step = 0; step < 5000; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            const int64_t size = int64_t(editor.Entries().size());
            // The result runs from -1 to size, and both ends become no selection below, so
            // operations without a selected row are tried too.
            int64_t any = size ? int64_t(random() % uint64_t(size + 1)) - (random() % 8 == 0 ? 1 : 0) : -1;
            const int changesBefore = changes;
            bool done = false, expected = false;
            // Operations 10 to 13 are all deletes. Above 120 entries only those are drawn, which
            // keeps the list small enough to compare in full after each step.
            unsigned op = size > 120 ? random() % 4 + 10 : random() % 14;
            // Half the steps of a chain run put a popup into the deepest popup, and its deletes
            // take the deepest popup: random deletes would soon take the chain's depth away.
            const bool deepen = chain && size && random() % 2;
            if (deepen)
                op = 0;
            if (chain && size && (deepen || op >= 10)) {
                const std::vector<ov::CMenuEntry>& e = editor.Entries();
                auto deeper = [](const ov::CMenuEntry& a, const ov::CMenuEntry& b) {
                    // Popups rank above other entries and then the deeper level wins, so a deep
                    // command is not chosen while there is a popup to insert into.
                    return std::pair(OVMenuEntryIsPopup(a), a.m_nLevel) < std::pair(OVMenuEntryIsPopup(b), b.m_nLevel);
                };
                any = std::max_element(e.begin(), e.end(), deeper) - e.begin();
            }
            // The editor's selection first: every operation starts from it.
            editor.SetSelectedIndex(any < size ? any : -1);
            // The selection is read back from the editor, so both sides start the step from the
            // same row. Selecting also opens the popups above it, which the tree repeats.
            tree.selected = tree.NodeAt(editor.SelectedIndex());
            tree.ExpandAncestorsOfSelected();
            std::string what;
            switch (op) {
            case 0:
            case 1:
            case 2: {  // insert at a place relative to the selection
                what = "insert";
                const ov::CMenuEntry entry = deepen ? Popup(u"") : RandomEntry(random);
                const int place = deepen ? 2 : int(random() % 3);
                done = editor.InsertEntry(entry, place);
                RNode n {entry, 0, false, {}};
                n.entry.m_nLevel = 0;
                const uint64_t target = tree.selected;
                // Without a selection, place 0 means before the first top-level entry; any other
                // place, or an empty tree, means the end of the top level.
                if (target)
                    expected = tree.Put(n, target, place);
                else if (place == 0 && !tree.roots.empty())
                    expected = tree.Put(n, tree.roots.front().node, 0);
                else
                    tree.roots.push_back(n), expected = true;
                if (expected) {
                    // The new node is the editor's; it must stand where the tree put it.
                    const std::vector<RFlat> flat = tree.Flat();
                    // Just one node has the number 0 here, and its index in the tree's order is
                    // where the editor must have put the new entry.
                    for (size_t i = 0; i < flat.size(); ++i)
                        if (flat[i].node == 0) {
                            std::function<void(std::vector<RNode>&)> name = [&](std::vector<RNode>& nodes) {
                                for (RNode& r : nodes) {
                                    if (r.node == 0)
                                        r.node = editor.NodeOf(int64_t(i));
                                    name(r.children);
                                }
                            };
                            name(tree.roots);
                            tree.selected = editor.NodeOf(int64_t(i));
                        }
                }
                break;
            }
            case 3: {  // rename
                what = "rename";
                const std::u16string text = RandomName(random);
                editor.RenameSelected(text);
                if (std::optional<RTree::CAt> at = tree.Find(tree.selected)) {
                    RNode& n = (*at->list)[at->pos];
                    if (!OVMenuEntryIsSeparator(n.entry)) {
                        // The name is cleared first to learn what the entry would show without
                        // one. Only a different, non-empty name is stored: typing Copy on an entry
                        // that shows as Copy anyway leaves no name of its own.
                        ov::CMenuEntry copy = n.entry;
                        copy.m_sName.clear();
                        const std::u16string cut = OVMenuNameCut(text);
                        if (!cut.empty() && cut != shownName(copy))
                            copy.m_sName = cut;
                        // Comparing whole entries makes a rename to the same result count as no
                        // change.
                        expected = copy != n.entry;
                        n.entry = copy;
                    }
                }
                done = changes != changesBefore;
                break;
            }
            case 4:
            case 5: {  // move by index
                what = "move";
                const int64_t to = size ? int64_t(random() % uint64_t(size)) : 0;
                const int place = int(random() % 3);
                done = editor.MoveIndex(editor.SelectedIndex(), to, place);
                // With an empty list both numbers are 0, and the tree's Move is not reached.
                expected = tree.selected && tree.NodeAt(to) && tree.Move(tree.selected, tree.NodeAt(to), place);
                break;
            }
            case 6: {  // move a step or to an end
                what = "step";
                const bool up = random() % 2;
                const bool end = random() % 4 == 0;
                done = end ? editor.Perform(up ? "IDC_TOP" : "IDC_BOTTOM") : editor.Perform(up ? "IDC_UP" : "IDC_DOWN");
                if (std::optional<RTree::CAt> at = tree.Find(tree.selected)) {
                    // Holds the node to go to and the place there; it stays empty when the step
                    // leads nowhere, as for up on the first entry of the top level.
                    std::optional<std::pair<uint64_t, int>> target;
                    std::vector<RNode>& siblings = *at->list;
                    const size_t k = at->pos;
                    if (end) {
                        // Top and bottom mean the ends of the whole list, so an entry inside a
                        // popup leaves it. An entry already at that end has no target.
                        const uint64_t t = up ? tree.roots.front().node : tree.roots.back().node;
                        if (t != tree.selected)
                            target = {t, up ? 0 : 1};
                    } else if (up) {
                        // Up from the first place in a popup leads out, to just before that popup.
                        // Otherwise the entry goes before its neighbour, or to the end of its
                        // children if the neighbour is an open popup.
                        if (k == 0 && at->parent)
                            target = {at->parent->node, 0};
                        else if (k > 0)
                            target = {siblings[k - 1].node, siblings[k - 1].expanded && OVMenuEntryIsPopup(siblings[k - 1].entry) ? 2 : 0};
                    } else {
                        // Down mirrors this: the last child goes to just after its popup, and an
                        // open popup below is entered before its first child, or directly when it
                        // has none.
                        if (k + 1 == siblings.size() && at->parent)
                            target = {at->parent->node, 1};
                        else if (k + 1 < siblings.size()) {
                            const RNode& next = siblings[k + 1];
                            if (next.expanded && OVMenuEntryIsPopup(next.entry))
                                target = next.children.empty() ? std::pair {next.node, 2} : std::pair {next.children.front().node, 0};
                            else
                                target = {next.node, 1};
                        }
                    }
                    expected = target && tree.Move(tree.selected, target->first, target->second);
                }
                break;
            }
            case 7: {  // a drop between rows or onto a row
                what = "drop";
                // Parent -1 is the top level and child -1 a drop onto the row itself; other child
                // values name a position among the parent's children and may lie past the last.
                const int64_t parent = size ? int64_t(random() % uint64_t(size + 1)) - 1 : -1;
                const int64_t child = int64_t(random() % 4) - 1;
                const int64_t moved = editor.SelectedIndex();
                done = moved >= 0 && editor.AcceptDrop(moved, parent, child);
                const bool changedHere = changes != changesBefore;
                // The tree's rule for the place.
                std::optional<std::pair<uint64_t, int>> target;
                std::vector<RNode>* kids = &tree.roots;
                RNode* p = nullptr;
                if (parent >= 0) {
                    RTree::CAt at = *tree.Find(tree.NodeAt(parent));
                    p = &(*at.list)[at.pos];
                    kids = &p->children;
                }
                // A position past the end means after the last child: child 2 in a popup with one
                // entry goes after that entry. Without children the drop goes into the parent,
                // which the tree then refuses if it is no popup.
                if (child != -1) {
                    if (size_t(child) < kids->size())
                        target = {(*kids)[size_t(child)].node, 0};
                    else if (!kids->empty())
                        target = {kids->back().node, 1};
                    else if (p)
                        target = {p->node, 2};
                } else if (p && OVMenuEntryIsPopup(p->entry)) {
                    target = {p->node, 2};
                }
                if (tree.selected && target) {
                    RTree::CAt at = *tree.Find(tree.selected);
                    const bool inside = RTree::Holds((*at.list)[at.pos], target->first);
                    // Dropping an entry before or after itself is accepted but moves nothing.
                    // Dropping a popup into itself is refused, because Holds counts the node too.
                    if (target->first == tree.selected && target->second != 2)
                        expected = true;  // onto itself: no change
                    else
                        expected = !inside && tree.Move(tree.selected, target->first, target->second);
                }
                EXPECT_EQ(changedHere, done && !(target && target->first == tree.selected)) << "a drop onto itself changes nothing";
                break;
            }
            case 8: {  // expand or collapse a row
                what = "expand";
                const int64_t index = size ? int64_t(random() % uint64_t(size)) : -1;
                const bool expand = random() % 2;
                editor.SetExpanded(index, expand);
                if (std::optional<RTree::CAt> at = tree.Find(tree.NodeAt(index))) {
                    RNode& n = (*at->list)[at->pos];
                    n.expanded = expand && OVMenuEntryIsPopup(n.entry);
                }
                // Expanding is not counted as an accepted change, so the popups above the
                // selection are not opened again below and one of them may stay collapsed until
                // the next step.
                done = expected = false;
                break;
            }
            case 9: {  // copy a subtree and paste it after the selection
                what = "paste";
                const int64_t from = size ? int64_t(random() % uint64_t(size)) : -1;
                clipboard = editor.TextOfItemAt(from);
                std::vector<RNode> copies;
                if (std::optional<RTree::CAt> at = tree.Find(tree.NodeAt(from))) {
                    std::function<RNode(const RNode&)> copy = [&](const RNode& n) {
                        RNode c {n.entry, 0, false, {}};
                        // The copied text carries the shown name where an entry has none of its
                        // own, so pasting must recognise that name and not store it as an own one.
                        std::u16string name = n.entry.m_sName.empty() ? shownName(n.entry) : n.entry.m_sName;
                        std::erase(name, u'\r');
                        c.entry.m_sName.clear();
                        if (!name.empty() && name.size() <= OVMenuNameMax && !OVMenuEntryIsSeparator(c.entry) && name != shownName(c.entry))
                            c.entry.m_sName = name;
                        for (const RNode& k : n.children)
                            c.children.push_back(copy(k));
                        return c;
                    };
                    copies.push_back(copy((*at->list)[at->pos]));
                }
                done = editor.PasteText(clipboard);
                if (!copies.empty()) {
                    // The copy goes to the end of the top level without a selection, into a
                    // selected popup as its last child, or after any other selected entry.
                    if (!tree.selected) {
                        tree.roots.push_back(copies.front());
                        expected = true;
                    } else {
                        RTree::CAt at = *tree.Find(tree.selected);
                        expected = tree.Put(copies.front(), tree.selected, OVMenuEntryIsPopup((*at.list)[at.pos].entry) ? 2 : 1);
                    }
                }
                if (expected) {
                    int64_t first = -1;
                    const std::vector<RFlat> flat = tree.Flat();
                    // A pasted node comes before its descendants in the list, so the first row
                    // without a number is the top of the pasted subtree.
                    for (size_t i = 0; i < flat.size(); ++i)
                        if (flat[i].node == 0 && first < 0)
                            first = int64_t(i);
                    int64_t i = first;
                    std::function<void(std::vector<RNode>&)> name = [&](std::vector<RNode>& nodes) {
                        for (RNode& r : nodes) {
                            if (r.node == 0)
                                r.node = Marked;  // named below in list order
                            name(r.children);
                        }
                    };
                    name(tree.roots);
                    // Name the marked nodes by the editor's nodes at the same indexes.
                    std::function<void(std::vector<RNode>&)> assign = [&](std::vector<RNode>& nodes) {
                        for (RNode& r : nodes) {
                            // The pasted subtree fills consecutive rows, so counting up from its
                            // first row gives each node its number, provided a node is named
                            // before its children.
                            if (r.node == Marked)
                                r.node = editor.NodeOf(i++);
                            assign(r.children);
                        }
                    };
                    assign(tree.roots);
                    tree.selected = editor.NodeOf(first);
                }
                break;
            }
            default: {  // delete
                what = "delete";
                const int64_t index = editor.SelectedIndex();
                done = editor.Perform("IDC_DELETE");
                if (tree.selected) {
                    tree.Take(tree.selected);
                    const int64_t left = int64_t(tree.Flat().size());
                    // The selection stays at the same index, which now holds the entry after the
                    // deleted subtree. Deleting the last of 5 rows, index 4, leaves 4 rows and
                    // selects index 3; with no row left the result is 0, nothing selected.
                    tree.selected = tree.NodeAt(index < left ? index : left - 1);
                    expected = true;
                }
                break;
            }
            }
            SCOPED_TRACE(what);
            // The run ends at the first disagreement, since later steps would only compare two
            // lists that have already drifted apart.
            ASSERT_EQ(done, expected) << U16ToUtf8(clipboard) << " selected " << editor.SelectedIndex();
            // Drops check the change count in their own case, because a drop onto itself is
            // accepted without a change. Expanding is left out of this check altogether.
            if (op != 8 && op != 7) {
                EXPECT_EQ(changes != changesBefore, expected) << "changed fires after every change, only then";
            }
            if (expected)
                tree.ExpandAncestorsOfSelected();
            // Everything the rows show.
            const std::vector<RFlat> flat = tree.Flat();
            const std::vector<ov::CMenuEntry>& entries = editor.Entries();
            // Equal sizes are required first, as the loop below reads both lists by the same
            // index.
            ASSERT_EQ(entries.size(), flat.size());
            for (size_t i = 0; i < flat.size(); ++i) {
                ASSERT_EQ(entries[i], flat[i].entry) << "entry " << i;
                ASSERT_EQ(editor.NodeOf(int64_t(i)), flat[i].node) << "the rows match the entries index for index";
                ASSERT_EQ(editor.IsExpanded(int64_t(i)), flat[i].expanded) << "row " << i;
                ASSERT_LE(entries[i].m_nLevel, OVMenuMaxLevel);
                deepest = std::max(deepest, int(entries[i].m_nLevel));
            }
            ASSERT_TRUE(entries.empty() || ov::CheckMenu(entries));
            if (!flat.empty()) {
                // One random row per step checks the way from a node back to its index, the
                // reverse of NodeOf above.
                const size_t probe = random() % flat.size();
                ASSERT_EQ(editor.IndexOfNode(flat[probe].node), int64_t(probe)) << "a row's node finds its entry";
            }
            ASSERT_EQ(editor.ShownNames().size(), entries.size());
            // The selection is compared only after an accepted operation; each step sets it afresh
            // at its start.
            if (expected) {
                ASSERT_EQ(editor.SelectedIndex(), tree.IndexOf(tree.selected));
            }
        }
        // Without reaching the deepest level the run would pass without having tested any refusal
        // for depth, so that is checked as well.
        if (chain) {
            EXPECT_EQ(deepest, OVMenuMaxLevel) << "the run met the deepest level";
        }
    }
}

}  // namespace
