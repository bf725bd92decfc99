// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A named group of downloads and the three notifications it reports to.
#include <functional>
#include <map>
#include <string>

#include "zuvo/Value.h"

namespace zuvo {

class ResGroup {
public:
    // (group name, resource id, kind, resource)
    using ResLoaded = std::function<void(const std::string&, const std::string&, int, const Value&)>;
    // (group name, flag: at least one download failed)
    using FullyLoaded = std::function<void(const std::string&, bool)>;
    // (group name, resource id, message)
    using Error = std::function<void(const std::string&, const std::string&, const std::string&)>;

    std::string Name;
    std::map<std::string, std::string> Awaiting; // resource id to its URL
    std::map<std::string, double> BytesLoaded;   // per download id
    ResLoaded ResLoadedNotify;
    FullyLoaded FullyLoadedNotify;
    Error ErrorNotify;
    int NumLeft = 0;
    int NumErrors = 0;
    int NumAdded = 0; // downloads ever added
};

} // namespace zuvo
