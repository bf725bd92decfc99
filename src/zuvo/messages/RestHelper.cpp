// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/RestHelper.h"

namespace zuvo {

// Builds GET, form POST and binary message requests and sends them all through start, which wraps
// each in a TimeoutLoader. PendingCalls shares ownership of the loader, so a request lives on even
// when the caller drops the returned pointer. clearLoader gives up that share.
std::unordered_set<std::shared_ptr<TimeoutLoader>>& RestHelper::PendingCalls =
    *new std::unordered_set<std::shared_ptr<TimeoutLoader>>();

std::shared_ptr<TimeoutLoader> RestHelper::get(const std::string& url, RestCallback callback,
                                               TimeoutLoader::DataFormat format, double timeout) {
    platform::HttpRequest request;
    request.url = url;
    return start(std::move(request), std::move(callback), format, timeout, nullptr);
}

std::shared_ptr<TimeoutLoader> RestHelper::post(const std::string& url, const FormVariables& variables,
                                                RestCallback callback, TimeoutLoader::DataFormat format,
                                                double timeout) {
    platform::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.contentType = "application/x-www-form-urlencoded";
    std::string body = platform::HttpRequest::formEncode(variables);
    request.body.assign(body.begin(), body.end());
    return start(std::move(request), std::move(callback), format, timeout, nullptr);
}

std::vector<std::uint8_t> RestHelper::messageBody(const ZuvoMessage& message) {
    ByteArray out;
    // The type goes ahead of the body and is cut to its low 16 bits.
    out.writeShort(int(message.getMessageType() & 0xFFFF));
    message.writeExternal(out);
    return out.bytes();
}

std::shared_ptr<TimeoutLoader> RestHelper::message(const std::string& url, const ZuvoMessage& message,
                                                   RestCallback callback, double timeout) {
    platform::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.contentType = MESSAGE_CONTENT_TYPE;
    // The body is written before a loader exists, so a message that throws leaves nothing in
    // PendingCalls.
    request.body = messageBody(message);
    ZuvoProtocolClass protocolClass = message.getProtocolClass();
    // A message without a protocol class gets the base factory, so the protocol passed on is not
    // null, unlike for get and post.
    auto protocol = protocolClass ? protocolClass(0) : std::make_shared<ZuvoMessageBaseFactory>();
    return start(std::move(request), std::move(callback), TimeoutLoader::DataFormat::BINARY, timeout,
                 std::move(protocol));
}

std::shared_ptr<TimeoutLoader> RestHelper::start(platform::HttpRequest request, RestCallback callback,
                                                 TimeoutLoader::DataFormat format, double timeout,
                                                 std::shared_ptr<ZuvoMessageBaseFactory> protocol) {
    auto loader = std::make_shared<TimeoutLoader>(std::move(callback), timeout, format);
    loader->Protocol = std::move(protocol);
    // Registered before it starts, so that a loader finishing during start can already be found
    // and removed.
    PendingCalls.insert(loader);
    loader->start(std::move(request));
    return loader;
}

void RestHelper::clearLoader(const TimeoutLoader* loader) {
    // The set is keyed by shared pointers, so a raw pointer needs a linear search. An unknown
    // loader changes nothing.
    for (auto it = PendingCalls.begin(); it != PendingCalls.end(); ++it) {
        if (it->get() == loader) {
            // This can release the last reference and destroy the loader, so a caller that goes on
            // using it must hold its own.
            PendingCalls.erase(it);
            return;
        }
    }
}

} // namespace zuvo
