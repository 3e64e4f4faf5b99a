// A small MCP server on standard input and output for the client's tests. Its first
// argument picks a behaviour:
//   normal      answers initialize (version from the second argument, default 2025-11-25),
//               tools/list and tools/call; tool "echo" returns its arguments, "fds" the open
//               descriptors seen at start, "env" one variable, "cwd" the working folder,
//               "args" the arguments, "slow" creates the file named by its argument "mark" and waits 30 s, "ping" asks the client for a ping
//               and a made-up method first and returns both answers, "huge" answers with a
//               line over 16 MiB, "error" answers with a JSON-RPC error
//   silent      writes "waiting forever" to standard error, reads and never answers
//   stderr-exit writes two lines to standard error and exits
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

std::vector<int> OpenFds()
{
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return fds;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

void Send(const json& message) { std::cout << message.dump() << "\n" << std::flush; }

json ReadMessage()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        json message = json::parse(line, nullptr, false);
        if (!message.is_discarded())
            return message;
    }
    std::exit(0);
}

json TextResult(const json& value) { return {{"content", {{{"type", "text"}, {"text", value.dump()}}}}}; }

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> fds = OpenFds();
    const std::string mode = argc > 1 ? argv[1] : "normal";
    const std::string version = argc > 2 ? argv[2] : "2025-11-25";
    if (mode == "stderr-exit") {
        std::fprintf(stderr, "fatal: no configuration\r\nsecond line\n");
        return 3;
    }
    if (mode == "silent") {
        std::fprintf(stderr, "waiting forever\n");
        std::fflush(stderr);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    for (;;) {
        json message = ReadMessage();
        if (!message.contains("id") || !message.contains("method"))
            continue;
        const std::string method = message["method"];
        json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}};
        if (method == "initialize") {
            answer["result"] = {{"protocolVersion", version},
                                {"capabilities", {{"tools", json::object()}}},
                                {"serverInfo", {{"name", "fake-server"}, {"version", "1.2.3"}}},
                                {"clientInfo", message["params"]["clientInfo"]},
                                {"instructions", message["params"].dump()}};
        } else if (method == "tools/list") {
            answer["result"] = {{"tools", {{{"name", "echo"}, {"inputSchema", {{"type", "object"}}}}}}};
        } else if (method == "tools/call") {
            const std::string tool = message["params"]["name"];
            const json args = message["params"].value("arguments", json::object());
            if (tool == "fds")
                answer["result"] = TextResult(fds);
            else if (tool == "env") {
                const char* value = std::getenv(args.value("name", "").c_str());
                answer["result"] = TextResult(value ? json(value) : json());
            } else if (tool == "cwd") {
                char buffer[4096];
                answer["result"] = TextResult(getcwd(buffer, sizeof buffer) ? buffer : "");
            } else if (tool == "args") {
                answer["result"] = TextResult(std::vector<std::string>(argv + 1, argv + argc));
            } else if (tool == "slow") {
                if (args.contains("mark"))
                    std::fclose(std::fopen(args["mark"].get<std::string>().c_str(), "w"));
                std::this_thread::sleep_for(std::chrono::seconds(30));
                answer["result"] = TextResult("late");
            } else if (tool == "ping") {
                Send({{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", {{"level", "info"}}}});
                Send({{"jsonrpc", "2.0"}, {"id", "p1"}, {"method", "ping"}});
                Send({{"jsonrpc", "2.0"}, {"id", "p2"}, {"method", "sampling/createMessage"}, {"params", json::object()}});
                json first = ReadMessage();
                json second = ReadMessage();
                answer["result"] = TextResult(json::array({first, second}));
            } else if (tool == "error") {
                answer["error"] = {{"code", -32602}, {"message", "unknown tool"}};
            } else if (tool == "huge") {
                answer["result"] = TextResult(std::string(size_t(17) << 20, 'x'));
            } else
                answer["result"] = TextResult(args);
            if (answer.contains("error"))
                answer.erase("result");
        } else {
            answer["error"] = {{"code", -32601}, {"message", "Method not found"}};
        }
        Send(answer);
    }
}
