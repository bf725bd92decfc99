// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/TimeoutLoader.h"

#include <exception>

#include "platform/Loop.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Console.h"
#include "zuvo/Dict.h"
#include "zuvo/messages/RestHelper.h"
#include "zuvo/messages/ZuvoMessage.h"

namespace zuvo {

// Runs one HTTP request to a single outcome. start() hooks up the handlers, arms the timer and
// loads; completion, error and time-out then race, and whichever handler first gets true from
// end() is the one that may report. end() tears everything down before report() hands the outcome
// to the callback. The answer is decoded between those two steps, by the protocol factory if there
// is one and otherwise by Format.
void TimeoutLoader::OneShotTimer::start(std::function<void()> f) {
    stop();
    id_ = platform::Loop::main().setTimeout(DelayMs, [this, f = std::move(f)] {
        id_ = 0;
        f();
    });
}

void TimeoutLoader::OneShotTimer::stop() {
    // An id of 0 means no timer is pending, so stop() can be called at any time, also twice or
    // from inside the timer's own function, where the id has already been zeroed.
    if (id_) platform::Loop::main().clearTimeout(id_);
    id_ = 0;
}

TimeoutLoader::TimeoutLoader(RestCallback callback, double timeoutMs, DataFormat format, platform::Http& client)
    : platform::HttpLoader(client), Callback(std::move(callback)), Timeout(timeoutMs), Format(format) {}

TimeoutLoader::~TimeoutLoader() = default;

void TimeoutLoader::start(platform::HttpRequest request) {
    // Completion and errors are always watched, so that the request leaves PendingCalls even
    // when nobody wants its outcome; only the report needs a callback.
    addEventListener(COMPLETE, platform::fn(this, &TimeoutLoader::onComplete));
    addEventListener(IO_ERROR, platform::fn(this, &TimeoutLoader::onError));
    addEventListener(SECURITY_ERROR, platform::fn(this, &TimeoutLoader::onError));
    // Armed before load(), so that an error raised during load() finds the timer running and end()
    // stops it.
    if (Callback) Timeout.start([this] { onTimeout(); });
    load(std::move(request));
}

bool TimeoutLoader::end() {
    if (ended_) return false;
    // Set before close() and the other steps, so an event raised while they run gets false from
    // end() and reports nothing.
    ended_ = true;
    close();
    Timeout.stop();
    removeEventListener(COMPLETE, platform::fn(this, &TimeoutLoader::onComplete));
    removeEventListener(IO_ERROR, platform::fn(this, &TimeoutLoader::onError));
    removeEventListener(SECURITY_ERROR, platform::fn(this, &TimeoutLoader::onError));
    RestHelper::clearLoader(this);
    return true;
}

void TimeoutLoader::report(const Value& result, const std::shared_ptr<platform::ErrorEvent>& error) {
    if (!Callback) return;
    // The callback is copied and the member cleared before the call, so nothing the callback does
    // can make it run a second time.
    RestCallback callback = Callback;
    Callback = nullptr;
    try {
        callback(result, error);
    } catch (const std::exception& e) {
        Console::error("Exception in callback: ", e);
    }
}

void TimeoutLoader::onTimeout() {
    // Keeps this loader alive while PendingCalls lets go of it.
    auto self = weak_from_this().lock();
    if (!end()) return;
    report(Value(), std::make_shared<platform::ErrorEvent>(TIMEOUT, TIMEOUT_TEXT));
}

void TimeoutLoader::onError(platform::Event& e) {
    auto self = weak_from_this().lock();
    if (!end()) return;
    // The callback receives a copy because it may keep the event longer than the reference is
    // valid. An event that carries no error text is turned into an ioError with its own type as
    // the text.
    auto* err = dynamic_cast<platform::ErrorEvent*>(&e);
    auto event = err ? std::make_shared<platform::ErrorEvent>(err->type(), err->text, err->errorID)
                     : std::make_shared<platform::ErrorEvent>(IO_ERROR, e.type());
    report(Value(), event);
}

void TimeoutLoader::onComplete(platform::Event&) {
    auto self = weak_from_this().lock();
    // Comes before the callback check, because a request without a callback must still be torn
    // down.
    if (!end()) return;
    if (!Callback) return;
    Value answer;
    try {
        // A protocol takes precedence over Format: the bytes are read as a message whatever Format
        // says.
        if (Protocol) {
            ByteArray bytes(std::move(data));
            answer = ZuvoMessage::toValue(Protocol->readMessage(bytes));
        } else if (Format == DataFormat::BINARY) {
            answer = Value(std::move(data));
        } else if (Format == DataFormat::VARIABLES) {
            answer = Value(decodeVariables(std::string(data.begin(), data.end())));
        } else {
            answer = Value(std::string(data.begin(), data.end()));
        }
    } catch (const std::exception& e) {
        // An answer that does not hold what it announces is a failed request, not a result.
        report(Value(), std::make_shared<platform::ErrorEvent>(IO_ERROR, std::string("Unreadable answer: ") + e.what()));
        return;
    }
    // Outside the try block, so that trouble in the callback is not mistaken for an unreadable
    // answer.
    report(answer, nullptr);
}

// Splits at '&' and '=' before decoding, so escaped separators stay part of the text:
// "a=x%26y&b=1+2" gives a = "x&y" and b = "1 2".
std::shared_ptr<Dict> TimeoutLoader::decodeVariables(const std::string& text) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            auto hex = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            if (c == '+') {
                out += ' ';
            } else if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
                // "%4a" becomes 4 * 16 + 10 = 74, the letter J. An incomplete or non-hex escape
                // such as "%4" or "%zz" is kept as it stands.
                out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    };
    auto dict = Dict::create();
    std::size_t start = 0;
    // After the last pair start is size + 1, which ends the loop. A trailing '&' costs one more
    // pass with an empty pair, which is skipped.
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        std::string pair = text.substr(start, amp - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            // Only the first '=' separates, so "k=a=b" gives "a=b". Without one, substr takes the
            // whole pair as the name and the value is empty.
            std::string name = decode(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? std::string() : decode(pair.substr(eq + 1));
            dict->set(Value(name), Value(value));
        }
        start = amp + 1;
    }
    return dict;
}

} // namespace zuvo
