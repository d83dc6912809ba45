/*
 * Looks up the image set for a data type by scanning one small table, so putting a type into a set
 * means adding a row to it.
 */
#include "core/image/Context.h"

#include <iterator>
#include <utility>

namespace qov {

namespace {

const std::pair<DataType, ContextType> contexts[] = {
    {DataType::bPreScan, ContextType::bColor},
    {DataType::needlePreScan, ContextType::bColor},
    {DataType::colorPreScan, ContextType::bColor},
    {DataType::mPreScan, ContextType::spectrum},
    {DataType::pwSpectrum, ContextType::spectrum},
    {DataType::vibroElastographyImage, ContextType::vibro},
    {DataType::strainPreScan, ContextType::bColor},
    {DataType::elementPreScan, ContextType::bColor},
};

} // namespace

boost::optional<ContextType> contextOf(DataType type) noexcept {
    for (const auto& [data, context] : contexts) {
        if (data == type) {
            return context;
        }
    }
    // Reached by a type without a row, such as iq, so callers have to handle an empty result.
    return boost::none;
}

} // namespace qov
