// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The development configuration server's request handler, kept apart from main() so that tests
// can run the very same code on a loopback server of their own.
//
// It speaks the wire form directly (u16 message type, then the message body) rather than
// through the app's message classes, so that the app's reader is checked against an
// independent writer.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace configserver {

constexpr const char* CONTENT_TYPE = "application/zuvo-message";
constexpr const char* PATH = "/quilly/getConfig";

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::int32_t refreshPeriod = 3600000;
    // "", "garbage", "wrong-type", "truncated", "empty", "status", "extra-fields"
    std::string fault;
    int delayMs = 0; // before answering; longer than the client's time-out means a silent server
    std::string portFile;
    bool quiet = false;
};

inline const char* usage() {
    return "usage: config-server [--port N] [--refresh-period MS] [--delay MS] [--port-file PATH] [--quiet]\n"
           "                     [--fault garbage|wrong-type|truncated|empty|status|extra-fields]\n"
           "  --port 0 picks a free port; the chosen port is printed and written to --port-file.\n";
}

inline bool knownFault(const std::string& f) {
    static const char* faults[] = {"", "garbage", "wrong-type", "truncated", "empty", "status", "extra-fields"};
    for (const char* k : faults)
        if (f == k) return true;
    return false;
}

inline bool parseOptions(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        try {
            std::size_t used = 0;
            if (a == "--quiet")
                o.quiet = true;
            else if (a == "--port" && next(v))
                o.port = std::stoi(v, &used);
            else if (a == "--refresh-period" && next(v)) {
                long long p = std::stoll(v, &used);
                if (p < INT32_MIN || p > INT32_MAX) return false;
                o.refreshPeriod = std::int32_t(p);
            } else if (a == "--delay" && next(v))
                o.delayMs = std::stoi(v, &used);
            else if (a == "--fault" && next(v))
                o.fault = v;
            else if (a == "--port-file" && next(v))
                o.portFile = v;
            else
                return false;
            if (used && used != v.size()) return false; // "80x" is not a number
        } catch (const std::exception&) {
            return false;
        }
    }
    return knownFault(o.fault) && o.port >= 0 && o.port < 65536 && o.delayMs >= 0;
}

inline void putU16(std::string& out, unsigned v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

inline void putI32(std::string& out, std::int32_t v) {
    auto u = std::uint32_t(v);
    for (int shift = 24; shift >= 0; shift -= 8) out += char((u >> shift) & 0xFF);
}

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The PlayerID a GetConfig request carries, or "" when it has none. False when the request is
// not a well-formed GetConfig (type 1, a body length that fits, a complete PlayerID when flagged).
inline bool readPlayerID(const std::string& req, std::string& playerID) {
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

// The answer: type 2, then a Config body with the PlayerID and the refresh period (and, as a
// newer server might send, fields after them).
inline std::string configAnswer(const std::string& playerID, std::int32_t refreshPeriod, bool extraFields) {
    std::string body;
    putU16(body, 0); // length, filled in below
    body += char(1);
    body += playerID;
    putI32(body, refreshPeriod);
    if (extraFields) {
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

class Service {
public:
    explicit Service(Options options) : opt_(std::move(options)), rng_(std::random_device{}()) {}

    // What the last request carried, for tests.
    struct Seen {
        int requests = 0;
        std::string contentType;
        std::string body;
    };

    void install(httplib::Server& server) {
        server.Post(PATH, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    }

    // Wakes every handler that is waiting out its delay (they then answer at once).
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }

    Seen seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::string playerID;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.requests++;
            seen_.contentType = req.get_header_value("Content-Type");
            seen_.body = req.body;
        }
        if (!readPlayerID(req.body, playerID)) {
            log("bad request of " + std::to_string(req.body.size()) + " bytes");
            res.status = 400;
            res.set_content("not a GetConfig message", "text/plain");
            return;
        }
        bool fresh = playerID.empty();
        if (fresh) {
            std::lock_guard<std::mutex> lock(mutex_);
            playerID.resize(12);
            for (char& c : playerID) c = char(rng_() & 0xFF);
        }
        log(std::string("GetConfig ") + (fresh ? "without PlayerID, assigned " : "from ") + hex(playerID));
        if (opt_.delayMs) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(opt_.delayMs), [this] { return stopping_; });
        }

        std::string answer = configAnswer(playerID, opt_.refreshPeriod, opt_.fault == "extra-fields");
        if (opt_.fault == "garbage") {
            std::lock_guard<std::mutex> lock(mutex_);
            for (char& c : answer) c = char(rng_() & 0xFF);
            answer[0] = char(0xFF); // never type 2 by chance
        } else if (opt_.fault == "wrong-type") {
            answer[1] = 3;
        } else if (opt_.fault == "truncated") {
            answer.resize(answer.size() / 2);
        } else if (opt_.fault == "empty") {
            answer.clear();
        } else if (opt_.fault == "status") {
            res.status = 500;
            res.set_content("internal error", "text/plain");
            return;
        }
        res.set_content(answer, CONTENT_TYPE);
    }

private:
    void log(const std::string& text) {
        if (!opt_.quiet) std::cerr << "config-server: " << text << "\n";
    }

    Options opt_;
    std::mt19937 rng_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    Seen seen_;
};

} // namespace configserver
