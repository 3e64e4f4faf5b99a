/*
 * Decides when a progress panel opens, what it displays and whether a running operation may go on.
 * A report through Step, CheckCancel or SetPos first goes to TurnSteps, which spots a new turn or
 * scope and schedules EndOfTurn, and then to Pump, which may open the panel, takes queued input
 * and gives the answer. Clicks and keys come back during that pump and change the same per-object
 * state that the answer is then read from. One object at a time owns the panel, and it must stay
 * alive until End or EndOfTurn lets go of it.
 */
#include "app/dialogs/progress/progress_model.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <charconv>

namespace ov {

namespace {

// A CheckCancel this soon after the last report does nothing.
constexpr int64_t CheckCancelAfterMs = 500;
// Fractions are counted in 65536ths. A step of 655 is just under one percent, so 100 steps reach
// 65500 and the 101st is capped at the full 65536.
constexpr uint32_t Whole = 65536;
constexpr uint32_t StepSize = 655;

// Title ids of operations whose undo the window leaves alone.
bool TitleHidesDiscard(unsigned title)
{
    // Show passes the raw title, not the one TitleOf falls back to, so 0 needs its own entry
    // beside 170.
    static constexpr unsigned ids[] = {0, 170, 392, 500, 530, 531, 532, 533, 555, 601};
    return std::find(std::begin(ids), std::end(ids), title) != std::end(ids);
}

// The string of the window's title and the action's: the operation's, 170 without one.
unsigned TitleOf(const CDocProgress* progress)
{
    return progress->m_wTitle != 0 ? unsigned(progress->m_wTitle) : unsigned(OVProgressDefaultTitle);
}

// Handed out by reference, so ApplyDiscard can save and set the switch and RestoreDiscard can put
// the old value back.
bool& UndoSkip(CDocCore& doc)
{
    return doc.GetEditState().m_bHistoryOff;
}

}  // namespace

std::u16string OVProgressGroupedNumber(int64_t n)
{
    // Built once, at the first call: a default locale set after that does not change the
    // separators.
    static const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(icu::Locale::getDefault());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatInt(n, status).toString(status);
    if (U_FAILURE(status))
        return {};
    // The length is passed along because the buffer of an ICU string need not end in a zero.
    return std::u16string(text.getBuffer(), size_t(text.length()));
}

std::u16string OVProgressMessage(std::u16string_view format, std::initializer_list<int64_t> numbers)
{
    std::u16string text(format);
    size_t from = 0;
    for (int64_t n : numbers) {
        // With "%s of %s" and {3, 1200}, an English locale gives "3 of 1,200". Numbers without a
        // placeholder are dropped, and placeholders without a number stay in the text.
        const size_t at = text.find(u"%s", from);
        if (at == std::u16string::npos)
            break;
        const std::u16string number = OVProgressGroupedNumber(n);
        text.replace(at, 2, number);
        // The search goes on behind the inserted number, so a placeholder already filled is not
        // looked at again.
        from = at + number.size();
    }
    return text;
}

std::optional<int64_t> OVParseProgressDelay(std::string_view text)
{
    int64_t ms = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign. "500ms" fails because parsing stops
    // before the end, "-5" parses but fails the range test, and a number too big for 64 bits comes
    // back as an error.
    const auto [stop, error] = std::from_chars(text.data(), end, ms);
    if (text.empty() || error != std::errc() || stop != end || ms < 0 || ms > OVProgressMaxDelayMs)
        return std::nullopt;
    return ms;
}

COVProgressModel::COVProgressModel(IOVProgressUi& ui) : m_ui(ui), m_mainThread(std::this_thread::get_id()) {}

COVProgressModel::~COVProgressModel()
{
    *m_pAlive = false;
}

// The state is a plain allocation held by the progress object's m_pWindowState; End must run to
// free it.
ProgressWindowState& COVProgressModel::StateOf(CDocProgress* progress)
{
    if (ProgressWindowState* state = ExistingState(progress))
        return *state;
    auto* state = new ProgressWindowState;
    // An object used again in the turn it ended in takes over its old stamps, so its start time
    // and a pending cancel survive if the scope is the same too. Otherwise the stamps are 0, which
    // no turn has since m_nTurn starts at 1, and the first report counts as a new turn. The ended
    // object is compared by address and not read.
    const bool endedThisTurn = progress == m_pLastEnded && m_nLastEndedTurn == m_nTurn;
    state->turnStamp = endedThisTurn ? m_nTurn : 0;
    state->scopeStamp = endedThisTurn ? m_nLastEndedScope : 0;
    progress->m_pWindowState = state;
    return *state;
}

// ---- turns, the pump and the answers ----

void COVProgressModel::TurnSteps(CDocProgress* progress, ProgressWindowState& state)
{
    m_ui.HoldOperation();
    // A new turn, or another MCP call's work in the same turn (the calls queued behind one
    // another run in one): a cancel made for the last one is not this one's.
    const uint64_t scope = CProgressCancelScope::Current();
    if (state.turnStamp != m_nTurn || state.scopeStamp != scope) {
        state.turnStamp = m_nTurn;
        state.scopeStamp = scope;
        // The opening delay runs from this report, not from the time the object was made.
        progress->m_nStartTime = m_ui.Now();
        progress->m_bCancel = false;
        state.cancelRequested = false;
    }
    // Many reports share one task; EndOfTurn clears the mark so that the next turn can schedule
    // its own.
    if (!m_bEndOfTurnScheduled) {
        m_bEndOfTurnScheduled = true;
        // The task holds its own share of the alive flag, so it can test it after the model is
        // destroyed and before it touches any member.
        m_ui.ScheduleEndOfTurn([this, alive = m_pAlive] {
            if (*alive)
                EndOfTurn();
        });
    }
}

void COVProgressModel::EndOfTurn()
{
    m_bEndOfTurnScheduled = false;
    ++m_nTurn;
    // Covers an operation that went back to the main loop without calling End. Its state stays
    // allocated; the discard is undone and the panel closed.
    if (m_pShown) {
        if (ProgressWindowState* state = ExistingState(m_pShown))
            RestoreDiscard(*state);
        ClosePanel();
    }
}

// False stops the operation, for one of two reasons: a cancel that is not disabled, or a discard
// in force while flag is set, which makes the operation start again without undo. Step and
// CheckCancel pass false for flag, so they stop for a cancel alone.
bool COVProgressModel::FinalAnswer(CDocProgress* progress, const ProgressWindowState& state, bool flag) const
{
    if (progress->m_bCancel && !state.cancelDisabled)
        return false;
    return !(state.discardApplied && flag);
}

bool COVProgressModel::Pump(CDocProgress* progress, ProgressWindowState& state, bool flag)
{
    // A stop asked from outside (the MCP call that runs the operation was cancelled) takes
    // the road of the panel's Cancel.
    if (!progress->m_bCancel && CProgressCancelScope::Asked())
        Cancel(progress);
    const bool goOn = PumpAnswer(progress, state, flag);
    // The asking scope learns that its ask stopped the operation (not a stop to start again
    // without undo, nor a cancel the operation has disabled).
    if (!goOn && progress->m_bCancel && !state.cancelDisabled)
        CProgressCancelScope::NoteStop();
    return goOn;
}

bool COVProgressModel::PumpAnswer(CDocProgress* progress, ProgressWindowState& state, bool flag)
{
    // The comparison is strict: with a delay of 500 the panel opens at 501 ms. A delay of 0 has
    // its own test because a first report at 0 ms would not pass. During a macro, an operation
    // without a title opens no panel.
    const int64_t running = m_ui.Now() - progress->m_nStartTime;
    if (!m_pShown && (m_nShowAfterMs == 0 || running > m_nShowAfterMs) &&
        (progress->m_wTitle != 0 || !m_ui.MacroRunning())) {
        CDocCore* doc = m_ui.DocumentOf(progress);
        if (g_HostSettings.m_bDiscardLengthyUndo && doc) {
            // If flag is not set, this mark outlives the call and SetPos turns the undo off once
            // the panel is up.
            state.lengthy = true;
            if (flag) {
                // The operation stops so that it can run again without undo; the flag goes
                // back when the operation ends.
                state.document = doc;
                ApplyDiscard(progress, state);
                return false;
            }
        }
        progress->Show();
    }
    // Tested again because Show leaves m_pShown null when the panel cannot be made.
    if (!m_pShown)
        return FinalAnswer(progress, state, flag);
    // Queued input can reach KeyCancel and ControlClicked from in here, so what is shown and
    // whether it is cancelled are read afresh below.
    if (!m_ui.MacroRunning())
        m_ui.PumpEvents();
    if (m_pShown)
        m_ui.Redraw();
    if (m_pShown) {
        // The shown object need not be the one reporting: when an inner operation reports under an
        // outer one's panel, a cancel of the outer one stops the inner one too.
        const ProgressWindowState* shown = ExistingState(m_pShown);
        if (m_pShown->m_bCancel && !(shown && shown->cancelDisabled))
            return false;
    }
    return FinalAnswer(progress, state, flag);
}

// ---- discarding, cancelling, the panel ----

void COVProgressModel::ApplyDiscard(CDocProgress* progress, ProgressWindowState& state)
{
    if (state.document) {
        // The old value is saved the first time only. A second call, such as a click on the box
        // after SetPos applied the discard, would otherwise save the true set here, and
        // RestoreDiscard would leave the history off.
        if (!state.discardApplied)
            state.savedDiscard = UndoSkip(*state.document);
        UndoSkip(*state.document) = true;
    }
    state.discardApplied = true;
    // Once applied, the discard cannot be taken back from the panel.
    if (progress == m_pShown)
        m_ui.SetEnabled(OVProgressDiscardId, false);
}

void COVProgressModel::RestoreDiscard(ProgressWindowState& state)
{
    if (!state.discardApplied || !state.document)
        return;
    UndoSkip(*state.document) = state.savedDiscard;
    // Makes a repeated call harmless: Begin, End and EndOfTurn may each come here for the same
    // discard, and the undo steps are given up once.
    state.discardApplied = false;
    // The operation recorded no undo for what it changed: the older steps no longer match.
    state.document->GiveUpUndoForStep();
}

void COVProgressModel::Cancel(CDocProgress* progress)
{
    // The flag is set whether or not the object is shown, and even if its Cancel is disabled; the
    // answering methods decide whether it counts.
    progress->m_bCancel = true;
    if (progress != m_pShown)
        return;
    ProgressWindowState& state = StateOf(progress);
    m_ui.SetEnabled(OVProgressCancelId, false);
    // From here on UpdateLabel leaves out the title and stage and shows the text alone.
    state.cancelRequested = true;
    state.text = Joined(OVProgressCancelling, OVProgressPleaseWait);
    UpdateLabel(progress, state);
    m_ui.Redraw();
}

bool COVProgressModel::KeyCancel()
{
    if (!m_pShown)
        return false;
    const ProgressWindowState& state = StateOf(m_pShown);
    if (state.cancelDisabled || state.hideCancel || m_ui.MacroRunning())
        return false;
    Cancel(m_pShown);
    return true;
}

void COVProgressModel::ControlClicked(std::string_view id)
{
    if (!m_pShown)
        return;
    ProgressWindowState& state = StateOf(m_pShown);
    if (id == OVProgressCancelId) {
        Cancel(m_pShown);
    } else if (id == OVProgressDiscardId) {
        ApplyDiscard(m_pShown, state);
    } else if (id == OVProgressDiscardLengthyId) {
        const bool on = m_ui.Checked(OVProgressDiscardLengthyId);
        g_HostSettings.m_bDiscardLengthyUndo = on;
        m_ui.SaveHostSettings();
        // Ticking the box also acts on the running operation. Clearing it changes the setting but
        // leaves a discard already applied in force.
        if (on) {
            m_ui.SetChecked(OVProgressDiscardId, true);
            ApplyDiscard(m_pShown, state);
        }
    }
}

void COVProgressModel::ClosePanel()
{
    if (!m_pShown)
        return;
    // Cleared before the panel goes, so a control action arriving while it closes finds nothing
    // shown and returns.
    m_pShown = nullptr;
    m_dFraction = 0;
    m_ui.ClosePanel();
}

std::u16string COVProgressModel::Joined(unsigned first, unsigned second)
{
    return m_ui.String(first) + u" " + m_ui.String(second);
}

// Stages count from 0 inside and from 1 on screen: title "Sort", m_nStage 1 of 3 and text "names"
// give "Sort (2/3): names".
void COVProgressModel::UpdateLabel(CDocProgress* progress, const ProgressWindowState& state)
{
    if (progress != m_pShown)
        return;
    std::u16string label;
    if (!state.cancelRequested) {
        label = m_ui.String(TitleOf(progress));
        if (progress->m_nStages > 0) {
            const std::string stage =
                " (" + std::to_string(progress->m_nStage + 1) + "/" + std::to_string(progress->m_nStages) + ")";
            label.append(stage.begin(), stage.end());
        }
    }
    if (!state.text.empty())
        label = label.empty() ? state.text : label + u": " + state.text;
    m_ui.SetText(OVProgressActionId, label);
}

void COVProgressModel::ReportStage(CDocProgress* progress, const ProgressWindowState&)
{
    // Stage 1 of 4 gives 16384, a quarter of the bar. The product is taken in 64 bits since 32768
    // stages would already overflow 32.
    if (progress->m_nStages > 0)
        progress->SetFraction(uint32_t(int64_t(progress->m_nStage) * Whole / progress->m_nStages));
}

// ---- the slots ----

void COVProgressModel::Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel,
                             bool discardForced)
{
    if (!OnMainThread())
        return;
    // An object begun again without End first gets its previous discard undone, while the state
    // still holds the document and the saved switch.
    if (ProgressWindowState* existing = ExistingState(progress)) {
        RestoreDiscard(*existing);
        if (progress == m_pShown)
            ClosePanel();
    }
    ProgressWindowState& state = StateOf(progress);
    state.text = text ? text : u"";
    state.savedText.clear();
    state.stepPos = 0;
    state.hideDiscard = hideDiscard;
    state.hideCancel = hideCancel;
    state.discardForced = discardForced;
    state.cancelDisabled = false;
    state.cancelRequested = false;
    state.lengthy = false;
    state.basePos = 0;
    // Stamped as current, so the first report in this turn and scope keeps the object's start time
    // and any cancel made since.
    state.turnStamp = m_nTurn;
    state.scopeStamp = CProgressCancelScope::Current();
}

void COVProgressModel::End(CDocProgress* progress)
{
    if (!OnMainThread())
        return;
    ProgressWindowState* state = ExistingState(progress);
    if (state)
        RestoreDiscard(*state);
    if (progress == m_pShown)
        ClosePanel();
    // Read before the state is deleted; StateOf uses it if the object is used again in this turn.
    m_nLastEndedScope = state ? state->scopeStamp : CProgressCancelScope::Current();
    delete state;
    progress->m_pWindowState = nullptr;
    m_pLastEnded = progress;
    m_nLastEndedTurn = m_nTurn;
}

void COVProgressModel::Show(CDocProgress* progress)
{
    // OpenPanel comes last in the test so that no panel is made on another thread or while one is
    // already up.
    if (!OnMainThread() || m_pShown || !m_ui.OpenPanel())
        return;
    // Must be set before the calls below, because UpdateLabel ignores an object that is not the
    // shown one.
    m_pShown = progress;
    m_dFraction = 0;
    ProgressWindowState& state = StateOf(progress);
    state.document = m_ui.DocumentOf(progress);

    const std::u16string lengthyTitle = m_ui.String(OVProgressLengthyBox);
    if (!lengthyTitle.empty())
        m_ui.SetText(OVProgressDiscardLengthyId, lengthyTitle);
    m_ui.SetChecked(OVProgressDiscardLengthyId, g_HostSettings.m_bDiscardLengthyUndo);
    // Without a document the boxes are hidden, which is also what lets the next test follow
    // state.document.
    const bool hideBoxes = !state.document || state.hideDiscard || TitleHidesDiscard(progress->m_wTitle);
    m_ui.SetVisible(OVProgressDiscardId, !hideBoxes);
    m_ui.SetVisible(OVProgressDiscardLengthyId, !hideBoxes);
    // Undo is already off or is to be given up anyway, so the box is ticked and greyed to leave no
    // choice.
    if (!hideBoxes && (UndoSkip(*state.document) || state.discardForced)) {
        m_ui.SetChecked(OVProgressDiscardId, true);
        m_ui.SetEnabled(OVProgressDiscardId, false);
    }
    m_ui.SetVisible(OVProgressCancelId, !(m_ui.MacroRunning() || state.hideCancel));
    m_ui.SetEnabled(OVProgressCancelId, !state.cancelDisabled);
    m_ui.SetVisible(OVProgressPlaceholderId, false);
    m_ui.SetText(OVProgressPathId, u"");
    m_ui.SetText(OVProgressPercentId, u"0 %");
    m_ui.SetBarFraction(0);
    m_ui.SetTitle(m_ui.String(TitleOf(progress)));
    UpdateLabel(progress, state);
    m_ui.Present();
    m_ui.Redraw();
}

void COVProgressModel::SetText(CDocProgress* progress, const char16_t* text)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    state.text = text ? text : u"";
    UpdateLabel(progress, state);
}

void COVProgressModel::SaveText(CDocProgress* progress)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    // There is room for one saved text, so calls are to alternate with RestoreText and not nest.
    state.savedText = state.text;
    state.text = Joined(OVProgressPleaseWait, OVProgressSavingText);
    UpdateLabel(progress, state);
}

void COVProgressModel::RestoreText(CDocProgress* progress)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    state.text = state.savedText;
    UpdateLabel(progress, state);
}

void COVProgressModel::EnableCancel(CDocProgress* progress, bool enable, bool update)
{
    if (!OnMainThread())
        return;
    // Takes effect on the answers at once, even if update is false and the button keeps its look.
    // A cancel made while disabled stays in m_bCancel and counts again after enabling, unless a
    // new turn clears it first.
    StateOf(progress).cancelDisabled = !enable;
    if (update && progress == m_pShown)
        m_ui.SetEnabled(OVProgressCancelId, enable);
}

void COVProgressModel::ForceDiscardUndo(CDocProgress* progress)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    // Before the panel is up just this wish is kept, and Show sets the box from it.
    state.discardForced = true;
    if (progress == m_pShown) {
        m_ui.SetChecked(OVProgressDiscardId, true);
        ApplyDiscard(progress, state);
    }
}

void COVProgressModel::SetFraction(CDocProgress* progress, uint32_t fraction)
{
    if (!OnMainThread() || progress != m_pShown)
        return;
    m_dFraction = double(fraction) / Whole;
    m_ui.SetBarFraction(m_dFraction);
    // Rounded down, so 65535 still reads "99 %" and the first Step, at 655, reads "0 %". The
    // product is taken in 64 bits because a large fraction times 100 would overflow 32.
    const std::string percent = std::to_string(uint64_t(fraction) * 100 / Whole) + " %";
    m_ui.SetText(OVProgressPercentId, std::u16string(percent.begin(), percent.end()));
}

bool COVProgressModel::Step(CDocProgress* progress)
{
    if (!OnMainThread())
        return !progress->m_bCancel;
    ProgressWindowState& state = StateOf(progress);
    TurnSteps(progress, state);
    const int32_t n = progress->m_nStages;
    // Steps may fill their own stage and no more. With 4 stages the cap is 16384, reached at the
    // 26th step; in stage 1 the bar then waits at 32768 until the stage changes.
    const uint32_t cap = n > 0 ? Whole / uint32_t(n) : Whole;
    state.stepPos = std::min(state.stepPos + StepSize, cap);
    progress->SetFraction(n > 0 ? state.stepPos + uint32_t(int64_t(progress->m_nStage) * Whole / n) : state.stepPos);
    return Pump(progress, state, false);
}

void COVProgressModel::NextStage(CDocProgress* progress, int64_t basePos)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    // SetPos adds this to the position it prints in the three-number messages.
    state.basePos = basePos;
    state.stepPos = 0;
    // The stage is not advanced here, just held to the number of stages.
    progress->m_nStage = std::min(progress->m_nStage, progress->m_nStages);
    ReportStage(progress, state);
    UpdateLabel(progress, state);
    progress->m_nItems = 0;
}

void COVProgressModel::PrevStage(CDocProgress* progress)
{
    if (!OnMainThread())
        return;
    ProgressWindowState& state = StateOf(progress);
    if (progress == m_pShown)
        m_ui.SetText(OVProgressPathId, u"");
    state.stepPos = 0;
    // Keeps a caller that stepped back too far from getting a negative fraction.
    progress->m_nStage = std::max(progress->m_nStage, 0);
    ReportStage(progress, state);
    UpdateLabel(progress, state);
    progress->m_nItems = 0;
}

bool COVProgressModel::CheckCancel(CDocProgress* progress)
{
    if (!OnMainThread())
        return !progress->m_bCancel;
    // Within the interval the answer is true without a look at m_bCancel; a cancel is then seen by
    // a later report.
    if (m_ui.Now() - progress->m_nLastTime <= CheckCancelAfterMs)
        return true;
    ProgressWindowState& state = StateOf(progress);
    TurnSteps(progress, state);
    return Pump(progress, state, false);
}

bool COVProgressModel::SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart)
{
    if (!OnMainThread())
        return !progress->m_bCancel;
    ProgressWindowState& state = StateOf(progress);
    TurnSteps(progress, state);
    // Copied before Pump, so the message and bar describe this report even if handling input
    // changes the object.
    const int64_t count = progress->m_nItems;
    const int64_t total = progress->m_nTotal;
    const uint16_t message = progress->m_wMessage;
    const bool goOn = Pump(progress, state, progress->m_bFlag);
    if (!goOn || progress != m_pShown)
        return goOn;

    // Catches up on the discard that PumpAnswer marked when it opened the panel without flag set.
    if (state.lengthy && !state.hideDiscard && !state.discardForced && !state.discardApplied) {
        m_ui.SetChecked(OVProgressDiscardId, true);
        ApplyDiscard(progress, state);
    }
    if (pos == progress->m_nLastPos && count == 0)
        return true;
    // The found message may show a count above the total; the others are held to it. The least is
    // 1, so the first report reads as item 1 and the part formula below cannot start under zero.
    int64_t shown = message == OVProgressFoundMessage ? count : std::min(count, total);
    shown = std::max<int64_t>(shown, 1);
    if (message != 0) {
        const std::u16string format = m_ui.String(message);
        if (!format.empty()) {
            const bool three = message == OVProgressLineMessage || message == OVProgressFoundMessage;
            m_ui.SetText(OVProgressPathId, three ? OVProgressMessage(format, {state.basePos + pos, shown, total})
                                                 : OVProgressMessage(format, {shown, total}));
        }
    }
    if (total != 0) {
        // With stages, each one fills its share: stage 1 of 4 with 500 of 1000 items gives 16384 +
        // 125 * 65536 / 1000 = 24576, shown as 37 %. With part, the current item counts by its
        // finished share: item 3 of 4 at 32768 gives (131072 + 32768) / 4 = 40960, shown as 62 %.
        const int32_t n = progress->m_nStages;
        int64_t f = 0;
        if (n > 0)
            f = int64_t(progress->m_nStage) * Whole / n + (shown / n) * Whole / total;
        else if (!usePart)
            f = shown * Whole / total;
        else
            f = (shown * Whole - Whole + std::clamp<int64_t>(part, 0, Whole)) / total;
        // Clamped before the cast, since a negative value would turn into a huge unsigned one.
        progress->SetFraction(uint32_t(std::clamp<int64_t>(f, 0, UINT32_MAX)));
    }
    m_ui.Redraw();
    return true;
}

}  // namespace ov
