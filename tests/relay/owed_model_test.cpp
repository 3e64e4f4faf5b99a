// A seeded model check of the replies the relay owes: run_relay in this process between pipes,
// a scripted stand-in editor (mcp_test_peer --scripted) and a plain reference of the requests
// owed a reply (every request counted, one id reused too; notifications and responses owe
// nothing; a line refused under its id is owed a reply as a request is; standard input not
// read while the editor's cap of requests in flight is owed). Random sequences of the
// client's requests, notifications, responses, malformed, refused and over-long lines, the
// editor's answers, notifications and closing line, its closes without a word, its stopping
// and shutting its reading (a write that takes no byte for the bound on the test's clock, a
// write that fails), the end of the input and what the editor does while the relay waits for
// its answers after that end; after every step the lines the relay wrote to its standard
// output (each reply's id and words) and the lines the editor read are compared with the
// reference's, up to a mark both sides pass last (so a line more than the reference's is
// caught at the step that made it).

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "relay/relay.h"
#include "relay_support.h"
#include "services/mcp_socket/lines.h"
#include "services/peer_trust/process_check.h"

namespace relay::test {
namespace {

// The editor's own cap of requests in flight, as its server states it.
constexpr size_t EditorCap = 8;
static_assert(EditorCap == MaxOwedLines, "the relay counts against the editor's cap of requests in flight");

const std::string Lost = "error: the connection to Orvane was lost before this request was answered.";
const std::string WriteFailed = "error: writing to Orvane failed before this request was answered.";
const std::string Stalled = "error: Orvane stopped reading: it took no byte for 30 seconds, and the relay dropped the "
                            "connection before this request was answered.";
const std::string NotWhole = " The request did not reach Orvane whole: it was not run and may be sent again.";
const std::string NotRead =
    " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
const std::string HadRead = " Orvane had read this request when it closed the connection: it may have run (a tool may "
                            "have changed a document); read the document's state before sending it again.";
const std::string StoppedBefore =
    " Orvane had stopped reading before this request: it was not run and may be sent again.";
const std::string MayHaveRun = " Orvane may have read and run it (a tool may have changed a document); read the "
                               "document's state before sending it again.";
const std::string NotBeside =
    " This orvane-mcp does not lie beside Orvane; Orvane accepts only the orvane-mcp installed beside it.";
const std::string Late = "error: Orvane did not answer this request within 30 seconds after the input ended.";
const std::string TooLong = "error: the request was over the line-size limit and was not sent to Orvane.";

// An id as a line spells it and the key the relay matches it by (ids of one key spelled two
// ways are owed a reply each, in its own spelling).
struct CId {
    const char* sent;
    const char* key;
};
const CId Ids[] = {{"1", "1"}, {"2", "2"}, {"3", "3"},         {"\"a\"", "a"},       {"\"\\u0061\"", "a"},
                   {"1.0", "1.0"}, {"10e-1", "1.0"}, {"null", "null"}, {"\"b\"", "b"}};
// Ids an over-long line is sent under: their every spelling is the key's own.
const CId PlainIds[] = {{"1", "1"}, {"2", "2"}, {"\"a\"", "a"}, {"null", "null"}, {"\"b\"", "b"}};

std::string Request(const std::string& id, size_t padBytes = 0)
{
    std::string params = padBytes ? R"({"pad":")" + std::string(padBytes, 'p') + "\"}" : "{}";
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}\n";
}
// Nested deeper than the editor's server reads after its id: refused under that id.
std::string TooDeep(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + std::string(130, '[') +
           std::string(130, ']') + "}\n";
}
const std::string ClientNote = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})" "\n";
std::string ClientResponse(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})" "\n";
}
const std::string Malformed[] = {R"({"jsonrpc":"2.0","id":4,"method":)" "\n", "not a message\n",
                                 R"({"jsonrpc":"2.0","id":{"x":1},"method":"tools/call"})" "\n"};
const std::string EditorNote = R"({"jsonrpc":"2.0","method":"test/note"})";
std::string SyncNote(int step)
{
    return R"({"jsonrpc":"2.0","method":"test/sync","params":{"step":)" + std::to_string(step) + "}}";
}
std::string Answer(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})";
}
// The relay's own reply under `id` as the client spelled it.
std::string Reply(const std::string& id, const std::string& message)
{
    return R"({"error":{"code":-32000,"message":")" + message + R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}
// Larger than the socket takes while the editor does not read.
constexpr size_t BigPad = 1 << 20;

// The reference: what the relay owes, what it has not yet read, and what each step makes it
// write to its standard output and the editor read.
class COwedModel {
public:
    struct COwed {
        std::string sent, key;
        uint64_t line = 0;      // its number among the client's lines written on the connection
        bool forwarded = false; // written whole to the editor
        bool got = false;       // read by the editor
    };
    enum class Mode { Reading, Stopped, Shut };
    struct CInput {
        // Request and Refused are owed a reply; Note, Response and Malformed are not (Malformed
        // reaches the editor all the same, connecting when no connection is up); TooLong is
        // answered by the relay itself when its start names a request's id.
        enum class Kind { Request, Refused, Note, Response, Malformed, TooLong, End } kind;
        std::string line, sent, key;
        bool big = false;
    };

    // What one step made visible.
    std::multiset<std::string> output;
    std::vector<std::string> editorSays;
    bool clockRuns = false; // a wait on the relay's clock runs out within the step

    bool connected = false;
    bool heard = false;
    Mode mode = Mode::Reading;
    std::vector<COwed> owed;
    uint64_t linesWritten = 0;          // the client's lines written on the connection
    uint64_t linesGot = 0;              // of those, read by the editor
    std::optional<uint64_t> linesRead;  // from the editor's closing line
    std::deque<CInput> input;
    size_t unreadBytes = 0; // written to a stopped editor since it stopped
    bool endTaken = false;  // the relay read the end of its input and waits for what it owes
    bool finished = false;
    bool endSent = false;
    bool besideEditor = false;
    // How often each road of the reference was taken, over every run (so the test can say
    // that the sequences reached them all).
    std::map<std::string, int>* roads = nullptr;

    void Road(const std::string& name)
    {
        if (roads)
            ++(*roads)[name];
    }

    void BeginStep()
    {
        output.clear();
        editorSays.clear();
        clockRuns = false;
    }

    // The relay takes its input while fewer than the editor's cap are owed.
    void Pump()
    {
        while (!finished && !endTaken && !input.empty() && owed.size() < EditorCap) {
            CInput next = std::move(input.front());
            input.pop_front();
            Take(next);
        }
    }

    // An answer settles the first reply owed under its key in its own spelling, else the first
    // owed under its key.
    void EditorAnswers(const std::string& spelled, const std::string& key)
    {
        heard = true;
        output.insert(Answer(spelled));
        auto settled = std::find_if(owed.begin(), owed.end(),
                                    [&](const COwed& one) { return one.key == key && one.sent == spelled; });
        if (settled == owed.end())
            settled = std::find_if(owed.begin(), owed.end(), [&](const COwed& one) { return one.key == key; });
        if (settled != owed.end()) {
            Road(settled->sent == spelled ? "an answer settles its own spelling" : "an answer settles another spelling");
            owed.erase(settled);
        }
        if (endTaken && owed.empty()) {
            Road("the last answer ends the wait after the end of input");
            Finish();
        }
        Pump();
    }

    void EditorNotifies()
    {
        heard = true;
        output.insert(EditorNote);
    }

    // The editor stops reading and says how many of the client's lines it read.
    void EditorSaysClosing()
    {
        heard = true;
        linesRead = linesGot;
        if (mode == Mode::Reading)
            mode = Mode::Stopped;
        editorSays.push_back("closing " + std::to_string(linesGot));
    }

    // The editor closes without a word: each owed request is answered as lost, by what its
    // closing line said if it said one.
    void EditorCloses()
    {
        editorSays.push_back("closed");
        for (const COwed& one : owed) {
            const std::string known = !one.forwarded             ? NotRead
                                      : !linesRead               ? MayHaveRun + (!heard && !besideEditor ? NotBeside : "")
                                      : one.line > *linesRead    ? NotRead
                                                                 : HadRead;
            Road(!one.forwarded ? "lost, not whole" : !linesRead ? (!heard ? "lost unheard" : "lost, may have run")
                 : one.line > *linesRead ? "lost after the closing line's count" : "lost, read before the closing line");
            output.insert(Reply(one.sent, Lost + known));
        }
        Disconnect();
        if (endTaken)
            Finish();
        Pump();
    }

    // The wait after the end of input runs out: each request still owed is answered late.
    void WaitRunsOut()
    {
        clockRuns = true;
        for (const COwed& one : owed) {
            Road("late after the end of input");
            output.insert(Reply(one.sent, Late));
        }
        Finish();
    }

private:
    void Disconnect()
    {
        owed.clear();
        connected = false;
        unreadBytes = 0;
        linesWritten = linesGot = 0;
        linesRead.reset();
    }

    // The relay ends: it drops the connection.
    void Finish()
    {
        Disconnect();
        finished = true;
    }

    // A write that failed or took no byte: everything owed is answered at once.
    void WriteEnds(const std::string& lead)
    {
        for (const COwed& one : owed) {
            Road(std::string(lead == Stalled ? "stalled" : "write failed") + (!one.forwarded ? ", not whole" : linesRead && one.line > *linesRead ? ", stopped before" : ", may have run"));
            output.insert(Reply(one.sent, lead + (!one.forwarded                      ? NotWhole
                                                  : linesRead && one.line > *linesRead ? StoppedBefore
                                                                                       : MayHaveRun)));
        }
        Disconnect();
    }

    void Take(const CInput& in)
    {
        using Kind = CInput::Kind;
        if (in.kind == Kind::End) {
            endTaken = true;
            Road(owed.empty() ? "the end of input with nothing owed" : "the end of input with requests owed");
            if (!connected || owed.empty())
                Finish();
            return;
        }
        if (in.kind == Kind::TooLong) {
            Road(in.sent.empty() ? "an over-long line without an id" : "an over-long request");
            if (!in.sent.empty())
                output.insert(Reply(in.sent, TooLong));
            return;
        }
        const bool owes = in.kind == Kind::Request || in.kind == Kind::Refused;
        Road(std::string(in.kind == Kind::Refused ? "a refused line" : in.kind == Kind::Malformed ? "a malformed line"
                         : in.kind == Kind::Response ? "a client's response" : in.kind == Kind::Note ? "a client's notification"
                                                                               : "a request") +
             (connected ? "" : " with no connection"));
        if (!connected) {
            if (in.kind == Kind::Note || in.kind == Kind::Response)
                return; // nothing to say to an editor not reached
            connected = true;
            heard = false;
            mode = Mode::Reading;
            editorSays.push_back("connected");
        }
        const uint64_t number = ++linesWritten;
        if (owes) {
            if (owed.size() + 1 == EditorCap)
                Road("the cap of requests in flight owed");
            owed.push_back({in.sent, in.key, number});
        }
        switch (mode) {
        case Mode::Reading:
            if (owes)
                owed.back().forwarded = owed.back().got = true;
            ++linesGot;
            editorSays.push_back("got " + in.line.substr(0, in.line.size() - 1));
            break;
        case Mode::Stopped:
            if (in.big) {
                clockRuns = true;
                WriteEnds(Stalled);
                break;
            }
            if (owes)
                owed.back().forwarded = true;
            unreadBytes += in.line.size();
            break;
        case Mode::Shut:
            WriteEnds(WriteFailed);
            break;
        }
    }
};

// One seeded sequence: the relay, the editor and the reference side by side.
class COwedRun {
public:
    COwedRun(uint32_t seed, std::map<std::string, int>& roads) : m_random(seed)
    {
        m_model.roads = &roads;
        const std::string run = m_folder.At("run");
        std::filesystem::create_directories(run);
        ::chmod(run.c_str(), 0755);
        m_runtime.emplace("XDG_RUNTIME_DIR", run);
        m_tmp.emplace("ORVANE_MCP_TMPDIR", run);
        const std::string peerPath = m_folder.CopyProgram(OV_MCP_TEST_PEER, "bin/Orvane");
        m_editor = CProcess::Start(peerPath, {"--scripted", "1"}, {"XDG_RUNTIME_DIR=" + run, "ORVANE_MCP_TMPDIR=" + run});
        EXPECT_EQ(m_editor.ReadLine(), "ready");
        m_relay = std::make_unique<CRelayInProcess>();
        const std::string beside = peer_trust::program_beside_self("Orvane");
        m_model.besideEditor = !beside.empty() && std::filesystem::exists(beside);
    }

    // Runs steps until the input ended and the relay finished, or `steps` were taken.
    void Run(int steps)
    {
        for (int step = 0; step < steps && !m_model.finished && !::testing::Test::HasFailure(); ++step)
            Step(step >= steps - 1);
        while (!m_model.finished && !::testing::Test::HasFailure())
            Step(true);
        if (::testing::Test::HasFailure())
            return;
        EXPECT_EQ(m_relay->Finish(), std::nullopt) << Log();
        EXPECT_EQ(m_relay->ReadLine(), std::nullopt) << "nothing after the last step\n" << Log();
    }

private:
    const CId& AnyId() { return Ids[Pick(std::size(Ids))]; }
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    // Owed requests the editor has read (and may answer).
    std::vector<size_t> Answerable() const
    {
        std::vector<size_t> read;
        for (size_t i = 0; i < m_model.owed.size(); ++i)
            if (m_model.owed[i].got)
                read.push_back(i);
        return read;
    }

    void Step(bool ending)
    {
        using Kind = COwedModel::CInput::Kind;
        m_model.BeginStep();
        const bool live = m_model.connected;
        const COwedModel::Mode mode = m_model.mode;
        // The relay reads what comes at once: over-long and big lines are sent only then.
        const bool reading = m_model.input.empty() && m_model.owed.size() < EditorCap;
        std::vector<std::string> commands;
        const size_t roll = ending ? 99 : Pick(100);
        if (m_model.endSent) {
            // After the end of input only the editor acts, and the relay's wait for what it
            // owes may run out.
            const std::vector<size_t> read = Answerable();
            const size_t what = Pick(100);
            if (live && !read.empty() && what < 45) {
                AnswerOne(read, commands);
            } else if (live && what < 55) {
                Note("editor notifies");
                commands.push_back("notify");
                m_model.EditorNotifies();
            } else if (live && what < 60) {
                Note("editor answers 99");
                commands.push_back("answer 99");
                m_model.EditorAnswers("99", "99");
            } else if (live && !m_model.linesRead && what < 70) {
                Note("editor says it closes");
                commands.push_back("closing");
                m_model.EditorSaysClosing();
            } else if (live && what < 85) {
                Note("editor closes");
                commands.push_back("close");
                m_model.EditorCloses();
            } else if (m_model.endTaken && live) {
                Note("the wait after the end of input runs out");
                m_model.WaitRunsOut();
            } else if (live) {
                Note("editor closes");
                commands.push_back("close");
                m_model.EditorCloses();
            } else {
                ADD_FAILURE() << "the relay waits and nothing can free it\n" << Log();
                return;
            }
        } else if (roll >= 97) {
            Note("end of input");
            m_model.endSent = true;
            m_model.input.push_back({Kind::End, "", "", ""});
            m_model.Pump();
            m_closeInput = true;
        } else if (roll < 22) {
            const CId& id = AnyId();
            Send({Kind::Request, Request(id.sent), id.sent, id.key});
        } else if (roll < 30) {
            // Requests sent together, as a client that does not wait for its answers writes them.
            for (size_t n = 2 + Pick(3); n > 0; --n) {
                const CId& id = AnyId();
                Send({Kind::Request, Request(id.sent), id.sent, id.key});
            }
        } else if (roll < 36) {
            Send({Kind::Note, ClientNote, "", ""});
        } else if (roll < 38) {
            Send({Kind::Response, ClientResponse(AnyId().sent), "", ""});
        } else if (roll < 40) {
            Send({Kind::Malformed, Malformed[Pick(std::size(Malformed))], "", ""});
        } else if (roll < 43) {
            const CId& id = AnyId();
            Send({Kind::Refused, TooDeep(id.sent), id.sent, id.key});
        } else if (roll < 44 && reading) {
            // Over the line limit: answered by the relay when its start names an id.
            const bool named = Pick(3) != 0;
            const CId& id = PlainIds[Pick(std::size(PlainIds))];
            std::string line = named ? R"({"jsonrpc":"2.0","id":)" + std::string(id.sent) +
                                           R"(,"method":"tools/call","params":{"pad":")"
                                     : std::string(R"({"jsonrpc":"2.0","method":"tools/call","params":{"pad":")");
            line.append(mcp_socket::MAX_LINE_BYTES, 'p');
            line += "\"}}\n";
            Send({Kind::TooLong, std::move(line), named ? id.sent : "", named ? id.key : ""});
        } else if (roll < 64 && live && !Answerable().empty()) {
            AnswerOne(Answerable(), commands);
        } else if (roll < 67 && live) {
            // An answer under an id nothing is owed under is passed on and settles nothing.
            Note("editor answers 99");
            commands.push_back("answer 99");
            m_model.EditorAnswers("99", "99");
        } else if (roll < 72 && live) {
            Note("editor notifies");
            commands.push_back("notify");
            m_model.EditorNotifies();
        } else if (roll < 77 && live) {
            Note("editor closes");
            commands.push_back("close");
            m_model.EditorCloses();
        } else if (roll < 80 && live && !m_model.linesRead) {
            Note("editor says it closes");
            commands.push_back("closing");
            m_model.EditorSaysClosing();
        } else if (roll < 85 && live && mode == COwedModel::Mode::Reading) {
            Note("editor stops reading");
            commands.push_back("stop");
            m_model.editorSays.push_back("stopped");
            m_model.mode = COwedModel::Mode::Stopped;
        } else if (roll < 89 && live && mode != COwedModel::Mode::Shut) {
            Note("editor shuts its reading");
            commands.push_back("shut");
            m_model.editorSays.push_back("shut");
            m_model.mode = COwedModel::Mode::Shut;
        } else if (roll < 97 && live && mode == COwedModel::Mode::Stopped && reading) {
            // Taken at once by a stopped editor, so its stall is the step's only wait on the clock.
            const CId& id = AnyId();
            Send({Kind::Request, Request(id.sent, BigPad), id.sent, id.key, true});
        } else {
            const CId& id = AnyId();
            Send({Kind::Request, Request(id.sent), id.sent, id.key});
        }
        // A stopped editor is synchronised by the bytes waiting for it, so a later close or shut
        // meets every line the relay wrote.
        const size_t unreadBefore = m_unreadAsked;
        if (m_model.connected && m_model.mode == COwedModel::Mode::Stopped && m_model.unreadBytes > unreadBefore) {
            m_unreadAsked = m_model.unreadBytes;
            m_model.editorSays.push_back("unread");
        }
        if (!m_model.connected || m_model.mode != COwedModel::Mode::Stopped)
            m_unreadAsked = 0;
        Check(commands, m_unreadAsked > unreadBefore ? m_unreadAsked : 0);
        if (!::testing::Test::HasFailure())
            Sync();
    }

    // Both sides pass a mark: the editor says it after all it said before, and, while the
    // connection is up, writes it to the relay after all it wrote before. A line the reference
    // does not know of comes before the mark. The mark is an editor's line, so the relay has
    // heard the editor after it: it is left out now and then while the editor said nothing.
    void Sync()
    {
        const int step = ++m_step;
        const bool through = m_model.connected && (m_model.heard || Pick(2) == 0);
        ASSERT_TRUE(m_editor.Send((through ? "sync " : "mark ") + std::to_string(step) + "\n"));
        const std::string want = (through ? "synced " : "marked ") + std::to_string(step);
        const std::optional<std::string> said = m_editor.ReadLine();
        m_log.push_back("    the editor says: " + said.value_or("<none>").substr(0, 100));
        ASSERT_EQ(said.value_or("<none>"), want) << "a line more from the editor\n" << Log();
        if (!through)
            return;
        m_model.heard = true;
        const std::optional<std::string> line = m_relay->ReadLine();
        m_log.push_back("    the relay writes: " + line.value_or("<none>").substr(0, 160));
        ASSERT_EQ(line.value_or("<none>"), SyncNote(step)) << "a line more from the relay\n" << Log();
    }

    void AnswerOne(const std::vector<size_t>& read, std::vector<std::string>& commands)
    {
        const COwedModel::COwed one = m_model.owed[read[Pick(read.size())]];
        // Now and then under another spelling of the same key.
        std::string spelled = one.sent;
        if (Pick(4) == 0)
            for (const CId& id : Ids)
                if (id.key == one.key && id.sent != one.sent)
                    spelled = id.sent;
        Note("editor answers " + spelled);
        commands.push_back("answer " + spelled);
        m_model.EditorAnswers(spelled, one.key);
    }

    void Send(COwedModel::CInput input)
    {
        const std::string& line = input.line;
        Note("client sends " + (line.size() > 300 ? line.substr(0, 60) + "... (" + std::to_string(line.size()) + " bytes)"
                                                  : line.substr(0, line.size() - 1)));
        m_pendingSend += line;
        m_model.input.push_back(std::move(input));
        m_model.Pump();
    }

    // Does what the step does to the relay and the editor, then reads what the reference says
    // comes: the editor's words first (so a close or a shut has happened), then the relay's.
    void Check(const std::vector<std::string>& commands, size_t unread)
    {
        for (const std::string& command : commands) {
            ASSERT_TRUE(m_editor.Send(command + "\n"));
        }
        if (!m_pendingSend.empty()) {
            ASSERT_TRUE(m_relay->Send(m_pendingSend));
            m_pendingSend.clear();
        }
        if (std::exchange(m_closeInput, false))
            m_relay->CloseInput();
        if (unread > 0) {
            ASSERT_TRUE(m_editor.Send("unread " + std::to_string(unread) + "\n"));
        }
        std::multiset<std::string> output;
        // The relay's output pipe holds far more than a step writes, so it never waits for the
        // test while the editor's words are read.
        for (const std::string& want : m_model.editorSays) {
            const std::optional<std::string> said = m_editor.ReadLine();
            m_log.push_back("    the editor says: " + said.value_or("<none>").substr(0, 100));
            ASSERT_EQ(said.value_or("<none>"), want) << Log();
        }
        // After a line that did not come the others are not waited for.
        for (size_t i = 0; i < m_model.output.size() && !output.contains("<none>"); ++i)
            output.insert((m_model.clockRuns ? m_relay->ReadLineRunningOutTheWait() : m_relay->ReadLine())
                              .value_or("<none>"));
        for (const std::string& line : output)
            m_log.push_back("    the relay writes: " + line.substr(0, 160));
        ASSERT_EQ(output, m_model.output) << Log();
    }

    void Note(const std::string& what) { m_log.push_back(what); }
    std::string Log() const
    {
        std::ostringstream out;
        out << "steps:\n";
        for (const std::string& line : m_log)
            out << "  " << line << "\n";
        out << "owed now:";
        for (const COwedModel::COwed& one : m_model.owed)
            out << " " << one.sent << (one.forwarded ? "" : " (not whole)");
        return out.str();
    }

    std::mt19937 m_random;
    CTempFolder m_folder;
    std::optional<CScopedEnv> m_runtime, m_tmp;
    // The relay goes after the editor: a run cut short by a failure ends without a wait.
    std::unique_ptr<CRelayInProcess> m_relay;
    CProcess m_editor;
    COwedModel m_model;
    std::string m_pendingSend;
    bool m_closeInput = false;
    size_t m_unreadAsked = 0;
    int m_step = 0;
    std::vector<std::string> m_log;
};

// 100 seeded sequences of up to 60 steps each (the input ends at the last step at the latest;
// the editor and the relay's clock act after it until the relay ends). A relay that reads its
// input one line ahead of the requests it has counted sends the editor a ninth request while
// eight are owed (seed 14: the editor reads it before the step's mark).
TEST(RelayOwedModel, WhatTheRelayWritesMatchesTheRequestsItOwes)
{
    std::map<std::string, int> roads;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        COwedRun run(seed, roads);
        run.Run(60);
        if (::testing::Test::HasFailure())
            return;
    }
    // The sequences reach every road of the reference (a close meets no request written in
    // part: a write the editor does not take whole ends the connection before).
    std::ostringstream taken;
    for (const auto& [road, count] : roads)
        taken << "  " << road << ": " << count << "\n";
    for (const char* road :
         {"a client's notification", "a client's notification with no connection", "a client's response",
          "a client's response with no connection", "a malformed line", "a malformed line with no connection",
          "a refused line", "a refused line with no connection", "a request", "a request with no connection",
          "an answer settles another spelling", "an answer settles its own spelling", "an over-long line without an id",
          "an over-long request", "stalled, may have run", "stalled, not whole", "stalled, stopped before",
          "write failed, may have run", "write failed, not whole", "write failed, stopped before",
          "late after the end of input", "lost after the closing line's count", "lost unheard", "lost, may have run",
          "lost, read before the closing line", "the cap of requests in flight owed",
          "the end of input with nothing owed", "the end of input with requests owed",
          "the last answer ends the wait after the end of input"})
        EXPECT_TRUE(roads.contains(road)) << "no sequence took the road: " << road << "\nroads taken:\n" << taken.str();
}

} // namespace
} // namespace relay::test
