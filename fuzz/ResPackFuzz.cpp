// SPDX-License-Identifier: GPL-3.0-or-later
// Resource library packages: the zip archive is opened and every member made into its value
// (decoded picture, sound, SVG, JSON, text). A package that opens has no member beyond the
// limits it promises.
#include <cstdint>

#include "FuzzSupport.h"
#include "zuvo/res/ResPackage.h"

using zuvo::ResPackage;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto pkg = ResPackage::fromBytes(data, size);
    if (!pkg) {
        fuzz::check(!pkg.error().empty());
        return 0;
    }
    fuzz::check(bool(*pkg));
    const auto& members = (*pkg)->Members;
    fuzz::check(members.size() <= ResPackage::MAX_MEMBERS);
    std::size_t total = 0;
    for (const auto& m : members) {
        fuzz::check(m.Data.size() <= ResPackage::MAX_MEMBER_BYTES);
        total += m.Data.size();
        ResPackage::instanceOf(m);
    }
    fuzz::check(total <= ResPackage::MAX_TOTAL_BYTES);
    return 0;
}
