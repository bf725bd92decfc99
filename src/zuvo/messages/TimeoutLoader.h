// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One HTTP request of RestHelper: a loader with its own one-shot timer that reports its
// outcome once — (result, none) on completion, (none, error) on failure or time-out — and
// nothing after that.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Event.h"
#include "platform/Fn.h"
#include "platform/http/HttpLoader.h"
#include "zuvo/Value.h"
#include "zuvo/messages/ZuvoMessageBaseFactory.h"

namespace zuvo {

// The result and the error (an ErrorEvent: "ioError", "securityError" or "timeout"); exactly
// one of them is given, except (none, none) for an answer whose message type the protocol does
// not receive.
using RestCallback = std::function<void(const Value& result, const std::shared_ptr<platform::ErrorEvent>& error)>;

class TimeoutLoader : public platform::HttpLoader, public std::enable_shared_from_this<TimeoutLoader> {
public:
    // How the answer is handed over: text, bytes, or decoded form variables (a Dict).
    enum class DataFormat { TEXT, BINARY, VARIABLES };

    static constexpr const char* TIMEOUT = "timeout";
    static constexpr const char* TIMEOUT_TEXT = "Network request timed out";

    // A one-shot timer on the loop's clock.
    class OneShotTimer {
    public:
        explicit OneShotTimer(double delayMs) : DelayMs(delayMs) {}
        ~OneShotTimer() { stop(); }
        void start(std::function<void()> f);
        void stop();
        bool running() const { return id_ != 0; }
        double DelayMs;

    private:
        int id_ = 0;
    };

    TimeoutLoader(RestCallback callback, double timeoutMs, DataFormat format = DataFormat::TEXT,
                  platform::Http& client = platform::Http::shared());
    ~TimeoutLoader() override;

    // Arms the timer (only when there is a callback), starts the transfer.
    void start(platform::HttpRequest request);

    RestCallback Callback;
    OneShotTimer Timeout;
    std::shared_ptr<ZuvoMessageBaseFactory> Protocol;
    DataFormat Format;

    // Decodes "a=b&c=d" (percent-escapes and '+' for space) into a Dict.
    static std::shared_ptr<Dict> decodeVariables(const std::string& text);

private:
    void onComplete(platform::Event& e);
    void onError(platform::Event& e);
    void onTimeout();
    // Closes the request, stops the timer and listening, leaves RestHelper's PendingCalls.
    // False when the request had already ended.
    bool end();
    void report(const Value& result, const std::shared_ptr<platform::ErrorEvent>& error);
    bool ended_ = false;
};

} // namespace zuvo
