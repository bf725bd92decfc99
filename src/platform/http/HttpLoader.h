// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An HTTP loader in the platform's event model: load() starts one request and the loader
// dispatches exactly one of "complete" (data holds the answer bytes), "ioError" or
// "securityError" (ErrorEvent), on the event thread. close() aborts an unfinished request;
// nothing is dispatched after it. Destroying the loader closes it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"
#include "platform/http/Http.h"

namespace platform {

class HttpLoader : public EventDispatcher {
public:
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* IO_ERROR = "ioError";
    static constexpr const char* SECURITY_ERROR = "securityError";

    explicit HttpLoader(Http& client = Http::shared()) : client_(client) {}
    ~HttpLoader() override { close(); }

    // Starts the request, closing any earlier one of this loader first.
    void load(HttpRequest request);
    void close();
    bool loading() const { return transfer_ != 0; }

    std::vector<std::uint8_t> data; // the answer of the last completed request
    int status = 0;                 // its HTTP status (also set on an HTTP error)

private:
    void finished(const std::string& url, HttpResult result);
    Http& client_;
    int transfer_ = 0;
};

} // namespace platform
