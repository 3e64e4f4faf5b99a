// A seeded model check of the Extract Columns dialog model against a plainly written
// reference: hostile headings, random selections (some past the rows), ticks, the enable-all
// box, the combine box and its radios, moves by buttons, keys and the menu, drags, and OK.
// After every step the rows, ticks, flag words, selection, the state and enabling of every
// box and button, the beeps and the result OK gives are compared.

#include "app/csv/csv_dialogs.h"

#include "app/shell/beep.h"
#include "tests/app/csv/column_list_reference.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::csvref;

constexpr uint32_t Combine = 0x4;
constexpr uint32_t Coalesce = 0x8;

/// The reference of Extract Columns.
struct CExtractRef {
    std::vector<std::string> headings;
    std::vector<int32_t> cols;
    std::vector<uint32_t> flags;
    std::vector<int8_t> checks;
    COVIndexSet selection;
    int8_t enableAll = 1;
    int8_t combine = 0;
    int beeps = 0;

    int64_t Rows() const { return int64_t(cols.size()); }
    std::vector<int64_t> Selected() const { return Below(selection, Rows()); }

    void Apply(const std::vector<int64_t>& order, const COVIndexSet& after)
    {
        if (order.empty())
            return;
        std::vector<int32_t> c;
        std::vector<uint32_t> f;
        std::vector<int8_t> k;
        for (int64_t from : order) {
            c.push_back(cols[size_t(from)]);
            f.push_back(flags[size_t(from)]);
            k.push_back(checks[size_t(from)]);
        }
        cols = c;
        flags = f;
        checks = k;
        selection = after;
    }

    bool Move(const std::string& id)
    {
        COVIndexSet after;
        const std::vector<int64_t> order = RefMove(selection, Rows(), id, after);
        Apply(order, after);
        return !order.empty();
    }

    void SetFlag(uint32_t mask, bool on)
    {
        for (int64_t r : Selected())
            flags[size_t(r)] = on ? flags[size_t(r)] | mask : flags[size_t(r)] & ~mask;
    }

    /// The summary of a bit over the selected rows: -2 none selected, 1 all, 0 none, -1 mixed.
    int Summary(uint32_t bit) const
    {
        const std::vector<int64_t> s = Selected();
        if (s.empty())
            return -2;
        const auto set = std::count_if(s.begin(), s.end(), [&](int64_t r) { return (flags[size_t(r)] & bit) != 0; });
        return size_t(set) == s.size() ? 1 : set == 0 ? 0 : -1;
    }

    bool CombineEnabled() const
    {
        const std::vector<int64_t> s = Selected();
        return !s.empty() && s.front() != 0;
    }

    /// The boxes after showHide.
    void ShowHide()
    {
        const int bit4 = Summary(Combine);
        combine = !CombineEnabled() ? 0 : bit4 == -1 ? -1 : bit4 == 1 ? 1 : 0;
        const auto ticked = std::count_if(checks.begin(), checks.end(), [](int8_t c) { return c > 0; });
        enableAll = ticked == 0 ? 0 : size_t(ticked) == checks.size() ? 1 : -1;
    }

    std::vector<std::pair<int32_t, uint32_t>> Result() const
    {
        std::vector<std::pair<int32_t, uint32_t>> out;
        for (size_t r = 0; r < cols.size(); ++r) {
            uint32_t f = flags[r];
            if (r == 0)
                f &= ~(Combine | Coalesce);
            if (checks[r] > 0)
                f |= 0x2;
            out.emplace_back(cols[r], f);
        }
        return out;
    }
};

class ExtractColumnsModel : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    CSettingsTestHome m_home;
    int m_beeps = 0;
};

void ExpectExtractMatches(OVExtractColumnsDialog& dialog, const CExtractRef& ref, int beeps)
{
    ASSERT_EQ(dialog.Cols(), ref.cols);
    ASSERT_EQ(dialog.Flags(), ref.flags);
    const COVCsvList& list = *dialog.List("IDC_LIST");
    EXPECT_EQ(list.checks, ref.checks);
    EXPECT_EQ(list.selection, ref.selection);
    std::vector<std::string> rows;
    for (int32_t c : ref.cols)
        rows.push_back(c >= 0 && size_t(c) < ref.headings.size() ? ref.headings[size_t(c)] : std::string());
    EXPECT_EQ(list.rows, rows);
    const bool combineOn = ref.CombineEnabled();
    EXPECT_EQ(dialog.Enabled("IDC_COMBINE"), combineOn);
    EXPECT_EQ(dialog.Check("IDC_COMBINE"), ref.combine);
    const int bit8 = ref.Summary(Coalesce);
    EXPECT_EQ(dialog.Check("IDC_CONCAT"), bit8 == -2 || bit8 == 0 ? 1 : 0);
    EXPECT_EQ(dialog.Check("IDC_COALESCE"), bit8 == 1 ? 1 : 0);
    EXPECT_EQ(dialog.Enabled("IDC_CONCAT"), combineOn && ref.combine != 0);
    EXPECT_EQ(dialog.Enabled("IDC_COALESCE"), combineOn && ref.combine != 0);
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL"), ref.enableAll);
    const auto ticked = [](int8_t c) { return c > 0; };
    EXPECT_EQ(dialog.Enabled("IDOK"), std::any_of(ref.checks.begin(), ref.checks.end(), ticked));
    std::set<std::string> enabled;
    if (!ref.Selected().empty())
        enabled.insert("ID_EDIT_COPY");
    if (ref.Rows() > 0)
        enabled.insert("IDC_SELECT_ALL");
    for (const char* id : {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"}) {
        COVIndexSet after;
        const bool can = !RefMove(ref.selection, ref.Rows(), id, after).empty();
        EXPECT_EQ(dialog.Enabled(id), can) << id;
        if (can)
            enabled.insert(id);
    }
    const std::optional<COVCsvListMenu> menu = dialog.ListMenu("IDC_LIST");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->enabled, enabled);
    EXPECT_EQ(beeps, ref.beeps);
}

// Extract Columns against its reference, step by step.
TEST_P(ExtractColumnsModel, EveryStepMatchesTheReference)
{
    Rng rng(GetParam());
    for (int round = 0; round < 12; ++round) {
        CExtractRef ref;
        ref.headings = HostileHeadings(rng);
        for (size_t i = 0; i < ref.headings.size(); ++i)
            ref.cols.push_back(int32_t(i));
        ref.flags.assign(ref.cols.size(), 0);
        ref.checks.assign(ref.cols.size(), 1);
        ref.selection = ref.cols.empty() ? COVIndexSet{} : COVIndexSet{0};
        ref.ShowHide();
        OVExtractColumnsDialog dialog(nullptr, ref.headings);
        m_beeps = 0;
        ExpectExtractMatches(dialog, ref, m_beeps);
        for (int step = 0; step < 60; ++step) {
            const int64_t n = ref.Rows();
            const int64_t kind = Pick(rng, 0, 9);
            std::string trace;
            if (kind == 0) {
                ref.selection = RandomSelection(rng, n);
                dialog.List("IDC_LIST")->selection = ref.selection;
                dialog.ListChanged("IDC_LIST");
                trace = "select";
            } else if (kind == 1 && n > 0) {
                const size_t r = size_t(Pick(rng, 0, n - 1));
                ref.checks[r] = ref.checks[r] > 0 ? 0 : 1;
                dialog.List("IDC_LIST")->checks[r] = ref.checks[r];
                dialog.ListChanged("IDC_LIST");
                trace = "tick " + std::to_string(r);
            } else if (kind == 2) {
                // The state a click left on the enable-all box; mixed counts as on.
                const int8_t state = int8_t(Pick(rng, -1, 1));
                dialog.SetCheck("IDC_ENABLE_ALL", state);
                dialog.DialogCommand("IDC_ENABLE_ALL");
                ref.checks.assign(ref.cols.size(), state == 0 ? 0 : 1);
                trace = "enable all " + std::to_string(state);
            } else if (kind == 3) {
                const int8_t state = int8_t(Pick(rng, -1, 1));
                dialog.SetCheck("IDC_COMBINE", state);
                dialog.DialogCommand("IDC_COMBINE");
                ref.SetFlag(Combine, state != 0);
                trace = "combine " + std::to_string(state);
            } else if (kind == 4) {
                const bool coalesce = Pick(rng, 0, 1) == 1;
                dialog.DialogCommand(coalesce ? "IDC_COALESCE" : "IDC_CONCAT");
                ref.SetFlag(Coalesce, coalesce);
                trace = coalesce ? "coalesce" : "concat";
            } else if (kind == 5) {
                static const char* const ids[] = {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"};
                const std::string id = ids[Pick(rng, 0, 3)];
                ref.Move(id);
                dialog.DialogCommand(id);
                trace = "button " + id;
            } else if (kind == 6) {
                static const char keys[] = "udtbxa";
                const char key = keys[Pick(rng, 0, 5)];
                const std::string id = key == 'u'   ? "IDC_UP"
                                       : key == 'd' ? "IDC_DOWN"
                                       : key == 't' ? "IDC_TOP"
                                                    : "IDC_BOTTOM";
                const bool ours = key != 'x' && key != 'a';
                if (ours && !ref.Move(id))
                    ++ref.beeps;
                EXPECT_EQ(dialog.ListKey("IDC_LIST", key), ours);
                trace = std::string("key ") + key;
            } else if (kind == 7) {
                const COVIndexSet dropped = RandomSelection(rng, n);
                const int64_t to = Pick(rng, -1, n + 1);
                COVIndexSet after;
                ref.Apply(RefDrag(dropped, n, to, after), after);
                dialog.ListRowsMoved("IDC_LIST", dropped, to);
                trace = "drag to " + std::to_string(to);
            } else if (kind == 8) {
                static const char* const ids[] = {"IDC_SELECT_ALL", "IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"};
                const std::string id = ids[Pick(rng, 0, 4)];
                const std::optional<COVCsvListMenu> menu = dialog.ListMenu("IDC_LIST");
                ASSERT_TRUE(menu);
                // The menu offers only what can run; a disabled item is not chosen.
                if (menu->enabled.count(id)) {
                    if (id == "IDC_SELECT_ALL")
                        ref.selection = COVIndexSet::Range(0, n);
                    else
                        ref.Move(id);
                    menu->actions.at(id)();
                }
                trace = "menu " + id;
            } else {
                const bool any = std::any_of(ref.checks.begin(), ref.checks.end(), [](int8_t c) { return c > 0; });
                trace = "OK";
                // Nothing ticked: the button is disabled (checked after every step), and
                // OK asked all the same still closes with every row unticked in the result.
                EXPECT_EQ(dialog.Enabled("IDOK"), any);
                ASSERT_TRUE(dialog.DialogOK());
                ASSERT_TRUE(dialog.Columns());
                std::vector<std::pair<int32_t, uint32_t>> got;
                for (const CSortInfo& c : *dialog.Columns())
                    got.emplace_back(c.m_nColumn, c.m_dwFlags);
                EXPECT_EQ(got, ref.Result());
                if (!any) {
                    const auto ticked = [](const std::pair<int32_t, uint32_t>& e) { return (e.second & 2u) != 0; };
                    EXPECT_TRUE(std::none_of(got.begin(), got.end(), ticked));
                }
            }
            ref.ShowHide();
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " + trace);
            ExpectExtractMatches(dialog, ref, m_beeps);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

std::string SeedName(const ::testing::TestParamInfo<uint32_t>& info)
{
    return "seed" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExtractColumnsModel, ::testing::Values(1u, 2u, 3u, 4u, 5u), SeedName);

}  // namespace
