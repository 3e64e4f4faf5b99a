// A whole-range conversion whose store of a line fails part-way (at the first line of its
// range, a middle one and the last), over every line storage: with its undo kept, every
// line goes back and what the user sees is as before, told in the failure's own words;
// gone on without undo, the lines converted before the failure stay, marked changed, and
// the user is told they cannot be undone; a failure before any line changed leaves the
// history as it was even after go on.

#include "core/document/convert/convert_data.h"
#include "core/runtime/host/host_settings.h"
#include "tests/view/no_change_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::test::nochange;

class CAgreeingPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        if (mayCancel)
            ++m_nAsked;
        return true;
    }
    int m_nAsked = 0;
};

class CAgreeingDoc : public CPaneDoc {
public:
    CAgreeingDoc() { m_pPrompt = &m_prompt; }
    CAgreeingPrompt m_prompt;
};

constexpr uint32_t UpperCase = 1;
constexpr uint32_t WholeDocument = 0x100;
constexpr ov::HRESULT AccessDenied = ov::HRESULT(0x80070005u);
constexpr uint32_t KeptChanged = 0xA0000060u;
constexpr int64_t Lines = 9;

int64_t g_nFaultLine = -1;

void FaultAtLine(CThreadConvert1Data& data)
{
    data.m_nFaultLine = g_nFaultLine;
    data.m_nFaultStatus = AccessDenied;
}

std::u16string Text()
{
    std::u16string text;
    for (int64_t y = 0; y < Lines; ++y)
        text += u"line" + std::u16string(1, char16_t(u'a' + y)) + u"\n";
    return text;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(RewritePartWay, AConversionFailingAtALineGoesBackWholeOrKeepsWhatItChangedToldSo)
{
    const struct {
        const char* name;
        bool selection;
    } roads[] = {{"the whole document", false}, {"a selection of every line", true}};
    // How many cases went back whole, and how many kept changed lines without undo.
    int wentBack = 0, keptChanges = 0;
    for (const EDocStorage storage : AllDocStorages)
        for (const auto& road : roads)
            for (const int64_t fault : {int64_t(0), Lines / 2, Lines - 1})
                for (const bool goOn : {false, true}) {
                    SCOPED_TRACE(std::string(DocStorageName(storage)) + ", " + road.name + ", the line " +
                                 std::to_string(fault) + (goOn ? ", gone on without undo" : ", undo kept"));
                    CPaneSettingsGuard settings;
                    CModeScope modes;
                    std::unique_ptr<CTempTestFile> file;
                    CAgreeingDoc doc;
                    ASSERT_NO_FATAL_FAILURE(OpenCase(doc, storage, Text(), nullptr, modes, file));
                    CTestPaneView pane(doc);
                    ASSERT_NO_FATAL_FAILURE(TakeBackAnEdit(doc, pane));
                    if (road.selection)
                        Select({0, 0}, {0, Lines})(pane);
                    else
                        Caret({1, 1})(pane);
                    if (goOn)
                        g_HostSettings.m_nMaxUndoLines = 2;
                    const CSeen before = SeenOf(doc, pane);
                    g_nFaultLine = fault;
                    doc.m_pConvertSeamForTest = FaultAtLine;
                    pane.window.Clear();
                    const int32_t status = pane.view.Convert(road.selection ? UpperCase : UpperCase | WholeDocument,
                                                             nullptr, nullptr, 0, nullptr, nullptr);
                    doc.m_pConvertSeamForTest = nullptr;
                    const CSeen after = SeenOf(doc, pane);
                    EXPECT_EQ(doc.m_prompt.m_nAsked, goOn ? 1 : 0);
                    // Which lines went before the failure depends on the workers: never the
                    // failed line, and without undo every changed line is marked.
                    const std::string lines(after.lines.begin(), after.lines.end());
                    const bool anyChanged = lines != Lower(lines);
                    if (!goOn || !anyChanged) {
                        ++wentBack;
                        EXPECT_EQ(uint32_t(status), uint32_t(AccessDenied));
                        EXPECT_TRUE(after == before) << "after:  " << Shown(after) << "\nbefore: " << Shown(before);
                        continue;
                    }
                    ++keptChanges;
                    EXPECT_EQ(uint32_t(status), KeptChanged);
                    EXPECT_TRUE(pane.window.Called("ReportError " + std::to_string(KeptChanged)));
                    EXPECT_TRUE(after.modified);
                    EXPECT_EQ(after.undo, 0);
                    EXPECT_EQ(after.redo, 0);
                    const size_t at = lines.find("line" + std::string(1, char('a' + fault)));
                    EXPECT_NE(at, std::string::npos) << "the failed line kept its text: " << lines;
                    for (int64_t y = 0; y < Lines; ++y) {
                        const std::string shown = "LINE" + std::string(1, char('A' + y));
                        if (lines.find(shown) != std::string::npos) {
                            EXPECT_EQ(after.marks[size_t(y)], '*') << "a converted line is marked: " << y;
                        }
                    }
                }
    EXPECT_GT(wentBack, 0);
    EXPECT_GT(keptChanges, 0) << "no failure without undo came after a converted line";
}
