// What the wizard's pages accept, in their order of checks.
#include <gtest/gtest.h>

#include "wizard/PageChecks.h"

namespace {

using namespace qzr::wizard;

TEST(PageChecksTest, Placeholder) {}

} // namespace
