/*
 * Checks that == takes the members of Sequences and Blocks into account, using the shared mutation
 * helper for both types.
 */
#include "core/sequence/Blocks.h"
#include "core/sequence/Sequences.h"
#include "gui/scanning/tests/Mutations.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(RecordEquality, EveryMemberOfTheSequencesAndBlocksTakesPart) {
    test::expectEveryMemberCounts<sequence::Sequences>(20);
    test::expectEveryMemberCounts<sequence::Blocks>(20);
}

} // namespace
} // namespace qov
