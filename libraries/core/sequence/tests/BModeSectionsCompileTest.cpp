/*
 * Reading an empty document and writing it back gives an empty map, without keys for absent
 * sections.
 */
#include "core/sequence/tests/BModeDocument.h"

#include <gtest/gtest.h>

namespace qov::sequence::test {
namespace {

TEST(BModeSections, EmptyDocumentWritesNoSection) {
    const auto producer = readDocument("{}");
    EXPECT_EQ(emitted(writeDocument(producer.value, producer.tree.get())), "{}");
}

} // namespace
} // namespace qov::sequence::test
