#pragma once
// The free helpers of the colouring entry points: sizing a colour-run array, the special-text
// kind of a colour slot, switching the search highlight on, and copying UTF-16 units.
//
// `CDocCore::CalcColorPos` (`color_pos.cpp`) colours one line for a range: the default fill,
// then the passes in a fixed order, each laying runs over the earlier ones (special text, the
// quote line, the token runs of the tokenizer with keyword highlighting in `hilite.cpp`, links,
// character references, tab marks, then markers, Unicode and invalid characters, spelling,
// filter and search matches). Its attribute-only form runs the token loop alone (the bracket
// search and quote closing use it). Runs are laid with the colour triple table
// (`triple_table.cpp`: one fill or blend per run). `color_cache.cpp` keeps 256 wider
// computations for windows of long lines, keyed by line and the document's edit count. A
// window far into a long line lower-cases only itself and the units just before it; the
// drawing-free form (the link query) with the default tokenizer family copies the text before
// it only from the first unit that family acts on (found in the line in place), unless a pass
// after the token loop reads from the line start (`color_prefix_test.cpp` checks it against
// the whole copy). The scratch buffer, the triple table and the cache are main-thread state
// (`colour_state.h`); passes later work owns answer "nothing to colour" from `pending/`.
//
// The editor pane colours each visible row with the drawing form (`app/pane/pane_colours.cpp`)
// and draws the runs as Pango attributes of its row layouts (`app/pane/gtk/pane_draw.cpp`); the
// colour state's epoch, moved whenever the cache is emptied or the configuration is installed
// again, tells it that its laid-out rows are stale. A regular-expression highlight item is
// searched only in runs that hold the units every match of it begins with
// (`ov::RegexLeadUnits`); the passes pass over text that cannot start what they look for with
// the few-units kernel `ov::kernels::FindAnyUnit` (`core/runtime/kernels/any_unit.h`) and the
// kernel table's searches. `tests/document/colour/whole_file_digest_test.cpp` holds digests of
// every fixture configuration's corpus in six call forms
// (`tests/data/colour/whole_file_digests.txt`), so a faster pass must leave every run as it
// was; `OV_UPDATE_GOLDEN=1` writes them anew when colours change on purpose.
//
// Text recognised by its form is coloured in `special_text.cpp` (addresses, colour values,
// character references, tab marks, characters the checked code page cannot hold, invalid
// characters, tag links, line comments), links in `links.cpp` (one scanner template over the
// characters a line may hold, the link kinds wanted and the separated-values separator; the
// window is searched once for the schemes' key units and "@"), misspellings in `spelling.cpp`
// through the host's spell hook, and the warning-character search in `warning_chars.cpp` with
// the same character tests. Every look-back and look-ahead is bounded, so a window of a long
// line costs its own length.

#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <string>

class CColorArrayInfo;
class CDocCore;

/// Test seam: the drawing-free colouring of a window copies the whole text before it into
/// the lower-case buffer, as it did before it read that text in the line itself.
extern bool g_bColourCopyWholePrefix;
/// Test seam: windows whose colouring left the text before the lower-cased part in the line
/// (counted up, never reset).
extern uint64_t g_nColourPrefixLeftInLine;

/// Sizes info for [first, end): 12 sentinel words 0xFFFFFFFF follow the range and every
/// style byte of the range is cleared. An array that is large enough is not shrunk. False
/// (both arrays emptied) when it would reach `g_uMaxAllocSize` or memory runs out; an end
/// before first is the core's fatal size error.
bool AllocColorArrayInfoSub(CColorArrayInfo* info, int32_t first, int32_t end);

/// The special-text kind of a colour slot (the bit of the link flags that enables it), or -1.
int MapColorKind(uint8_t slot);

/// Prepares find as the find commands do and hands it to the document's search highlight;
/// switches the highlight on when it changed or was off. `find` is taken by value and prepared
/// in place: a caller handing a temporary (a text pointer) pays one copy of the text, not two.
void SetFindHiliteString(CDocCore* doc, std::u16string find, uint64_t flags);

/// Copies count UTF-16 units; several threads from 0x20000 units when the thread setting
/// allows. A null pointer or a count above 0x3FFFFFFE is the core's fatal size error.
void CopyCharsFast(char16_t* dst, const char16_t* src, int64_t count);

/// Releases a scratch buffer (pointer and capacity become zero).
void FreeWideBuf(CBuf<char16_t, int64_t>& buf);
