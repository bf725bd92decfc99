// SPDX-License-Identifier: GPL-3.0-or-later
// "localParams.cfg": URL-encoded name=value pairs read into the start-up parameters.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "zuvo/Dict.h"
#include "zuvo/app/AppBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zuvo::Dict params;
    zuvo::AppBase::parseLocalParams(std::string(reinterpret_cast<const char*>(data), size), params);
    return 0;
}
