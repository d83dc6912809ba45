#include "core/sequence/Script.h"
#include "gui/scanning/tests/Mutations.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(RecordEquality, EveryMemberOfTheScriptTakesPart) {
    test::expectEveryMemberCounts<sequence::Script>(400);
}

} // namespace
} // namespace qov
