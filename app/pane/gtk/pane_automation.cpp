/*
 * Replays a scripted session on an editor pane from launch arguments. One function reads the
 * arguments into a struct of optionals, and a second applies those present to the pane behind the
 * editor widget. Display settings and scrolling go first, then the drag, typing and marked text,
 * so the benchmark and the picture see the result of all of them. Input goes to the pane's own
 * handlers and editing calls rather than through toolkit events.
 */
#include "app/pane/gtk/pane_automation.h"

#include "app/pane/gtk/editor_pane.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// An absent key stays distinct from a false one: nullopt leaves the setting alone, while any value
// outside the four exact spellings, "Yes" included, gives false.
std::optional<bool> BoolArgument(const char* key)
{
    const std::optional<std::string> value = OVArgumentValue(key);
    if (!value)
        return std::nullopt;
    return *value == "YES" || *value == "yes" || *value == "true" || *value == "1";
}

// Parsing is lenient: "12px" gives 12, text with no leading number gives 0, and out-of-range
// values stop at the 64-bit limits.
std::optional<int64_t> IntArgument(const char* key)
{
    const std::optional<std::string> value = OVArgumentValue(key);
    if (!value)
        return std::nullopt;
    return std::strtoll(value->c_str(), nullptr, 10);
}

// Empty fields are kept, so "1,,2" gives three parts and an empty text gives one empty part; the
// result always has an element.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(sep, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

/// Widget point of a column and a view line: the column's x and the middle of the row.
graphene_point_t PointOf(const CPaneLayout& l, double column, double viewLine)
{
    const double x = l.WidgetX(column * l.ColumnWidth());
    const double y = l.TextTop() + (viewLine - double(l.TopViewLine()) + 0.5) * l.RowHeight();
    return GRAPHENE_POINT_INIT(float(x), float(y));
}

// Fewer than four fields does nothing.
void RunDrag(ov::gtk::COVPane& pane, const std::string& value)
{
    const std::vector<std::string> f = Split(value, ',');
    if (f.size() < 4)
        return;
    // Clamped while still 64-bit, so narrowing to int can't wrap; "0" or a non-number becomes one
    // click.
    const int clicks = f.size() > 4 ? int(std::clamp<long long>(std::strtoll(f[4].c_str(), nullptr, 10), 1, INT_MAX)) : 1;
    unsigned mods = 0;
    if (f.size() > 5) {
        for (char c : f[5])
            mods |= c == 'o' ? GDK_ALT_MASK : c == 'c' ? GDK_CONTROL_MASK : c == 's' ? GDK_SHIFT_MASK : 0;
    }
    gtk_widget_grab_focus(GTK_WIDGET(pane.text));
    // Both ends are computed before the press, so a layout change it causes can't shift the drag's
    // target.
    const graphene_point_t from = PointOf(pane.layout, std::atof(f[0].c_str()), std::atof(f[1].c_str()));
    const graphene_point_t to = PointOf(pane.layout, std::atof(f[2].c_str()), std::atof(f[3].c_str()));
    pane.Pressed(GDK_BUTTON_PRIMARY, clicks, from.x, from.y, GdkModifierType(mods));
    pane.dragging = true;
    pane.DragTo(to.x, to.y);
    pane.DragEnded();
}

void RunType(ov::gtk::COVPane& pane, const std::string& value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // Other backslashes stay as typed, a final one included. There is no escape for the
        // backslash itself: two backslashes and an n give one backslash and a CR.
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 't')) {
            text.push_back(value[i + 1] == 'n' ? '\r' : '\t');
            ++i;
        } else {
            text.push_back(value[i]);
        }
    }
    gtk_widget_grab_focus(GTK_WIDGET(pane.text));
    const std::u16string units = Utf8ToU16(text);
    // One key at a time; a surrogate pair is one key.
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\r') {
            pane.KeyPressed(u"\r");
        } else if (c == u'\t') {
            pane.KeyPressed(u"\t");
        } else {
            // U+1F600 is D83D DE00, so n is 2 and both units go in one call; a high surrogate at
            // the very end goes alone.
            const size_t n = c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() ? 2 : 1;
            ov::gtk::OVTypeCommittedText(pane.editor, units.substr(i, n));
            i += n - 1;
        }
    }
}

// The clauses are joined without separators and the cursor goes to the end of the chosen one, as a
// byte offset: "ab|c|d" with clause 1 gives "abcd" and cursor 3. With no clause, or an index out
// of range, it goes to the end.
void RunMark(ov::gtk::COVPane& pane, const std::string& value, std::optional<int64_t> clause)
{
    const std::vector<std::string> clauses = Split(value, '|');
    std::string text;
    // Negative means no clause matched; 0 is a real position, reached when the first clause is
    // empty.
    int32_t cursor = -1;
    for (size_t i = 0; i < clauses.size(); ++i) {
        text += clauses[i];
        if (clause && int64_t(i) == *clause)
            cursor = int32_t(text.size());
    }
    gtk_widget_grab_focus(GTK_WIDGET(pane.text));
    ov::gtk::OVSetMarkedText(pane.editor, text, cursor < 0 ? int32_t(text.size()) : cursor);
}

}  // namespace

COVPaneAutomation OVPaneAutomationFromArguments()
{
    COVPaneAutomation a;
    a.lineNumbers = BoolArgument("OVLineNumbers");
    a.wrap = IntArgument("OVWrap");
    a.scrollTo = IntArgument("OVScrollTo");
    a.drag = OVArgumentValue("OVDrag");
    a.type = OVArgumentValue("OVType");
    a.mark = OVArgumentValue("OVMark");
    a.markClause = IntArgument("OVMarkClause");
    a.bench = IntArgument("OVBench");
    a.snapshot = OVArgumentValue("OVSnapshot");
    return a;
}

namespace ov::gtk {

bool OVRunPaneAutomation(OvEditorView* editor, const COVPaneAutomation& a, FILE* out, FILE* err)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return false;
    if (a.lineNumbers)
        OVSetShowsLineNumbers(editor, *a.lineNumbers);
    if (a.wrap)
        OVSetWrapMode(editor, int32_t(*a.wrap & 0xFF));
    if (a.scrollTo)
        OVScrollToViewLine(editor, *a.scrollTo);
    // Runs after the scroll because PointOf measures rows from the current top view line.
    if (a.drag)
        RunDrag(*pane, *a.drag);
    if (a.type)
        RunType(*pane, *a.type);
    if (a.mark)
        RunMark(*pane, *a.mark, a.markClause);
    bool ran = false;
    // Zero frames counts as no benchmark, so it doesn't make the function return true.
    if (a.bench && *a.bench != 0) {
        std::fprintf(out, "%s\n", OVBenchScrollFrames(editor, int32_t(*a.bench)).c_str());
        std::fflush(out);
        ran = true;
    }
    if (a.snapshot) {
        GBytes* png = OVSnapshotPNG(editor);
        gsize size = 0;
        // Without a picture, data stays null, the file write is skipped and error stays unset,
        // which is why the message below is picked by data.
        const char* data = png ? static_cast<const char*>(g_bytes_get_data(png, &size)) : nullptr;
        GErrorPtr error;
        // g_file_set_contents writes a temporary file and renames it over the path.
        if (!data || !g_file_set_contents(a.snapshot->c_str(), data, gssize(size), error.Out()))
            std::fprintf(err, "OVSnapshot: %s\n", data ? error.Message() : "the pane has no picture");
        else
            std::fprintf(out, "top view line %lld of %s\n", static_cast<long long>(OVTopViewLine(editor)),
                         a.snapshot->c_str());
        std::fflush(nullptr);
        if (png)
            g_bytes_unref(png);
        // Set even when the picture failed, so the caller still quits.
        ran = true;
    }
    return ran;
}

}  // namespace ov::gtk
