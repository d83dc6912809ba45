#pragma once

// The walk of every member of the scanner script in parts, each instantiated in a source of
// its own: the whole walk in one unit compiled for 28 s.

#include "core/sequence/Script.h"
#include "gui/scanning/tests/Mutations.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qov::test {

inline constexpr std::size_t scriptParts = 3;

/// `fieldMutationsLeftEqual` over part `Part` (0 to `scriptParts` - 1) of the script's fields.
template <std::size_t Part>
std::vector<std::string> scriptMutationsLeftEqual(std::size_t& count) {
    constexpr std::size_t fields = meta::fieldCount<sequence::Script>;
    return fieldMutationsLeftEqual<sequence::Script, fields * Part / scriptParts,
                                   fields*(Part + 1) / scriptParts>(count);
}

extern template std::vector<std::string> scriptMutationsLeftEqual<0>(std::size_t&);
extern template std::vector<std::string> scriptMutationsLeftEqual<1>(std::size_t&);
extern template std::vector<std::string> scriptMutationsLeftEqual<2>(std::size_t&);

} // namespace qov::test
