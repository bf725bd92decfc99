// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/http/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>

#include "platform/Loop.h"
#include "platform/Workers.h"

namespace platform {

// Runs transfers on one worker thread and hands their outcomes back through the poster. start()
// and cancel() only record the request, queue it under mutex_ and wake the worker. run() swaps the
// queues out, starts or drops transfers, lets curl work and passes each finished one to deliver().
// The closure posted there looks the id up in live_, which belongs to the event thread, so
// removing an id from live_ is what silences its completion. shutdown() joins the worker before
// the multi handle is freed.
struct Http::Transfer {
    int id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<std::uint8_t> answer;
    bool overflow = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Counted as background work until the transfer is gone (its outcome posted first).
    std::shared_ptr<BackgroundWork> counted;
    // Taken when start() creates the transfer, so time spent waiting in the queue counts too.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

namespace {

std::size_t writeAnswer(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Http::Transfer*>(user);
    std::size_t n = size * count;
    // An answer of exactly maxAnswerBytes still passes: with a limit of 10 and 8 bytes held, a
    // chunk of 2 is kept and one of 3 aborts.
    if (t->answer.size() + n > t->request.maxAnswerBytes) {
        t->overflow = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->answer.insert(t->answer.end(), data, data + n);
    return n;
}

void appendEncoded(std::string& out, const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    // Bytes are read as unsigned so that c >> 4 stays within 0 to 15; byte 0xC3 becomes %C3 and a
    // space %20.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

} // namespace

std::string HttpRequest::formEncode(const std::vector<std::pair<std::string, std::string>>& vars) {
    std::string out;
    for (const auto& [name, value] : vars) {
        // The pairs (a, 1) and (b, x y) give a=1&b=x%20y.
        if (!out.empty()) out += '&';
        appendEncoded(out, name);
        out += '=';
        appendEncoded(out, value);
    }
    return out;
}

Http& Http::shared() {
    // The loop is made first so that it outlives the client's worker at exit.
    static Http* client = [] {
        Loop& loop = Loop::main();
        auto* c = new Http([&loop](std::function<void()> f) { loop.post(std::move(f)); }, &loop);
        // Registered after the constructor has set up curl's global state, so the worker stops
        // before that state is cleaned up: exit runs these in reverse order.
        std::atexit([] { client->shutdown(); });
        return c;
    }();
    return *client;
}

Http::Http(Poster poster, Loop* counting)
    : poster_(std::move(poster)), counting_(counting), self_(std::make_shared<Http*>(this)) {
    static CurlGlobal global;
    multi_ = curl_multi_init();
    // Started last, because run() uses multi_ and the queues at once.
    worker_ = std::thread([this] { run(); });
}

Http::~Http() {
    shutdown();
    // Closures still waiting in the poster now fail to lock their weak pointer and do nothing.
    self_.reset();
}

void Http::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    // The worker releases its easy handles on the way out, which has to happen before the multi
    // handle is cleaned up.
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
    live_.clear();
}

int Http::start(HttpRequest request, Completion done) {
    auto t = std::make_shared<Transfer>();
    t->request = std::move(request);
    if (counting_) t->counted = std::make_shared<BackgroundWork>(*counting_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        t->id = nextId_++;
        if (!stopped_) toStart_.push_back(t);
    }
    live_[t->id] = std::move(done);
    if (stopped_) {
        HttpResult r;
        r.error = "HTTP client stopped";
        deliver(t->id, std::move(r));
        return t->id;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return t->id;
}

void Http::cancel(int id) {
    // Dropping the completion first settles the matter: even an outcome already posted finds no
    // entry. The worker is then told to free the transfer.
    if (live_.erase(id) == 0 || stopped_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toCancel_.push_back(id);
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::size_t Http::pending() const {
    return live_.size();
}

void Http::deliver(int id, HttpResult result) {
    std::weak_ptr<Http*> weak = self_;
    poster_([weak, id, result = std::move(result)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        Http* http = *self;
        auto it = http->live_.find(id);
        if (it == http->live_.end()) return; // cancelled meanwhile
        // Moved out and erased before the call, so done may start or cancel requests without
        // disturbing this entry.
        Completion done = std::move(it->second);
        http->live_.erase(it);
        if (done) done(std::move(result));
    });
}

// The worker: adds queued transfers, drives the multi handle, reports finished transfers.
void Http::run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::unordered_map<int, std::shared_ptr<Transfer>> active;

    // The header list is freed after the easy handle that refers to it.
    auto release = [&](Transfer& t) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headers);
        t.easy = nullptr;
        t.headers = nullptr;
    };

    for (;;) {
        std::deque<std::shared_ptr<Transfer>> starting;
        std::vector<int> cancelling;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            starting.swap(toStart_);
            cancelling.swap(toCancel_);
        }
        // Cancels go first, so a request queued and cancelled in the same round never reaches
        // curl.
        for (int id : cancelling) {
            // A transfer cancelled before the worker saw it is still in `starting`.
            for (auto it = starting.begin(); it != starting.end(); ++it) {
                if ((*it)->id == id) {
                    starting.erase(it);
                    break;
                }
            }
            auto it = active.find(id);
            if (it != active.end()) {
                release(*it->second);
                active.erase(it);
            }
        }
        for (auto& t : starting) {
            const HttpRequest& r = t->request;
            t->easy = curl_easy_init();
            CURL* e = t->easy;
            curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.timeoutMs);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeAnswer);
            // curl keeps raw pointers to the Transfer and its body; the shared pointers held in
            // this loop keep them valid until release().
            curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
            curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
            if (r.method == "POST") {
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                // Never a null pointer: curl would then read the body from standard input.
                static const char empty[1] = {};
                curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                                 r.body.empty() ? empty : reinterpret_cast<const char*>(r.body.data()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
                std::string type = r.contentType.empty() ? "application/x-www-form-urlencoded" : r.contentType;
                t->headers = curl_slist_append(t->headers, ("Content-Type: " + type).c_str());
                // No "Expect: 100-continue" round trip for small bodies.
                t->headers = curl_slist_append(t->headers, "Expect:");
                curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            }
            curl_multi_add_handle(multi, e);
            active[t->id] = t;
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            // Copied now, because msg is no longer valid once release() removes the handle.
            CURLcode code = msg->data.result;
            auto it = active.find(raw->id);
            if (it == active.end()) continue;
            std::shared_ptr<Transfer> t = it->second;
            active.erase(it);

            HttpResult result;
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            result.status = int(status);
            // Tested before code, since curl reports the abort from writeAnswer() as a plain write
            // error, which would hide the real reason.
            if (t->overflow) {
                result.error = "Answer larger than " + std::to_string(t->request.maxAnswerBytes) + " bytes";
            } else if (code != CURLE_OK) {
                result.error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
                // An ftp URL, for example, ends here with status 0.
                result.refused = code == CURLE_UNSUPPORTED_PROTOCOL;
            } else if (status >= 400) {
                result.error = "HTTP status " + std::to_string(status);
            } else {
                result.ok = true;
                result.body = std::move(t->answer);
            }
            release(*t);
            deliver(t->id, std::move(result));
        }
        // A transfer that takes long no longer holds a headless run's frames.
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, t] : active)
            if (t->counted && now - t->began > std::chrono::milliseconds(HEADLESS_WAIT_MS)) t->counted.reset();
        // Returns on socket activity, on a wakeup or after a second, so the wait limit above is
        // still checked about once a second when the network is quiet. A wakeup sent before the
        // poll begins makes it return at once, so a request queued meanwhile is not left waiting.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Reached on a stop: unfinished transfers are freed without posting an outcome.
    for (auto& [id, t] : active) release(*t);
}

} // namespace platform
