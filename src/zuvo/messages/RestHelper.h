// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HTTP requests with a time-out of their own, each outcome reported once to a callback.
// Besides GET and form POST it carries binary messages: the request body is the u16 message
// type and the message body; the answer, in the same form, is decoded by the protocol of the
// message sent.
//
// A request without a callback is sent and its outcome ignored (no timer is armed); it still
// leaves PendingCalls when the transfer ends.
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zuvo/messages/TimeoutLoader.h"
#include "zuvo/messages/ZuvoMessage.h"

namespace zuvo {

class RestHelper {
public:
    static constexpr double DEFAULT_TIMEOUT = 6000;
    static constexpr const char* MESSAGE_CONTENT_TYPE = "application/zuvo-message";
    using FormVariables = std::vector<std::pair<std::string, std::string>>;

    // The requests in flight, from their start until their outcome has been reported. Never
    // destroyed: requests still in flight at exit must not outlive the loop they time out on.
    static std::unordered_set<std::shared_ptr<TimeoutLoader>>& PendingCalls;

    static std::shared_ptr<TimeoutLoader> get(const std::string& url, RestCallback callback = nullptr,
                                              TimeoutLoader::DataFormat format = TimeoutLoader::DataFormat::TEXT,
                                              double timeout = DEFAULT_TIMEOUT);
    static std::shared_ptr<TimeoutLoader> post(const std::string& url, const FormVariables& variables,
                                               RestCallback callback = nullptr,
                                               TimeoutLoader::DataFormat format = TimeoutLoader::DataFormat::TEXT,
                                               double timeout = DEFAULT_TIMEOUT);
    // The answer is decoded with a new factory of the message's protocol class, made with
    // protocol id 0. Throws when the message cannot be written (a field over its limit).
    static std::shared_ptr<TimeoutLoader> message(const std::string& url, const ZuvoMessage& message,
                                                  RestCallback callback = nullptr, double timeout = DEFAULT_TIMEOUT);
    static void clearLoader(const TimeoutLoader* loader);

    // The request body of a message: u16 message type, then the body.
    static std::vector<std::uint8_t> messageBody(const ZuvoMessage& message);

private:
    static std::shared_ptr<TimeoutLoader> start(platform::HttpRequest request, RestCallback callback,
                                                TimeoutLoader::DataFormat format, double timeout,
                                                std::shared_ptr<ZuvoMessageBaseFactory> protocol);
};

} // namespace zuvo
