/*
 * Instantiates part 0 of the script walk, which the header declares extern.
 */
#include "gui/scanning/tests/ScriptMutations.h"

namespace qov::test {
template std::vector<std::string> scriptMutationsLeftEqual<0>(std::size_t&);
} // namespace qov::test
