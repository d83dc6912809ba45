#include "core/sequence/DataType.h"

#include "core/enums/types/ImageEnums.h"

#include <array>

namespace qov::sequence {

std::int32_t dataTypeOf(IoType type) {
    // Indexed by IoType: envelope formats give B pre-scan, the others their sample kind.
    static constexpr std::array<DataType, 7> types{
        DataType::bPreScan, DataType::rf,       DataType::i,       DataType::q,
        DataType::iq,       DataType::bPreScan, DataType::bPreScan};
    const auto index = static_cast<std::int32_t>(type);
    if (index < 0 || index >= static_cast<std::int32_t>(types.size())) {
        return -1;
    }
    return static_cast<std::int32_t>(types[static_cast<std::size_t>(index)]);
}

} // namespace qov::sequence
