// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cpp-httplib server on 127.0.0.1 with a free port, running on its own thread for the
// length of a test, and a helper that runs the event loop until something has happened.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/Loop.h"

namespace testing_http {

class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& setup) {
        setup(server);
        // One request per connection, so stopping never waits out a kept-alive connection.
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        // The socket already listens: requests queue until the thread accepts them.
        thread = std::thread([this] { server.listen_after_bind(); });
        // stop() only reaches a server that is already running: wait for it, so that a
        // server stopped at once never leaves its thread listening.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() { stop(); }
    void stop() {
        if (!thread.joinable()) return;
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    httplib::Server server;
    int port = -1;
    std::thread thread;
};

// Runs posted work and due timers of the main loop until done() holds or `seconds` of real
// time have passed; the loop's own clock is not moved. True when done() held.
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        platform::Loop::main().runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the loop for a while without expecting anything (to show that nothing more comes).
inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

// A port on loopback that nothing listens on (bound for a moment, then released).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace testing_http
