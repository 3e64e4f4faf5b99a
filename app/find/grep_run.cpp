#include "app/find/grep_run.h"

#include "app/documents/document.h"
#include "app/documents/main_queue.h"
#include "app/find/batch_panel.h"
#include "app/find/extract_options.h"
#include "app/find/find_errors.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_string.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

namespace {

constexpr uint64_t Bit(int n)
{
    return uint64_t(1) << n;
}
/// The output-form bits every item loses before the display's are put in.
constexpr uint64_t OutputBits = Bit(11) | Bit(15) | Bit(23) | Bit(24) | Bit(25) | Bit(28) | Bit(51);
constexpr uint64_t IgnoreBinaryBit = Bit(7), RegexBit = Bit(8), OneByOneBit = Bit(19), FrequencyBit = Bit(51),
                   BulkBit = Bit(52);
constexpr int32_t NotBuilt = int32_t(0x80004001u);

std::string Entry(uint32_t number, std::string_view english)
{
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

/// The last component of a path (the path itself when it has none).
std::u16string LastComponent(const std::u16string& path)
{
    std::u16string text = path;
    while (text.size() > 1 && (text.back() == u'/' || text.back() == u'\\'))
        text.pop_back();
    const size_t slash = text.find_last_of(u"/\\");
    return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

}  // namespace

// ---- the progress object ------------------------------------------------------------------

void CGrepProgress::SetText(const char16_t* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text ? text : u"";
}

std::u16string CGrepProgress::Text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

// ---- the core call ------------------------------------------------------------------------

int32_t OVGrepWithDocument(CBasicDoc& doc, const COVGrepCall& call, int64_t& count)
{
    return doc.Grep(call.items.data(), int(call.items.size()), call.path.c_str(), call.codePage,
                    call.ignore.empty() ? nullptr : call.ignore.c_str(), call.maxMatches, &count, call.dateMin, call.dateMax,
                    call.above, call.below, call.separator ? call.separator->c_str() : nullptr,
                    call.batchSeparator ? call.batchSeparator->c_str() : nullptr);
}

// ---- texts --------------------------------------------------------------------------------

std::u16string OVSearchResultTitle(std::u16string_view find, std::u16string_view place, int64_t maxLength)
{
    const int64_t room = std::clamp<int64_t>(maxLength - int64_t(place.size()), 8, 88);
    const size_t limit = size_t(room - 8);
    size_t kept = std::min(find.size(), limit);
    // A cut never splits a surrogate pair.
    if (kept < find.size() && kept > 0 && find[kept - 1] >= 0xD800 && find[kept - 1] <= 0xDBFF)
        --kept;
    std::u16string title(find.substr(0, kept));
    if (find.size() > limit)
        title += u'\u2026';
    title += u" \U0001F50E ";
    title += place;
    return title;
}

std::string OVGrepCountText(int64_t count)
{
    if (count == 1)
        return OVLocalized("1 match was found.");
    return OVLocalizedWith("%lld matches were found.", count);
}

OVGrepDate OVGrepDateOfRequest(const COVRequestDate& date)
{
    tm local {};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_isdst = -1;
    const time_t at = mktime(&local);
    return at == time_t(-1) ? 0 : OVGrepDate(at);
}

// ---- the run ------------------------------------------------------------------------------

COVGrepRun::COVGrepRun(OVGrepPanelModel& model, COVGrepRunHooks hooks, OVGrepCoreCall core)
    : m_model(model), m_hooks(std::move(hooks)), m_core(std::move(core))
{
}

COVGrepRun::~COVGrepRun()
{
    Shutdown();
    // The progress timer goes with the run.
    if (m_timer && m_hooks.stopTimer)
        m_hooks.stopTimer(m_timer);
}

void COVGrepRun::Stop()
{
    if (m_pProgress)
        m_pProgress->m_bCancel.store(true);
}

void COVGrepRun::Shutdown(const std::function<void()>& pump)
{
    m_bQuitting = true;
    Stop();
    if (!m_thread.joinable())
        return;
    if (pump)
        while (!m_threadDone->load())
            pump();
    m_thread.join();
}

void COVGrepRun::FindClicked()
{
    if (Searching())
        Stop();
    else
        FindWithCompletion({}, false);
}

void COVGrepRun::FindWithCompletion(Completion done, bool extract)
{
    const std::weak_ptr<COVGrepRun> weak = weak_from_this();
    m_model.WithFolder([weak, extract, done = std::move(done)](std::optional<std::string> folder) {
        const auto self = weak.lock();
        if (!self || !folder) {
            if (done)
                done(nullptr, false);
            return;
        }
        // The destinations that open the files directly are not offered yet (the model
        // keeps "Document"), so every run writes a results document.
        self->GrepIn(*folder, extract, done);
    });
}

bool COVGrepRun::RefusedWhileSearching(const Completion& done)
{
    // One panel runs one search at a time: a second request is refused for what it is.
    if (!Searching())
        return false;
    m_model.ShowMessage(OVLocalized("A search in files is already running."), true);
    if (done)
        done(nullptr, false);
    return true;
}

void COVGrepRun::GrepIn(const std::string& folder, bool extract, Completion done)
{
    if (RefusedWhileSearching(done))
        return;
    // A find text whose escapes give U+0000 is refused in the words of the document's find,
    // before a results document is made or a search starts (no window for a search that
    // does not run).
    std::vector<CFindReplacePair> items = m_model.Pairs();
    if (std::any_of(items.begin(), items.end(), [](const CFindReplacePair& item) {
            return !(item.m_nFlags & FindFlagLinkedFile) && PreparedFindHoldsNul(item.m_strFind, item.m_nFlags);
        })) {
        m_model.ShowMessage(OVFindErrorText(StatusFindHoldsNul), true);
        if (done)
            done(nullptr, false);
        return;
    }
    std::string error;
    std::shared_ptr<COVDocument> results = m_hooks.newResultsDocument ? m_hooks.newResultsDocument(error) : nullptr;
    if (!results) {
        m_model.ShowMessage(error.empty() ? OVLocalized("A new document cannot be made.") : error, true);
        if (done)
            done(nullptr, false);
        return;
    }
    CBasicDoc& core = *results->CoreDocument();
    m_pProgress = std::make_shared<CGrepProgress>();
    m_t0 = m_hooks.now ? m_hooks.now() : OVTimeNow();
    CDocProgress* const own = core.m_pProgress;
    core.m_pProgress = m_pProgress.get();
    if (m_hooks.setRunning)
        m_hooks.setRunning(true);
    m_model.ShowMessage(OVLocalized("Searching\u2026"), false);
    const std::weak_ptr<COVGrepRun> weak = weak_from_this();
    if (m_hooks.startTimer)
        m_timer = m_hooks.startTimer([weak] {
            if (const auto self = weak.lock())
                self->ShowProgress();
        });

    COVGrepCall call;
    call.path = m_model.FileOfFolder(folder);
    const bool batch = m_model.UseBatch();
    if (!extract) {
        const std::u16string find = batch ? Utf8ToU16(Entry(854, "Multi-search")) : m_model.FindString();
        m_lastTitle = U16ToUtf8(OVSearchResultTitle(find, call.path, 260));
        results->SetGrepTitle(m_lastTitle);
    } else {
        m_lastTitle.reset();
    }
    call.items = std::move(items);
    if (batch && !extract && m_model.BulkFind())
        for (CFindReplacePair& item : call.items)
            item.m_nFlags = (item.m_nFlags & ~OneByOneBit) | BulkBit;
    std::optional<COVGrepRequest> line;
    if (!extract)
        line = m_model.CommandLineFind();
    m_model.SetCommandLineFind(std::nullopt);

    int64_t display = 0;
    if (line) {
        call.above = int32_t(std::clamp<int64_t>(line->above, 0, INT32_MAX));
        call.below = int32_t(std::clamp<int64_t>(line->below, 0, INT32_MAX));
        if (!line->separator.empty())
            call.separator = Utf8ToU16(line->separator);
        display = line->display;
    } else if (extract) {
        display = OVExtractOptions::OutputDisplayForGrep(true);
        call.above = OVExtractOptions::LinesAboveForOutputDisplay(display);
        call.below = OVExtractOptions::LinesBelowForOutputDisplay(display);
        if (call.above > 0 || call.below > 0)
            call.separator = OVExtractOptions::Separator();
    } else {
        display = m_model.OutputDisplay();
    }
    if (batch)
        call.batchSeparator = OVBatchOptions::BatchSeparator();
    const uint64_t output = OVExtractOptions::FlagsOfOutputDisplay(display) | (line && line->frequency ? FrequencyBit : 0);
    for (CFindReplacePair& item : call.items) {
        item.m_nFlags = (item.m_nFlags & ~OutputBits) | output;
        if (line)
            item.m_nFlags = (item.m_nFlags & ~IgnoreBinaryBit) | (line->ignoreBinary ? IgnoreBinaryBit : 0);
    }
    // Whether the output bar was asked for. It comes with the side bars: until then the
    // results always open in a document, and the report says so.
    const bool outputBar = line ? line->bar : extract && OVExtractOptions::OutputBarForGrep(true);
    call.codePage = m_model.CoreCodePage();
    if (line) {
        call.maxMatches = line->max;
        call.dateMin = line->dateMin ? OVGrepPanelModel::DateBound(OVGrepDateOfRequest(*line->dateMin)) : 0;
        call.dateMax = line->dateMax ? OVGrepPanelModel::DateBound(OVGrepDateOfRequest(*line->dateMax)) : 0;
        call.ignore = Utf8ToU16(line->ignore);
    } else {
        call.maxMatches = m_model.MaxMatches();
        call.dateMin = OVGrepPanelModel::DateBound(m_model.DateMin());
        call.dateMax = OVGrepPanelModel::DateBound(m_model.DateMax());
        call.ignore = m_model.FilesToIgnore();
    }
    const uint64_t flags = call.items.empty() ? m_model.FindFlags() : call.items.front().m_nFlags;
    m_lastCall = call;

    // The thread holds the core bundle, the document and the progress object; the run only
    // weakly, so a panel gone meanwhile keeps nothing alive.
    std::shared_ptr<CDocumentRecord> record = results->CoreOwner();
    std::shared_ptr<CGrepProgress> progress = m_pProgress;
    auto work = [weak, record, results, progress, own, call = std::move(call), core = m_core, flags, outputBar,
                 done]() mutable {
        int64_t count = 0;
        const int32_t result = call.items.empty() ? int32_t(ov::E_INVALIDARG) : core(record->Doc(), call, count);
        // Everything held moves on to the main thread, where it is let go.
        OVPostToMain([weak, record = std::move(record), results = std::move(results), progress = std::move(progress), own,
                      result, count, flags, outputBar, done = std::move(done), poster = std::this_thread::get_id()] {
            // useProgressWindow: the core goes back to the document's own progress object.
            record->Doc().m_pProgress = own;
            // A Stop clicked after the core came back whole changes nothing.
            const bool aborted = progress->m_bCancel.load() && result < 0;
            if (const auto self = weak.lock()) {
                self->JoinEndedThread(poster);
                self->GrepEnded(results, result, count, flags, outputBar, aborted, done);
            } else if (done) {
                done(nullptr, false);
            }
        });
    };
    if (m_hooks.startThread) {
        m_hooks.startThread(std::move(work));
        return;
    }
    try {
        // Default thread stacks are what the core's workers run on too (the pool starts
        // them as plain std::threads); deep core calls fit there. The last search's thread
        // was joined as its end reached the main thread (JoinEndedThread); one whose end
        // never did has ended too (nothing runs now), so joining it takes no time.
        if (m_thread.joinable())
            m_thread.join();
        m_threadDone = std::make_shared<std::atomic<bool>>(false);
        m_thread = OVCrashThread([work = std::function<void()>(std::move(work)), finished = m_threadDone]() mutable {
            work();
            work = nullptr;
            finished->store(true);
        });
    } catch (const std::exception&) {
        core.m_pProgress = own;
        GrepEnded(results, int32_t(ov::E_FAIL), 0, flags, outputBar, false, done);
    }
}

void COVGrepRun::JoinEndedThread(std::thread::id poster)
{
    // The thread has nothing left to do but let go of its work and return: the wait is short.
    // Joined here, no search's thread outlives its end (else the last one stayed unjoined
    // until the next search or the application's quit; a program ending without that quit,
    // such as a test program, left it behind).
    if (m_thread.joinable() && m_thread.get_id() == poster)
        m_thread.join();
}

void COVGrepRun::GrepEnded(const std::shared_ptr<COVDocument>& results, int32_t result, int64_t count, uint64_t flags,
                           bool outputBar, bool aborted, const Completion& done)
{
    if (m_timer && m_hooks.stopTimer)
        m_hooks.stopTimer(m_timer);
    m_timer = 0;
    m_pProgress.reset();
    // Nothing more is shown while the application quits.
    if (m_bQuitting) {
        if (done)
            done(nullptr, false);
        return;
    }
    if (m_hooks.setRunning)
        m_hooks.setRunning(false);
    if (result == NotBuilt) {
        // The document's find in files stands in: it wrote nothing and told the user why.
        m_model.ShowMessage(U16ToUtf8(c_szDocumentGrepNotBuilt), true);
        if (done)
            done(nullptr, false);
        return;
    }
    if (result == StatusFindHoldsNul) {
        // Refused by the core before any file was searched (the panel refuses it first), in
        // the words of the document's find: no results window opens for a search that did
        // not run.
        m_model.ShowMessage(OVFindErrorText(result), true);
        if (done)
            done(nullptr, false);
        return;
    }
    const uint64_t shown = m_hooks.showResults ? m_hooks.showResults(results) : 0;
    if (aborted) {
        // The core gives no count for a stopped search: the lines so far, and no count.
        m_model.ShowResult(OVLocalized("Stopped."), shown);
    } else if (result < 0) {
        m_model.ShowMessage(OVLocalized(flags & RegexBit ? "The regular expression is not valid." : "The files cannot be searched."),
                            true);
    } else {
        std::string report = OVTimed(OVGrepCountText(count), m_t0);
        if (outputBar)
            report += " " + OVLocalized("The results are in a document: the output bar is not available yet.");
        m_model.ShowResult(report, shown);
        m_model.CloseIfFinished();
    }
    if (done)
        done(results, !aborted && result >= 0);
}

void COVGrepRun::ShowProgress()
{
    if (!m_pProgress)
        return;
    const std::u16string text = m_pProgress->Text();
    if (text.empty())
        m_model.ShowMessage(OVLocalized("Searching\u2026"), false);
    else
        m_model.ShowMessage(OVLocalizedWith("Searching %s", U16ToUtf8(LastComponent(text))), false);
}
