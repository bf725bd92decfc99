// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The asynchronous HTTP client: libcurl's multi interface on one worker thread. Requests are
// started and cancelled from the event thread; every outcome comes back on the event thread
// (through the poster, the loop's post() by default), exactly once, and never after cancel().
//
// What counts as an error: a transfer that fails (connection refused, name not resolved,
// time-out of the transfer itself, an answer over the size limit) and any answer with an HTTP
// status of 400 or above. A 4xx/5xx body is an error page, not the data that was asked for, so
// it is reported as an I/O error (errorID = the status) rather than handed to a decoder.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class Loop;

struct HttpRequest {
    std::string url;
    std::string method = "GET"; // "GET" or "POST"
    std::string contentType;    // sent with a POST body
    std::vector<std::uint8_t> body;
    // A safety net for requests nobody times out themselves; callers keep their own timers.
    long timeoutMs = 60000;
    std::size_t maxAnswerBytes = 16u << 20;

    // name=value pairs joined by '&', both percent-encoded (application/x-www-form-urlencoded)
    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& vars);
};

struct HttpResult {
    bool ok = false;
    int status = 0;                  // the HTTP status, 0 when no answer arrived
    std::vector<std::uint8_t> body;  // the answer bytes (ok only)
    std::string error;               // what went wrong (not ok only)
    bool refused = false;            // the URL's scheme is not one the client may use
};

class Http {
public:
    using Completion = std::function<void(HttpResult)>;
    using Poster = std::function<void(std::function<void()>)>;

    // The process-wide client, posting to platform::Loop::main(). It is stopped at exit
    // (before the loop goes away) but never destroyed, so loaders that outlive it stay safe.
    static Http& shared();

    // With a loop to count on, every transfer is that loop's background work (Workers.h)
    // until its outcome is posted, or for HEADLESS_WAIT_MS at most: a headless run sees an
    // answer at the same frame however slow the machine is, but a server that never answers
    // does not hold its frames.
    static constexpr long HEADLESS_WAIT_MS = 5000;
    explicit Http(Poster poster, Loop* counting = nullptr);
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Starts a transfer and returns its id (> 0). `done` runs later on the event thread.
    int start(HttpRequest request, Completion done);
    // Aborts a transfer; its completion is never called. Unknown or finished ids are ignored.
    void cancel(int id);
    // Transfers started and not yet reported or cancelled (event thread view).
    std::size_t pending() const;
    // Stops the worker, aborting every transfer; later requests fail at once. Also run by
    // the destructor.
    void shutdown();

    struct Transfer; // one transfer as the worker sees it

private:
    void run();
    void deliver(int id, HttpResult result);

    Poster poster_;
    Loop* counting_ = nullptr;
    std::thread worker_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    bool stopped_ = false; // event thread
    void* multi_ = nullptr;
    std::deque<std::shared_ptr<Transfer>> toStart_;
    std::vector<int> toCancel_;
    int nextId_ = 1;
    // Event thread only: the requests whose completion is still wanted.
    std::unordered_map<int, Completion> live_;
    // Keeps the poster's closures from reaching a destroyed client.
    std::shared_ptr<Http*> self_;
};

} // namespace platform
