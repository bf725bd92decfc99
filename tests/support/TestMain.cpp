// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every unit-test binary: GoogleTest's, with every subsystem put back to its
// start after each test, so the tests of a binary pass run whole, in any order, repeated.
#include <gtest/gtest.h>

#include "Resets.h"

namespace {
class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { appsupport::resetAll(); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
