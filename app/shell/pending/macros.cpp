// Stand-ins for the macro engine's members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

// Forwards column combine and split steps to one replaceable listener and records nothing else.
// Both kinds of step travel as an OVMacroColumnStep and are dropped while no listener is set. The
// run calls execute nothing: they answer with a fixed result that carries OVMacroNoEngineMessage.
void OVMacroNoteCommand(const char*) {}

void OVMacroCommandDone(bool) {}

bool OVMacroIsRunning()
{
    return false;
}

void OVMacroRecordOverwrite(bool) {}

void OVMacroRecordExtractColumns(const std::vector<std::pair<int32_t, uint32_t>>&) {}

void OVMacroRecordRearrangeColumns(const std::vector<int32_t>&) {}

void OVMacroRecordCombineLines() {}

namespace {

// Built on the first call, so setting a listener does not depend on static initialisation order
// across units.
std::function<void(const OVMacroColumnStep&)>& ColumnStepListener()
{
    static std::function<void(const OVMacroColumnStep&)> listener;
    return listener;
}

}  // namespace

void OVMacroSetColumnStepListener(std::function<void(const OVMacroColumnStep&)> listener)
{
    ColumnStepListener() = std::move(listener);
}

void OVMacroRecordCombineColumns(int32_t first, int32_t last, uint32_t type, const std::u16string& insert, uint32_t flags,
                                 const std::u16string& locale)
{
    // Calling an empty std::function throws, hence the test. Columns 2 to 5 arrive as the pair {2,
    // 5}, not as four entries.
    if (ColumnStepListener())
        ColumnStepListener()({"CombineColumns", {first, last}, type, insert, 0, flags, locale});
}

void OVMacroRecordSplitColumns(const std::vector<int32_t>& columns, int32_t type, const std::u16string& separator,
                               int32_t limit, uint32_t flags)
{
    // Brace initialisation rejects the narrowing from int32_t, hence the cast; a type of -1
    // arrives as 4294967295.
    if (ColumnStepListener())
        ColumnStepListener()({"SplitColumns", columns, uint32_t(type), separator, limit, flags, {}});
}

void OVMacroRecordConvert(uint32_t, const std::u16string&) {}

void OVMacroRecordJoin(uint32_t, const std::u16string&, int64_t, const std::u16string&, int64_t, const std::u16string&, int32_t,
                       const std::u16string&)
{
}

OVMacroResult OVMacroRunFileForMcp(const std::string&, GtkWindow*, std::u16string&)
{
    return OVMacroResult {false, 1, OVMacroNoEngineMessage, {}, 0, 0};
}

OVMacroResult OVMacroRunTextForMcp(const std::u16string&, GtkWindow*, std::u16string&)
{
    return OVMacroResult {false, 1, OVMacroNoEngineMessage, {}, 0, 0};
}

std::u16string OVMacroOutputBarText()
{
    return {};
}
void OVMacroRecordPivotTable(const CPivotData*) {}

void OVMacroRecordUnpivot(const CUnpivotData*) {}
