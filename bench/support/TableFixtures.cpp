/*
 * Forwards each call to the table tests' fixture of the same name, so that benchmarks and tests
 * work on the same inputs.
 */
#include "bench/support/TableFixtures.h"

#include "core/table/tests/TablesFixtures.h"

namespace qov::benchsupport {

Probe v2Probe() {
    return table::test::v2Probe();
}

sequence::Script fullScript() {
    return table::test::fullScript();
}

sequence::Sequences loadSequences(const std::string& name) {
    return table::test::loadSequences(name);
}

parameter::Map loadParameters(const std::string& name) {
    return table::test::loadParameters(name);
}

} // namespace qov::benchsupport
