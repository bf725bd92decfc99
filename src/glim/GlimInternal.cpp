// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/GlimInternal.h"

#include "platform/Error.h"
#include "zuvo/Console.h"

namespace glim::GlimInternal {

void trace(const std::string& line) {
    zuvo::Console::writeDebug(line);
}

// The stack-trace test comes first, so an exception that is both kinds yields its trace. Pointer
// casts give null on a mismatch, letting others fall through to what().
std::string describe(const std::exception& e) {
    if (auto* traced = dynamic_cast<const zuvo::StackTraced*>(&e)) return traced->getStackTrace();
    if (auto* err = dynamic_cast<const platform::Error*>(&e)) return err->toString();
    return std::string("Error: ") + e.what();
}

} // namespace glim::GlimInternal
