// A dialog check list of 10 M rows × 3 columns from a generated row source under Xvfb with the
// cairo renderer, against a bare GtkListView over a minimal GListModel of the same count with
// one GtkLabel per row, measured the same way in the same run: process CPU per frame while one
// page scrolls per frame (median of 300 frames), a jump to row 9,999,990 to its frame, the
// memory the list takes per row, and SetRows of 1 M rows with checks.

#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "bench/support/bench_display.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

// ---------------------------------------------------------------- the peer's model

G_BEGIN_DECLS
#define BENCH_TYPE_ROWS (bench_rows_get_type())
G_DECLARE_FINAL_TYPE(BenchRows, bench_rows, BENCH, ROWS, GObject)
G_END_DECLS

struct _BenchRows {
    // Must stay the first member: GObject casts treat a pointer to the instance as a pointer to
    // its parent.
    GObject parent;
    guint count;
};

// Declared ahead because the type definition below names it as the function that fills in the
// interface.
static void bench_rows_model_init(GListModelInterface* iface);
G_DEFINE_TYPE_WITH_CODE(BenchRows, bench_rows, G_TYPE_OBJECT, G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, bench_rows_model_init))
static void bench_rows_class_init(BenchRowsClass*) {}
static void bench_rows_init(BenchRows* self)
{
    self->count = 0;
}
static void bench_rows_model_init(GListModelInterface* iface)
{
    iface->get_item_type = [](GListModel*) { return G_TYPE_OBJECT; };
    iface->get_n_items = [](GListModel* model) { return BENCH_ROWS(model)->count; };
    // The caller owns the returned object, so a new one is made for each request, and a position
    // past the end must give null. The objects carry nothing; the bind handler takes its text from
    // the position.
    iface->get_item = [](GListModel* model, guint position) -> gpointer {
        return position < BENCH_ROWS(model)->count ? g_object_new(G_TYPE_OBJECT, nullptr) : nullptr;
    };
}

namespace {

constexpr int64_t Rows = 10000000;
constexpr int Frames = 300;

// Counts the CPU time of all threads of the process, so time spent asleep waiting for the frame
// clock does not show. Example: 2 s and 500,000 ns give 2000.5 ms.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The first number in statm is the total size and the second the resident size, both in pages.
// With 4096-byte pages, 1,000 resident pages give 4,096,000 bytes.
double RssBytes()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

/// Rows made from their number: the owner holds no data.
class CGeneratedRows final : public IOVListRows {
public:
    int64_t Count() const override { return Rows; }
    size_t CellCount(int64_t) const override { return 3; }
    // Appends to out without clearing it. Row 7, column 1 adds "value 7"; the modulo keeps the
    // prefix index within the three entries.
    void AppendCell(int64_t row, size_t column, std::string& out) const override
    {
        static const char* const prefix[] = {"item ", "value ", "note "};
        out += prefix[column % 3];
        out += std::to_string(row);
    }
};

// Handles what is already pending and returns without blocking.
void Drain()
{
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

/// Waits for the window's next painted frame.
void NextFrame(GtkWidget* widget)
{
    bool painted = false;
    // The widget must be realized, since it has no frame clock before that.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) { *static_cast<bool*>(data) = true; }), &painted);
    // Asks for a frame even when nothing has changed. Without it the blocking loop below could
    // wait for a paint that never comes.
    gtk_widget_queue_draw(widget);
    while (!painted)
        g_main_context_iteration(nullptr, TRUE);
    // The handler holds the address of a local variable, so it must be gone before the function
    // returns.
    g_signal_handler_disconnect(clock, handler);
}

// Returns once the window is mapped, has painted a frame and has no events pending, so the first
// layout stays out of the scroll figures. The window takes over the child, and destroying it
// releases both.
GtkWindow* Window(GtkWidget* child)
{
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 500, 600);
    gtk_window_set_child(window, child);
    gtk_window_present(window);
    while (!gtk_widget_get_mapped(GTK_WIDGET(window)))
        g_main_context_iteration(nullptr, TRUE);
    NextFrame(GTK_WIDGET(window));
    Drain();
    return window;
}

/// Median process CPU of frames that each scroll one page.
double ScrollFrames(GtkWidget* scrollable, GtkWidget* window)
{
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(scrollable));
    // Starts a third of the way down, far from both ends, so that 300 pages don't run into the
    // end, where the value would be clamped and the frames would have nothing new to show. The
    // jump there is painted before measuring starts.
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment) / 3);
    NextFrame(window);
    Drain();
    std::vector<double> cpu;
    for (int i = 0; i < Frames; ++i) {
        const double start = CpuMs();
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + gtk_adjustment_get_page_size(adjustment));
        NextFrame(window);
        cpu.push_back(CpuMs() - start);
    }
    // Only the middle element has to be in place, so a full sort isn't needed. For 300 frames this
    // is index 150, the upper of the two middle values.
    std::nth_element(cpu.begin(), cpu.begin() + cpu.size() / 2, cpu.end());
    return cpu[cpu.size() / 2];
}

/// Process CPU of a jump to row 9,999,990 to its painted frame.
double JumpFrame(GtkWidget* listView, GtkWidget* window)
{
    const double start = CpuMs();
    // The action takes an unsigned 32-bit zero-based position, which is why the row number is cast
    // to guint; 10,000,000 fits easily.
    gtk_widget_activate_action(listView, "list.scroll-to-item", "u", guint(Rows - 10));
    NextFrame(window);
    return CpuMs() - start;
}

// An action is looked up on the widget and its ancestors, not its children, so the jump has to
// start from the list view inside the column view. Falls back to the column view when there is no
// such child.
GtkWidget* InnerListView(GtkWidget* columnView)
{
    for (GtkWidget* child = gtk_widget_get_first_child(columnView); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_LIST_VIEW(child))
            return child;
    return columnView;
}

void BM_CheckList(benchmark::State& state)
{
    double scroll = 0, jump = 0, perRow = 0;
    for (auto _ : state) {
        GtkWidget* scrolled = gtk_scrolled_window_new();
        const double before = RssBytes();
        auto list = ov::gtk::OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scrolled), {"Name", "Value", "Note"}, {40, 30, 30}, true);
        list->SetRowSource(std::make_shared<CGeneratedRows>());
        GtkWindow* window = Window(scrolled);
        // Growth of resident memory spread over all rows, with the window and its first page
        // included: 50,000,000 bytes more would show as 5 bytes per row.
        perRow = (RssBytes() - before) / double(Rows);
        scroll = ScrollFrames(GTK_WIDGET(list->Table()), GTK_WIDGET(window));
        jump = JumpFrame(InnerListView(GTK_WIDGET(list->Table())), GTK_WIDGET(window));
        // Reports the median frame, converted from milliseconds to seconds, as the iteration's
        // time, so the ratio in main compares single frames and not whole loops.
        state.SetIterationTime(scroll / 1000);
        list.reset();
        gtk_window_destroy(window);
        Drain();
    }
    state.counters["cpu_ms_per_frame"] = scroll;
    state.counters["jump_cpu_ms"] = jump;
    state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_CheckList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareListView(benchmark::State& state)
{
    double scroll = 0, jump = 0;
    for (auto _ : state) {
        auto* rows = BENCH_ROWS(g_object_new(BENCH_TYPE_ROWS, nullptr));
        // Set before the model is given to a view, so no change signal has to be sent.
        rows->count = guint(Rows);
        GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
        // Setup runs when a list item is created and bind each time it is given a row, so labels
        // are reused while scrolling and only their text changes.
        g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) { gtk_list_item_set_child(item, gtk_label_new(nullptr)); }), nullptr);
        g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
            const std::string text = "item " + std::to_string(gtk_list_item_get_position(item));
            gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), text.c_str());
        }), nullptr);
        // Each constructor takes over the objects passed to it, so the model, selection and
        // factory go with the view and need no unref here.
        GtkWidget* view = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(rows))), factory);
        GtkWidget* scrolled = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
        GtkWindow* window = Window(scrolled);
        scroll = ScrollFrames(view, GTK_WIDGET(window));
        jump = JumpFrame(view, GTK_WIDGET(window));
        state.SetIterationTime(scroll / 1000);
        gtk_window_destroy(window);
        Drain();
    }
    state.counters["cpu_ms_per_frame"] = scroll;
    state.counters["jump_cpu_ms"] = jump;
}
BENCHMARK(BM_BareListView)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetRowsMillionWithChecks(benchmark::State& state)
{
    GtkWidget* scrolled = gtk_scrolled_window_new();
    // No window holds this widget, so its floating reference is taken here and released at the
    // end, after the list that uses it.
    g_object_ref_sink(scrolled);
    auto list = ov::gtk::OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scrolled), {"Name", "Value", "Note"}, {}, true);
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OVListRowTexts rows(1000000);
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r] = {"item " + std::to_string(r), std::to_string(r), "note"};
        std::vector<int8_t> checks(rows.size(), 1);
        // Empties the list left by the previous repetition outside the measured part, so each one
        // starts from the same state.
        list->SetRows({});
        state.ResumeTiming();
        const double start = CpuMs();
        // Both vectors have 1,000,000 entries, one check per row. They are moved from here on and
        // must not be read again.
        list->SetChecks(std::move(checks));
        list->SetRows(std::move(rows));
        // CPU time, not wall time. The counter shows the last repetition, since each one
        // overwrites the value.
        ms = CpuMs() - start;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["cpu_ms"] = ms;
    list.reset();
    g_object_unref(scrolled);
}
BENCHMARK(BM_SetRowsMillionWithChecks)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A status of 0 or more ends this process with that result, and a negative one means carry on.
    // It has to come before gtk_init, which needs a display.
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "list_bench"); status >= 0)
        return status;
    setenv("GSK_RENDERER", "cairo", 1);
    gtk_init();
    OVInstallDialogToolkit();
    benchmark::Initialize(&argc, argv);
    // These names must match the registered rows, including their iteration counts.
    ov::bench::CRatioReporter reporter({{"10 M-row check list, one page per frame, CPU: list / bare GtkListView", "BM_CheckList/iterations:1/manual_time",
                                         "BM_BareListView/iterations:1/manual_time", "<= 1.5"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
