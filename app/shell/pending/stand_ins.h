#pragma once
// Stand-ins for members that later work owns: each does nothing or answers a neutral value
// until its owner replaces it (one file per owner; the owner deletes its file).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Macro engine (macros.cpp): the recorder hears every command (null: no command ID) and then
// its outcome, in pairs.
void OVMacroNoteCommand(const char* commandId);
void OVMacroCommandDone(bool handled);
/// Whether a macro is running.
bool OVMacroIsRunning();
/// Records a change of overwrite mode in the macro being recorded; nothing is recorded here.
void OVMacroRecordOverwrite(bool overwrite);
/// Records an extraction of columns (column, flags pairs; the ticked ones are kept) in the
/// macro being recorded; nothing is recorded here.
void OVMacroRecordExtractColumns(const std::vector<std::pair<int32_t, uint32_t>>& columns);
/// Records a rearrangement of the columns to the column numbers in the macro being
/// recorded; nothing is recorded here.
void OVMacroRecordRearrangeColumns(const std::vector<int32_t>& columns);
/// Records a combining of lines in the macro being recorded; nothing is recorded here.
void OVMacroRecordCombineLines();
/// Records a combining of the columns first to last (type, insert text, flags, the sort
/// locale or empty) in the macro being recorded; nothing is recorded here.
void OVMacroRecordCombineColumns(int32_t first, int32_t last, uint32_t type, const std::u16string& insert, uint32_t flags,
                                 const std::u16string& locale);
/// Records a split of the columns (type, separator, limit, flags) in the macro being
/// recorded; nothing is recorded here.
void OVMacroRecordSplitColumns(const std::vector<int32_t>& columns, int32_t type, const std::u16string& separator,
                               int32_t limit, uint32_t flags);
/// A step the two members above were asked to record: "CombineColumns" (columns: first and
/// last; text: the insert text; locale) or "SplitColumns" (columns; text: the separator;
/// limit).
struct OVMacroColumnStep {
    std::string member;
    std::vector<int32_t> columns;
    uint32_t type = 0;
    std::u16string text;
    int32_t limit = 0;
    uint32_t flags = 0;
    std::u16string locale;
};
/// The one listener that hears each of those steps as it is asked for (null: none), so that
/// what a caller records can be checked before the macro engine exists.
void OVMacroSetColumnStepListener(std::function<void(const OVMacroColumnStep&)> listener);
/// Records a width conversion (the width-conversion flags and the custom character list,
/// empty for none) in the macro being recorded; replaying it converts without the dialog.
/// Nothing is recorded here.
void OVMacroRecordConvert(uint32_t flags, const std::u16string& chars);
/// Records a join (flags, document 1's name and key column, document 2's name and key
/// column, the select text, the limit and the separator) in the macro being recorded;
/// replaying it runs the join without the dialog. Nothing is recorded here.
void OVMacroRecordJoin(uint32_t flags, const std::u16string& document1, int64_t column1, const std::u16string& document2,
                       int64_t column2, const std::u16string& select, int32_t limit, const std::u16string& separator);

typedef struct _GtkWindow GtkWindow;
/// How a macro run for an MCP call ended: ok (no error, or the script asked to quit), else
/// kind 1 script error, 2 the V8 engine asked for, 3 another language than JavaScript, 4 the
/// file cannot be read (message: the reason), 5 the file is empty, 6 another macro runs;
/// file names the failing script file (empty: none), line and column from 1 (0: none).
struct OVMacroResult {
    bool ok = false;
    int kind = 0;
    std::u16string message;
    std::u16string file;
    int64_t line = 0;
    int64_t column = 0;
};
/// Runs a macro file (or script text) in window for an MCP call, one at a time and without
/// an error dialog; output receives what the script writes through its Interface object.
/// Here nothing runs: not ok, kind 1, OVMacroNoEngineMessage.
OVMacroResult OVMacroRunFileForMcp(const std::string& path, GtkWindow* window, std::u16string& output);
OVMacroResult OVMacroRunTextForMcp(const std::u16string& text, GtkWindow* window, std::u16string& output);
/// The message of a run this build cannot make.
inline constexpr const char16_t* OVMacroNoEngineMessage = u"macros cannot run yet: this build has no macro engine";
/// The whole text the scripts' Output bar object collected; empty here.
std::u16string OVMacroOutputBarText();
/// Records a pivot table or an unpivot with the request's fields in the macro being
/// recorded (nothing for a null request); nothing is recorded here.
void OVMacroRecordPivotTable(const struct CPivotData* data);
void OVMacroRecordUnpivot(const struct CUnpivotData* data);

// Workspaces and window options (workspace.cpp).
/// The exit dialog: done(confirmed, quit mode). Here it confirms at once with mode 0
/// (nothing kept).
void OVRunExitDialog(std::function<void(bool confirmed, int mode)> done);
/// Closing windows stop storing their frames.
void OVWindowOptionsSetTerminating();
void OVSaveFrameAtQuit();
/// Erases the quit workspace unless it cannot be read.
void OVEraseQuitWorkspaceKeepingUnreadable();


// Side bars (side_bars.cpp).
/// Whether the status bar is shown: the negation of the option "OVStatusBarHidden".
bool OVStatusBarShown();
/// Stores the negation under "OVStatusBarHidden" and tells the listener set with
/// `OVSetBarsChangedListener` (`OVBarsChangedNotification`).
void OVSetStatusBarShown(bool shown);
/// The one listener of bar changes (null: none).
void OVSetBarsChangedListener(std::function<void()> listener);

// Further application-wide bars of the side bars' owners (side_bars.cpp): none is shown yet,
// so a layout hides none of them and changes are ignored.
bool OVMarkersShown();
void OVSetMarkersShown(bool shown);
bool OVFunctionBarShown();
void OVSetFunctionBarShown(bool shown);
bool OVOutputBarShown();
void OVSetOutputBarShown(bool shown);
/// The syntax checker's bar (the workspace's owner toggles it).
bool OVValidationBarShown();
void OVToggleValidationBar();
bool OVNotificationBarShown();
void OVToggleNotificationBar();
