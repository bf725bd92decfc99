// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON members of resource library packages, fed as their text (the package fuzz target
// mutates compressed bytes and so seldom reaches the JSON reader), with a dictionary of JSON
// tokens (resjson.dict). A member that parses within the depth limit gives its value; one
// nested deeper gives none; neither may take the stack.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "zuvo/res/ResPackage.h"

using zuvo::ResPackage;

namespace {

// How deep the arrays and objects nest, with a stack of our own.
int depthOf(const nlohmann::json& top) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&top, 1}};
    while (!stack.empty()) {
        auto [j, depth] = stack.back();
        stack.pop_back();
        if (!j->is_structured()) continue;
        deepest = std::max(deepest, depth);
        for (const auto& e : *j) stack.push_back({&e, depth + 1});
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ResPackage::Member m{"member.json", ResPackage::Kind::Data, {data, data + size}};
    const zuvo::Value v = ResPackage::instanceOf(m);
    auto j = nlohmann::json::parse(m.Data.begin(), m.Data.end(), nullptr, false);
    if (j.is_discarded()) {
        fuzz::check(v.isNullish());
        return 0;
    }
    const bool within = depthOf(j) <= zuvo::Value::MAX_JSON_DEPTH;
    // What was read is what the text says: none only for null or beyond the limit.
    fuzz::check(v.isNullish() == (j.is_null() || !within));
    // The value written back as JSON is the text's own (numbers as the value holds them).
    if (within && !j.is_null()) fuzz::check(v.toJson() == j);
    return 0;
}
