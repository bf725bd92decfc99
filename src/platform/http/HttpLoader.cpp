// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/http/HttpLoader.h"

namespace platform {

void HttpLoader::load(HttpRequest request) {
    close();
    std::string url = request.url;
    // A transfer outlives neither close() nor the loader, so `this` is safe in the completion.
    transfer_ = client_.start(std::move(request), [this, url](HttpResult r) { finished(url, std::move(r)); });
}

void HttpLoader::close() {
    if (transfer_) client_.cancel(transfer_);
    transfer_ = 0;
}

void HttpLoader::finished(const std::string& url, HttpResult result) {
    transfer_ = 0;
    status = result.status;
    if (result.ok) {
        data = std::move(result.body);
        Event e(COMPLETE);
        dispatchEvent(e);
        return;
    }
    data.clear();
    // Schemes other than http and https are refused outright: a security error, not a network one.
    ErrorEvent e(result.refused ? SECURITY_ERROR : IO_ERROR, result.error + ". URL: " + url, result.status);
    dispatchEvent(e);
}

} // namespace platform
