// Development configuration server: answers a GetConfig request with a Config message.
// It speaks the wire form directly (u16 message type, then the message body) rather than
// through the app's message classes, so that the app's reader is checked against an
// independent writer. Listens on loopback only.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* CONTENT_TYPE = "application/zuvo-message";

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::int32_t refreshPeriod = 3600000;
    std::string fault;  // "", "garbage", "wrong-type", "truncated", "empty", "status", "extra-fields"
    int delayMs = 0;
    std::string portFile;
};

void usage() {
    std::cerr << "usage: config-server [--port N] [--refresh-period MS] [--delay MS]\n"
                 "                     [--fault garbage|wrong-type|truncated|empty|status|extra-fields]\n"
                 "                     [--port-file PATH]\n"
                 "  --port 0 picks a free port; the chosen port is printed and written to --port-file.\n";
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        try {
            if (a == "--port" && next(v)) o.port = std::stoi(v);
            else if (a == "--refresh-period" && next(v)) o.refreshPeriod = std::int32_t(std::stol(v));
            else if (a == "--delay" && next(v)) o.delayMs = std::stoi(v);
            else if (a == "--fault" && next(v)) o.fault = v;
            else if (a == "--port-file" && next(v)) o.portFile = v;
            else return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    static const char* faults[] = {"", "garbage", "wrong-type", "truncated", "empty", "status", "extra-fields"};
    for (const char* f : faults)
        if (o.fault == f) return o.port >= 0 && o.port < 65536 && o.delayMs >= 0;
    return false;
}

void putU16(std::string& out, unsigned v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

void putI32(std::string& out, std::int32_t v) {
    auto u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8) out += char((u >> shift) & 0xFF);
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The PlayerID a GetConfig body carries, or "" when it has none. False when the request is not a
// well-formed GetConfig (type 1, a body length that fits, a complete PlayerID when flagged).
bool readPlayerID(const std::string& req, std::string& playerID) {
    auto u8 = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(req[i])); };
    if (req.size() < 4) return false;
    if ((u8(0) << 8 | u8(1)) != 1) return false;
    std::size_t length = u8(2) << 8 | u8(3);
    if (length < 2 || 2 + length > req.size()) return false;
    std::size_t end = 2 + length;
    playerID.clear();
    if (end <= 4) return true; // an older client's empty body
    if (u8(4) == 0) return true;
    if (4 + 1 + 12 > end) return false;
    playerID = req.substr(5, 12);
    return true;
}

std::string newPlayerID(std::mt19937& rng) {
    std::string id(12, '\0');
    for (char& c : id) c = char(rng() & 0xFF);
    return id;
}

std::string configAnswer(const std::string& playerID, std::int32_t refreshPeriod, bool extraFields) {
    std::string body;
    putU16(body, 0); // length, filled in below
    body += char(1);
    body += playerID;
    putI32(body, refreshPeriod);
    if (extraFields) {
        // Fields a newer server might append: a text and an integer.
        putU16(body, 5);
        body += "hello";
        putI32(body, 42);
    }
    body[0] = char((body.size() >> 8) & 0xFF);
    body[1] = char(body.size() & 0xFF);
    std::string out;
    putU16(out, 2);
    return out + body;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) {
        usage();
        return 2;
    }
    std::mt19937 rng{std::random_device{}()};
    std::mutex rngMutex;

    httplib::Server server;
    server.Post("/quilly/getConfig", [&](const httplib::Request& req, httplib::Response& res) {
        std::string playerID;
        if (!readPlayerID(req.body, playerID)) {
            std::cerr << "config-server: bad request of " << req.body.size() << " bytes\n";
            res.status = 400;
            res.set_content("not a GetConfig message", "text/plain");
            return;
        }
        bool fresh = playerID.empty();
        if (fresh) {
            std::lock_guard<std::mutex> lock(rngMutex);
            playerID = newPlayerID(rng);
        }
        std::cerr << "config-server: GetConfig " << (fresh ? "without PlayerID, assigned " : "from ")
                  << hex(playerID) << "\n";
        if (opt.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayMs));

        std::string answer = configAnswer(playerID, opt.refreshPeriod, opt.fault == "extra-fields");
        if (opt.fault == "garbage") {
            std::lock_guard<std::mutex> lock(rngMutex);
            for (char& c : answer) c = char(rng() & 0xFF);
        } else if (opt.fault == "wrong-type") {
            answer[1] = 3;
        } else if (opt.fault == "truncated") {
            answer.resize(answer.size() / 2);
        } else if (opt.fault == "empty") {
            answer.clear();
        } else if (opt.fault == "status") {
            res.status = 500;
            res.set_content("internal error", "text/plain");
            return;
        }
        res.set_content(answer, CONTENT_TYPE);
    });

    int port = opt.port;
    if (port == 0) {
        port = server.bind_to_any_port(opt.host);
        if (port < 0) {
            std::cerr << "config-server: cannot bind " << opt.host << "\n";
            return 1;
        }
    } else if (!server.bind_to_port(opt.host, port)) {
        std::cerr << "config-server: cannot bind " << opt.host << ":" << port << "\n";
        return 1;
    }
    if (!opt.portFile.empty()) {
        // Written whole under a temporary name, so a reader never sees half a number.
        std::string tmp = opt.portFile + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%d\n", port);
            std::fclose(f);
            std::rename(tmp.c_str(), opt.portFile.c_str());
        }
    }
    std::cout << "config-server listening on http://" << opt.host << ":" << port << "/quilly/getConfig" << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
