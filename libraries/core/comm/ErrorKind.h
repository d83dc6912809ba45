#pragma once

#include "core/enums/types/DriverEnums.h"

#include <boost/system/error_code.hpp>

namespace qov::comm {

/// "Port is closed" for the codes that mean the scanner's end of the connection is gone
/// (aborted, reset, not connected, bad descriptor, end of stream, TLS stream truncated);
/// "Exception ocurred" for every other code, cancellation included.
driver::ErrorType toErrorType(const boost::system::error_code& code);

} // namespace qov::comm
