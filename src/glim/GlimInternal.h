// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Engine-internal helpers shared by the glim classes; application code does not use them.
#include <exception>
#include <string>

namespace glim::GlimInternal {

// One line on the debug trace output (not the application log).
void trace(const std::string& line);
// "Kind: message" of an exception, with its stack when it carries one.
std::string describe(const std::exception& e);

} // namespace glim::GlimInternal
