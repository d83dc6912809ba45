// Every reflected wire type names its slots after its record's keys, in field order, so the
// schema and the records cannot drift apart unnoticed.

#include "core/meta/Record.h"
#include "core/wire/detail/Sequences.h"
#include "core/wire/detail/UserControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qov::comm {
namespace {

// Holds one disagreement with both name lists, so the failure can show them side by side.
struct Mismatch {
    std::string type;
    std::vector<std::string> keys;
    std::vector<std::string> slots;
};

// Compares the record keys of Native with the field names generated for W. A difference is
// collected rather than reported at once, which lets one run list all mismatched types.
template <class Native, class W>
void compareNames(std::vector<Mismatch>& mismatches) {
    std::vector<std::string> keys;
    for (const char* key : meta::fieldNames<Native>()) {
        std::string name = key;
        // Schema identifiers allow neither spaces nor dashes, so a key such as "center-freq" is
        // compared as "center_freq".
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        keys.push_back(name);
    }
    const std::vector<std::string> slots(W::Traits::field_names.begin(),
                                         W::Traits::field_names.end());
    // Comparing whole vectors also catches a missing field or a changed order, not just a
    // different name.
    if (keys != slots) {
        mismatches.push_back({W::Traits::name, keys, slots});
    }
}

TEST(SchemaNames, SlotsFollowTheRecordKeys) {
    std::vector<Mismatch> mismatches;
// The list macros apply this to each pair of native and wire type. The semicolon is part of the
// macro because the uses below have none.
#define QOV_COMPARE_NAMES(Native, Wire) compareNames<Native, Wire>(mismatches);
    QOV_SCRIPT_TABLES(QOV_COMPARE_NAMES)
    QOV_SCRIPT_STRUCTS(QOV_COMPARE_NAMES)
    QOV_SEQUENCES_TABLES(QOV_COMPARE_NAMES)
    QOV_SEQUENCES_STRUCTS(QOV_COMPARE_NAMES)
    QOV_COMPARE_NAMES(sequence::Script, fb::sequence_Script)
    QOV_COMPARE_NAMES(UserControlsCalc, fb::UserControlsCalc)
#undef QOV_COMPARE_NAMES
    for (const Mismatch& m : mismatches) {
        // ADD_FAILURE does not end the test, so the loop goes on to the remaining mismatches.
        ADD_FAILURE() << m.type << ": keys " << ::testing::PrintToString(m.keys) << ", slots "
                      << ::testing::PrintToString(m.slots);
    }
}

} // namespace
} // namespace qov::comm
