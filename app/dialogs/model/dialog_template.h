#pragma once
// Dialog templates as data. Every dialog, wizard page, property-sheet page and small menu is
// described in the joined resource "dialogs-<language>.json" (share/orvane/, written at build
// time by tools/dialogs_join from resources/dialogs/): per language a section of templates
// ("IDD_..."), "$menus" and "$plugInStrings", and the top-level tables "$toolbarImages",
// "$resize" and "$resizeHorizontal". "dialogs.json" (the English content) serves when a
// language has no file of its own, and a dialog, menu or string missing in the current
// language is taken from "en-US".
//
// A template object: "caption" (text), "size" ([width, height] in dialog units) and
// "controls" (in tab and drawing order), each control {"t": kind, "s": text, "id":
// identifier, "r": [x, y, width, height] in dialog units from the top left, "f": [style
// words]}. Dialog units come from the interface font: unitX is a quarter of the average width
// of the 52 Latin letters, unitY an eighth of the line height (ascender − descender, rounded
// up). A point is one GTK logical pixel.
//
// Main thread only; each resource file is parsed once per process.

#include "app/dialogs/model/control_kinds.h"
#include "app/shell/geometry.h"
#include "app/shell/strings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The style words of a control's "f", as bits; words a kind does not use are kept and
/// ignored by the builder, unknown words are dropped.
enum OVControlStyle : uint32_t {
    OVStyleMultiline = 1u << 0,
    OVStyleReadOnly = 1u << 1,
    OVStylePassword = 1u << 2,
    OVStyleRight = 1u << 3,
    OVStyleCenter = 1u << 4,
    OVStyleDropDownList = 1u << 5,
    OVStyleDefault = 1u << 6,
    OVStyleThreeState = 1u << 7,
    OVStyleGroup = 1u << 8,
    OVStyleHidden = 1u << 9,
    OVStyleDisabled = 1u << 10,
};
/// The bit of a style word ("multiline", "readonly", "password", "right", "center",
/// "dropdownlist", "default", "3state", "group", "hidden", "disabled"); 0 for any other word.
uint32_t OVControlStyleOfWord(std::string_view word);

/// A Windows-style access key: the character after a single "&" of a control's text.
struct COVAccessKey {
    /// The key in lower case; 0 when the text has none.
    char32_t key = 0;
    /// The index, in characters, of the keyed character in the display text; −1 when the key
    /// is written in parentheses ("Find(&F)"), which the display text drops.
    int32_t position = -1;
    bool operator==(const COVAccessKey&) const = default;
};
/// The access key of a raw template text: the first single "&" ("&&" is a literal "&")
/// followed by a character that is ASCII and not a space; a "&" before anything else, or at
/// the end, ends the search with no key.
COVAccessKey OVAccessKeyOfText(std::string_view raw);

/// One control object of a template, read once into a plain record.
struct COVControlSpec {
    OVControlKind kind = OVControlKind::Placeholder;
    /// "t" as written (a placeholder keeps its word).
    std::string kindWord;
    /// "s" as written, and its display form (OVDialogText).
    std::string rawText;
    std::string text;
    COVAccessKey accessKey;
    /// "id"; empty when missing.
    std::string id;
    /// "r" in points (OVDialogTemplate::RectOf).
    COVRect rect;
    /// The OVControlStyle bits of "f".
    uint32_t style = 0;

    bool Has(OVControlStyle bit) const { return (style & bit) != 0; }
};

/// An entry of a named menu: an item (a title with its access marks and an optional tab and
/// shortcut text, and an identifier; a number is given as its decimal text), a submenu, or a
/// separator (any entry that is neither).
struct COVMenuEntry {
    enum class Kind : uint8_t { Item, Submenu, Separator };
    Kind kind = Kind::Separator;
    std::string title;
    std::string id;
    std::vector<COVMenuEntry> children;
};

/// How deep a named menu's submenus nest and how many entries are read of it.
inline constexpr size_t OVMenuEntriesMaxDepth = 16;
inline constexpr size_t OVMenuEntriesMaxCount = 10000;

/// A value inside a parsed resource, with the document that owns it.
struct COVJsonRef {
    OVJson document;
    const rapidjson::Value* value = nullptr;
    explicit operator bool() const { return value != nullptr; }
};

/// One dialog's template, made afresh for every dialog shown.
class OVDialogTemplate {
public:
    /// setDialogsPath: every language reads the file at path from now on (nullopt returns to
    /// the resources beside the program); empties the resource cache.
    static void SetDialogsPath(std::optional<std::string> path);
    /// Changes with every SetDialogsPath: what a reader made of the resources stays current
    /// while it is the same (the resources themselves never change while the program runs).
    static uint64_t ResourceGeneration();
    /// templateNamed: the template of a dialog, from the current language, else "en-US";
    /// nothing when neither has an object of that name with a "controls" array.
    static std::optional<OVDialogTemplate> TemplateNamed(std::string_view name);
    /// menuNamed: the entries of a named menu ("IDR_..."), the current language's when it is a
    /// non-empty array, else "en-US"'s; nothing when neither is.
    static std::optional<std::vector<COVMenuEntry>> MenuNamed(std::string_view name);
    /// The same; submenus nest at most OVMenuEntriesMaxDepth levels and at most
    /// OVMenuEntriesMaxCount entries are read, and the item identifiers beyond those limits
    /// go to cut (in template order) when given.
    static std::optional<std::vector<COVMenuEntry>> MenuNamed(std::string_view name, std::vector<std::string>* cut);
    /// stringNamed:ofPlugIn: a plug-in's string, the current language's when it is a non-empty
    /// string, else "en-US"'s.
    static std::optional<std::string> StringNamedOfPlugIn(std::string_view name, std::string_view plugIn);
    /// toolbarImages: command identifier ("ID_...") to toolbar image number, from the current
    /// language's file only; entries that are not integers are left out.
    static std::map<std::string, int64_t, std::less<>> ToolbarImages();
    /// A top-level table of the current language's file ("$resize", "$resizeHorizontal",
    /// "$toolbarImages"); no fallback, empty when absent.
    static COVJsonRef TopLevelTable(std::string_view key);

    /// caption: the display title.
    std::string Caption() const;
    /// rectOf: a control's "r" in points, each number times its unit rounded to the nearest
    /// whole point (halves away from zero); missing numbers count as 0, no "r" is the zero
    /// rectangle.
    COVRect RectOf(const rapidjson::Value& control) const;
    /// size: the content size, ceil(size × unit) + 6 in each direction.
    COVSize Size() const { return m_size; }
    double UnitX() const { return m_unitX; }
    double UnitY() const { return m_unitY; }
    /// name: the dialog name the template was made for.
    const std::string& Name() const { return m_name; }
    /// The control objects in template order, as records.
    const std::vector<COVControlSpec>& Controls() const { return m_controls; }
    /// The template's JSON object.
    const rapidjson::Value& Object() const { return *m_template; }

private:
    OVDialogTemplate(OVJson document, const rapidjson::Value& object, std::string_view name);

    OVJson m_document;
    const rapidjson::Value* m_template;
    std::string m_name;
    double m_unitX = 0;
    double m_unitY = 0;
    COVSize m_size;
    std::vector<COVControlSpec> m_controls;
};

/// The dialog units of the measure's interface font: {unitX, unitY}.
COVSize OVDialogUnits();

/// Forgets the cached resources and the path (tests).
void OVForgetDialogResourcesForTest();
