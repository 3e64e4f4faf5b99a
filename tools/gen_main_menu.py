#!/usr/bin/env python3
"""Writes the main menu templates "IDR_MAINFRAME" and "IDR_MAINFRAME_TOP" into
resources/dialogs/en-US/_menus.json (the other named menus there are kept as they are).

    python3 tools/gen_main_menu.py            # from the root of the source tree

Every command of app/commands/command_numbers.inc with a category 0 to 15 stands in the
top-level menu of its category (those of the base menu first, in its order, then the others
in table order), with the Windows-style form of the title of
its English command string (the text after the last line break of "en-US.<number>" in
resources/strings.json): an access key marked by "&" and "..." for a title that ends in an
ellipsis. FAMILIES groups commands into submenus; LISTS puts the list commands where their
lists belong. The Plug-ins menu has no commands of its own: it holds the plug-in list and,
a second time, the Customize Plug-ins command of Tools.
"""

import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MENUS = ROOT / "resources/dialogs/en-US/_menus.json"

TOP = ["&File", "&Edit", "&Insert", "C&onvert", "&Bookmarks", "&Search", "&View", "CS&V", "So&rt",
       "Co&mpare", "M&acros", "&Tools", "A&I", "&Plug-ins", "&Window", "&Help"]
# The command that names each top-level menu (its identifier).
CHARACTERISTIC = ["ID_FILE_OPEN", "ID_EDIT_UNDO", "ID_INSERT_DATE", "ID_MAKE_UPPER", "ID_BOOKMARK_TOGGLE",
                  "ID_EDIT_FIND", "ID_WRAP_NONE", "ID_MODE_NORMAL", "ID_SORT_TEXT_A", "ID_COMPARE_DIRECT",
                  "ID_QUICK_MACRO_RECORD", "ID_CUSTOMIZE", "ID_VIEW_CHAT_AI", "ID_CUSTOMIZE_PLUG_INS",
                  "ID_WINDOW_ALWAYS_TOP", "ID_APP_ABOUT"]

# (category, submenu title, pattern of the command IDs without "ID_", list commands first in it)
FAMILIES = [
    (0, "&New", r"FILE_NEW", ["ID_FILE_NEW_CONFIG"]),
    (0, "Re&load", r"FILE_RELOAD_.+", []),
    (0, "Save with &Encoding", r"FILE_SAVE_(UNICODE.*|UTF.*|932|BINARY|HEX|JIS|EUC)|SAVE_UTF.*|SAVE_AS_(CRLF|CR|LF)", []),
    (0, "Wor&kspace", r".*WORKSPACE.*", []),
    (0, "&Large File", r"FAST_VIEW_.*|LARGE_FILE_BAR|SAVE_OPENED_PORTION", []),
    (0, "Recent &Files", r"$^", ["ID_FILE_MRU_FILE1"]),
    (0, "Recent Fol&ders", r"$^", ["ID_FILE_MRU_FOLDER1"]),
    (0, "Recently &Closed", r"MOST_RECENT_CLOSED_FILE", ["ID_RECENT_CLOSED_FILE1"]),
    (0, "F&avorites", r".*FAVORITES", ["ID_FAVORITE_FILE1"]),
    (1, "Recent &Undo Steps", r"$^", ["ID_UNDO_RECENT"]),
    (1, "Recent &Redo Steps", r"$^", ["ID_REDO_RECENT"]),
    (1, "Paste Recen&t", r"PASTE_HISTORY|CLIPBOARD_HISTORY", ["ID_PASTE_RECENT"]),
    (1, "&Outlining", r"OUTLINE_.*", []),
    (1, "&Narrowing", r"NARROWING_.*", []),
    (1, "&Delete", r"DELETE.*|REMOVE_EMPTY_LINES", []),
    (1, "&Box Selection", r"BOX_EXTEND_.*|SELECT_BOX|VERTICAL_SELECTION", []),
    (1, "&Move Caret", r"(SHIFT_)?(HOME|END|TOP|BOTTOM|LOGICAL_HOME|LOGICAL_END|HOME_TEXT|PREV_LOGICAL_LINE|NEXT_LOGICAL_LINE|PREV_NODE|NEXT_NODE)", []),
    (2, "&Marks", r"INSERT_(COPYRIGHT|REGISTERED|TRADEMARK|EURO|INVERTED_.*)", []),
    (2, "&Accents", r"INSERT_(GRAVE|ACUTE|CIRCUMFLEX|TILDE|DIAERESIS|RING_ABOVE|LIGATURE|CEDILLA|STROKE|CARON|MACRON)", []),
    (2, "Mar&kdown", r"MARKDOWN_.*", []),
    (2, "Recent Inserted &Files", r"$^", ["ID_FILE_MRU_INSERT1"]),
    (3, "&Encode/Decode", r"(EN|DE)CODE_.*|UNICODE_NORM_.*", []),
    (3, "&Markdown/HTML", r"MARKDOWN_TO_.*|HTML_TO_.*", []),
    (4, "Bookmark &Groups", r"BOOKMARK_GROUP_.*", []),
    (4, "&Markers", r".*MARKER.*", []),
    (5, "&Filter", r"FILTER_.*|FILTERBAR_ADVANCED|FOCUS_FILTER_BAR|CLOSE_FILTER_BAR|SHOW_FILTER_BAR", []),
    (5, "&Quick Launch", r"QL_.*|SEARCH_ALL_COMMANDS", []),
    (6, "&Wrap", r"WRAP_.*", []),
    (6, "&Marks", r"VIEW_(RETURN|EOF|TAB|SPACE|WIDE_SPACE|CR_LF_SEPARATE|CONTROL|ALL_MARKS|MARKS)", []),
    (6, "&Toolbars", r"SHOW_.*_BAR|ALL_.*_TOOLBARS|REFRESH_TOOLBARS|SHOW_BAR_TITLE|LOCK_TOOLBARS|TOOLBAR1", ["ID_TOOLBAR1"]),
    (6, "&Layouts", r"LAYOUT\d+", ["ID_LAYOUT1"]),
    (6, "&Fonts", r"FONT|FONT_POPUP|(INCREASE|DECREASE|RESET|SET_DEFAULT)_FONT_SIZE", ["ID_MRU_FONT1"]),
    (6, "Outline &Level", r"OUTLINE_LEVEL_\d+", []),
    (6, "Mini&map", r"MINIMAP_.*", []),
    (6, "&Split", r"WINDOW_SPLIT.*|SPLIT_VIEW_DIRECT", []),
    (6, "&Cell Bar", r"CELL_BAR_.*|SHOW_CELL_BAR", []),
    (7, "&Headings", r"HEADING_.*|ROW_HEADING_.*|HEADER_.*", []),
    (7, "&Fill", r"FILL_OPTION_.*|AUTO_FILL|FLASH_FILL", []),
    (7, "&Separators", r".*SEPARATOR.*", []),
    (7, "&Align", r"ALIGN_.*", []),
    (9, "&Ignore", r"IGNORE_.*", []),
    (9, "&Synchronize", r"SYNC_.*", []),
    (11, "Select &Configuration", r"$^", ["ID_SELECT_CONFIG"]),
    (11, "&Spelling", r"SPELL_.*|PROPERTY_SPELL", []),
    (11, "&User Menus", r"USER_MENU\d+", []),
    (14, "&Arrange", r"WINDOW_(CASCADE|TILE_HORZ|TILE_VERT|MINIMIZE_ALL)", []),
]

# Commands that follow another one wherever it stands: the separated-values modes and their
# list follow Normal Mode (the CSV menu's first group is rebuilt when the modes change).
AFTER = {"ID_MODE_NORMAL": ["ID_MODE_CSV", "ID_MODE_TSV", "ID_MODE_DSV", "ID_SV_MODE"]}
FOLLOWERS = {extra for extras in AFTER.values() for extra in extras}
# Commands that stand in their menu's first level although a family pattern matches them.
TOP_LEVEL = {"ID_WRAP_NONE", "ID_MODE_NORMAL", "ID_BOOKMARK_TOGGLE", "ID_FILE_RELOAD"}


def windows_title(title, used):
    """The title with "..." for a trailing ellipsis and an access key not yet used in its menu."""
    if title.endswith("\u2026"):
        title = title[:-1] + "..."
    title = title.replace("&", "&&")
    for i, c in enumerate(title):
        if c.isalnum() and c.lower() not in used and c.isascii():
            used.add(c.lower())
            return title[:i] + "&" + title[i:]
    return title


def main():
    strings = json.loads((ROOT / "resources/strings.json").read_text(encoding="utf-8"))
    rows = re.findall(r'OV_COMMAND_NUMBER\("([^"]+)", (\d+), (\d+)\)',
                      (ROOT / "app/commands/command_numbers.inc").read_text(encoding="utf-8"))
    seen = set()
    by_category = {c: [] for c in range(16)}
    titles = {}
    for command, number, category in rows:
        if command in seen:
            continue
        seen.add(command)
        text = strings.get("en-US." + number, "")
        titles[command] = text.split("\n")[-1] or command
        if int(category) <= 15:
            by_category[int(category)].append(command)
    # The commands of the base menu come first, in its order; the rest follow in table order.
    texts = json.loads((ROOT / "resources/app-strings.json").read_text(encoding="utf-8"))
    first = [v["menu"] for v in texts.values() if isinstance(v, dict) and "menu" in v]
    rank = {command: i for i, command in enumerate(first)}
    for category in by_category:
        by_category[category].sort(key=lambda command: rank.get(command, len(rank)))
    list_titles = {"ID_FILE_NEW_CONFIG": "New", "ID_FILE_MRU_FILE1": "No Recent Files",
                   "ID_FILE_MRU_FOLDER1": "No Recent Folders", "ID_RECENT_CLOSED_FILE1": "No Recently Closed Files",
                   "ID_FAVORITE_FILE1": "No Favorites", "ID_UNDO_RECENT": "Nothing to Undo",
                   "ID_REDO_RECENT": "Nothing to Redo", "ID_PASTE_RECENT": "Clipboard History Is Empty",
                   "ID_FILE_MRU_INSERT1": "No Recently Inserted Files", "ID_TOOLBAR1": "User Toolbars",
                   "ID_LAYOUT1": "Layouts", "ID_MRU_FONT1": "No Recent Fonts", "ID_SELECT_CONFIG": "Configurations",
                   "ID_SV_MODE": "Separated-Values Modes", "ID_FILE_RELOAD_DEFINED": "Other Encodings",
                   "ID_PLUG_IN1": "No Plug-ins"}
    titles.update(list_titles)

    template = []
    for category in range(16):
        used, entries, families, started_rest = set(), [], {}, False
        for command in by_category[category]:
            if command in FOLLOWERS:
                continue
            family = None
            if command not in TOP_LEVEL:
                for index, (c, title, pattern, _lists) in enumerate(FAMILIES):
                    if c == category and re.fullmatch(pattern, command[3:]):
                        family = index
                        break
            if family is None:
                if command not in rank and entries and entries[-1] != 0 and not started_rest:
                    entries.append(0)  # the base menu's commands, then the others
                started_rest = started_rest or command not in rank
                entries.append([windows_title(titles[command], used), command])
                for extra in AFTER.get(command, []):
                    entries.append([windows_title(titles[extra], used), extra])
                if command in AFTER:
                    entries.append(0)
                continue
            if family not in families:
                _c, title, _p, lists = FAMILIES[family]
                sub_used = set()
                children = [[windows_title(titles[l], sub_used), l] for l in lists]
                families[family] = (children, sub_used)
                entries.append([windows_title(title.replace("&", ""), used), children])
            children, sub_used = families[family]
            children.append([windows_title(titles[command], sub_used), command])
            for extra in AFTER.get(command, []):
                children.append([windows_title(titles[extra], sub_used), extra])
        for index, (c, title, _p, lists) in enumerate(FAMILIES):
            if c == category and index not in families and lists:
                sub_used = set()
                entries.append([windows_title(title.replace("&", ""), used),
                                [[windows_title(titles[l], sub_used), l] for l in lists]])
        if category == 13:
            entries = [["&Plug-ins", "ID_PLUG_IN1"], 0, ["&Customize Plug-ins...", "ID_CUSTOMIZE_PLUG_INS"]]
        template.append([TOP[category], entries])

    top = [[TOP[c], [[windows_title(titles[CHARACTERISTIC[c]], set()), CHARACTERISTIC[c]]]] for c in range(16)]
    menus = json.loads(MENUS.read_text(encoding="utf-8"))
    menus["IDR_MAINFRAME"] = template
    menus["IDR_MAINFRAME_TOP"] = top

    def dump(value, indent):
        # One line per item, nested lists indented.
        pad = "\t" * indent
        if isinstance(value, list) and len(value) == 2 and isinstance(value[1], list):
            inner = ",\n".join(dump(v, indent + 1) for v in value[1])
            return pad + "[" + json.dumps(value[0], ensure_ascii=False) + ", [\n" + inner + "\n" + pad + "]]"
        return pad + json.dumps(value, ensure_ascii=False)

    out = ["{"]
    names = list(menus)
    for i, name in enumerate(names):
        value = menus[name]
        body = ",\n".join(dump(v, 2) for v in value)
        out.append("\t" + json.dumps(name) + ": [\n" + body + "\n\t]" + ("," if i + 1 < len(names) else ""))
    out.append("}")
    MENUS.write_text("\n".join(out) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
