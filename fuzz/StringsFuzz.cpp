// SPDX-License-Identifier: GPL-3.0-or-later
// The strings table: any bytes are parsed or refused, the preferred locale and its
// "_parent" chain taken, without a crash or a stack overflow. The first byte picks the
// user's language.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "zuvo/strings/Localize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (fuzz::quietLog(), true);
    (void)quiet;
    if (size == 0) return 0;
    static const std::vector<std::string> languages[] = {{"en-US"}, {"es-MX", "es"}, {"fr-CA"}, {}};
    zuvo::Localize::reset();
    zuvo::Localize::init("", languages[data[0] % 4]);
    const bool taken = zuvo::Localize::addStringsJSON(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    fuzz::check(taken || zuvo::L.empty());
    fuzz::check(taken == !zuvo::Localize::ChosenLocale.empty());
    return 0;
}
