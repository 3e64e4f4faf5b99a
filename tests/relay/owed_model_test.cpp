// A seeded model check of the replies the relay owes: run_relay in this process between pipes,
// a scripted stand-in editor (mcp_test_peer --scripted) and a plain reference of the requests
// owed a reply (every request counted, one id reused too; notifications owe nothing; standard
// input not read while the editor's cap of requests in flight is owed). Random sequences of the
// client's requests and notifications, the editor's answers and notifications, its closes
// without a word, its stopping and shutting its reading (a write that takes no byte for the
// bound on the test's clock, a write that fails) and the end of the input; after every step
// the lines the relay wrote to its standard output (each reply's id and words) and the lines
// the editor read are compared with the reference's.

#include <deque>
#include <filesystem>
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

const std::string Lost = "error: the connection to Orvane was lost before this request was answered.";
const std::string WriteFailed = "error: writing to Orvane failed before this request was answered.";
const std::string Stalled = "error: Orvane stopped reading: it took no byte for 30 seconds, and the relay dropped the "
                            "connection before this request was answered.";
const std::string NotWhole = " The request did not reach Orvane whole: it was not run and may be sent again.";
const std::string NotRead =
    " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
const std::string MayHaveRun = " Orvane may have read and run it (a tool may have changed a document); read the "
                               "document's state before sending it again.";
const std::string NotBeside =
    " This orvane-mcp does not lie beside Orvane; Orvane accepts only the orvane-mcp installed beside it.";
const std::string Late = "error: Orvane did not answer this request within 30 seconds after the input ended.";

// An id as a line spells it and the key the relay matches it by (ids of one key spelled two
// ways are owed a reply each, in its own spelling).
struct CId {
    const char* sent;
    const char* key;
};
const CId Ids[] = {{"1", "1"}, {"2", "2"}, {"3", "3"},         {"\"a\"", "a"},       {"\"\\u0061\"", "a"},
                   {"1.0", "1.0"}, {"10e-1", "1.0"}, {"null", "null"}, {"\"b\"", "b"}};

std::string Request(const std::string& id, size_t padBytes = 0)
{
    std::string params = padBytes ? R"({"pad":")" + std::string(padBytes, 'p') + "\"}" : "{}";
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}\n";
}
const std::string ClientNote = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})" "\n";
const std::string EditorNote = R"({"jsonrpc":"2.0","method":"test/note"})";
std::string Answer(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})";
}
std::string Reply(const std::string& id, const std::string& message)
{
    std::string line = mcp_socket::error_reply(id, message);
    line.pop_back();
    return line;
}
// Larger than the socket takes while the editor does not read.
constexpr size_t BigPad = 1 << 20;

// The reference: what the relay owes, what it has not yet read, and what each step makes it
// write to its standard output and the editor read.
class COwedModel {
public:
    struct COwed {
        std::string sent, key;
        bool forwarded = false; // written whole to the editor
        bool got = false;       // read by the editor
    };
    enum class Mode { Reading, Stopped, Shut };
    struct CInput {
        enum class Kind { Request, Note, End } kind;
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
    std::deque<CInput> input;
    size_t unreadBytes = 0; // written to a stopped editor since it stopped
    bool finished = false;
    bool endSent = false;
    bool besideEditor = false;

    void BeginStep()
    {
        output.clear();
        editorSays.clear();
        clockRuns = false;
    }

    // The relay takes its input while fewer than the editor's cap are owed.
    void Pump()
    {
        while (!finished && !input.empty() && owed.size() < MaxOwedLines) {
            CInput next = std::move(input.front());
            input.pop_front();
            Take(next);
        }
    }

    void EditorAnswers(const std::string& spelled, const std::string& key)
    {
        heard = true;
        output.insert(Answer(spelled));
        std::vector<size_t> same;
        for (size_t i = 0; i < owed.size(); ++i)
            if (owed[i].key == key)
                same.push_back(i);
        if (!same.empty()) {
            size_t settled = same.front();
            bool differ = false;
            for (size_t i : same)
                differ = differ || owed[i].sent != owed[same.front()].sent;
            if (differ)
                for (size_t i : same)
                    if (owed[i].sent == spelled) {
                        settled = i;
                        break;
                    }
            owed.erase(owed.begin() + long(settled));
        }
        Pump();
    }

    void EditorNotifies()
    {
        heard = true;
        output.insert(EditorNote);
    }

    // The editor closes without a word: each owed request is answered as lost.
    void EditorCloses()
    {
        editorSays.push_back("closed");
        for (const COwed& one : owed)
            output.insert(Reply(one.sent, Lost + (!one.forwarded ? NotRead
                                                  : MayHaveRun + (!heard && !besideEditor ? NotBeside : ""))));
        Disconnect();
        Pump();
    }

private:
    void Disconnect()
    {
        owed.clear();
        connected = false;
        unreadBytes = 0;
    }

    // A write that failed or took no byte: everything owed is answered at once.
    void WriteEnds(const std::string& lead)
    {
        for (const COwed& one : owed)
            output.insert(Reply(one.sent, lead + (one.forwarded ? MayHaveRun : NotWhole)));
        Disconnect();
    }

    void Take(const CInput& in)
    {
        if (in.kind == CInput::Kind::End) {
            finished = true;
            if (connected && !owed.empty()) {
                clockRuns = true;
                for (const COwed& one : owed)
                    output.insert(Reply(one.sent, Late));
            }
            return;
        }
        if (!connected) {
            if (in.kind == CInput::Kind::Note)
                return; // nothing to say to an editor not reached
            connected = true;
            heard = false;
            mode = Mode::Reading;
            editorSays.push_back("connected");
        }
        if (in.kind == CInput::Kind::Request)
            owed.push_back({in.sent, in.key});
        switch (mode) {
        case Mode::Reading:
            if (in.kind == CInput::Kind::Request)
                owed.back().forwarded = owed.back().got = true;
            editorSays.push_back("got " + in.line.substr(0, in.line.size() - 1));
            break;
        case Mode::Stopped:
            if (in.big) {
                clockRuns = true;
                WriteEnds(Stalled);
                break;
            }
            if (in.kind == CInput::Kind::Request)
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
    explicit COwedRun(uint32_t seed) : m_random(seed)
    {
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
        m_model.BeginStep();
        const bool live = m_model.connected;
        const COwedModel::Mode mode = m_model.mode;
        std::vector<std::string> commands;
        const size_t roll = ending ? 99 : Pick(100);
        if (m_model.endSent || roll >= 97) {
            // The end of input; afterwards only the editor acts (until the relay has ended).
            if (!m_model.endSent) {
                Note("end of input");
                m_model.endSent = true;
                m_model.input.push_back({COwedModel::CInput::Kind::End, "", "", ""});
                m_model.Pump();
                m_relay->CloseInput();
            } else if (const std::vector<size_t> read = Answerable(); live && !read.empty()) {
                AnswerOne(read, commands);
            } else if (live) {
                Note("editor closes");
                commands.push_back("close");
                m_model.EditorCloses();
            } else {
                ADD_FAILURE() << "the relay waits and nothing can free it\n" << Log();
                return;
            }
        } else if (roll < 34) {
            const CId& id = AnyId();
            Send(Request(id.sent), {COwedModel::CInput::Kind::Request, Request(id.sent), id.sent, id.key});
        } else if (roll < 42) {
            Send(ClientNote, {COwedModel::CInput::Kind::Note, ClientNote, "", ""});
        } else if (roll < 66 && live && !Answerable().empty()) {
            AnswerOne(Answerable(), commands);
        } else if (roll < 69 && live) {
            // An answer under an id nothing is owed under is passed on and settles nothing.
            Note("editor answers 99");
            commands.push_back("answer 99");
            m_model.EditorAnswers("99", "99");
        } else if (roll < 74 && live) {
            Note("editor notifies");
            commands.push_back("notify");
            m_model.EditorNotifies();
        } else if (roll < 80 && live) {
            Note("editor closes");
            commands.push_back("close");
            m_model.EditorCloses();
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
        } else if (roll < 97 && live && mode == COwedModel::Mode::Stopped && m_model.input.empty() &&
                   m_model.owed.size() < MaxOwedLines) {
            // Taken at once by a stopped editor, so its stall is the step's only wait on the clock.
            const CId& id = AnyId();
            const std::string line = Request(id.sent, BigPad);
            Send(line, {COwedModel::CInput::Kind::Request, line, id.sent, id.key, true});
        } else {
            const CId& id = AnyId();
            Send(Request(id.sent), {COwedModel::CInput::Kind::Request, Request(id.sent), id.sent, id.key});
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

    void Send(const std::string& line, COwedModel::CInput input)
    {
        Note("client sends " + (line.size() > 120 ? line.substr(0, 60) + "... (" + std::to_string(line.size()) + " bytes)"
                                                  : line.substr(0, line.size() - 1)));
        m_model.input.push_back(std::move(input));
        m_model.Pump();
        m_pendingSend = line;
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
    size_t m_unreadAsked = 0;
    std::vector<std::string> m_log;
};

// 100 seeded sequences of up to 60 steps each (the input ends at the last step at the latest).
// On main the relay read its input one line ahead of the requests it had counted, and sent
// the editor a ninth request in flight (seed 66).
TEST(RelayOwedModel, WhatTheRelayWritesMatchesTheRequestsItOwes)
{
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        COwedRun run(seed);
        run.Run(60);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace relay::test
