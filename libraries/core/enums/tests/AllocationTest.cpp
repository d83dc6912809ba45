// Successful lookups hand out the registry's own strings and values: nothing allocates.

#include "core/enums/Names.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enums/types/UnitsEnums.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qov::enums {
namespace {

// Counts the heap allocations made by five lookups for each name in the table: three from text to
// value and two back. A result of 0 holds only because the strings and the registry are made
// before the count starts.
template <class E>
long allocationsOfLookups() {
    std::vector<std::string> names;
    // The names are copied here, ahead of the count, so that the std::string overload of
    // fromString gets a ready string and no temporary is counted.
    for (const auto& entry : table<E>()) {
        names.emplace_back(entry.name);
    }
    (void)registry<E>(); // built on first use, before counting
    const long before = testsupport::allocationCount();
    for (const std::string& name : names) {
        const E value = fromString<E>(std::string_view(name));
        (void)fromString<E>(name);
        (void)tryFromString<E>(name);
        (void)toString(value);
        (void)tryToString(value);
    }
    return testsupport::allocationCount() - before;
}

TEST(EnumAllocation, SuccessfulLookupsAllocateNothing) {
    EXPECT_EQ(allocationsOfLookups<comm::Command>(), 0);
    EXPECT_EQ(allocationsOfLookups<comm::BleInfo>(), 0);
    EXPECT_EQ(allocationsOfLookups<UnitType>(), 0);
    EXPECT_EQ(allocationsOfLookups<process::OnScreenDisplay>(), 0);
    const long before = testsupport::allocationCount();
    // The registry for UnitType already exists from the call above; a first use at this point
    // would add its construction to the count.
    EXPECT_EQ(fromString<UnitType>("microns"), UnitType::um);
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
}

} // namespace
} // namespace qov::enums
