#pragma once

#include "core/enums/types/ImageEnums.h"

#include <boost/optional/optional.hpp>

namespace qov {

/// The image set that frames of a data type join; none for post-scan and raw data.
boost::optional<ContextType> contextOf(DataType type) noexcept;

} // namespace qov
