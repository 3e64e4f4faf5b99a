// Stand-ins for the macro engine's members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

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

void OVMacroRecordCombineColumns(int32_t, int32_t, uint32_t, const std::u16string&, uint32_t, const std::u16string&) {}

void OVMacroRecordSplitColumn(const std::vector<int32_t>&, int32_t, const std::u16string&, int32_t, uint32_t) {}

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
