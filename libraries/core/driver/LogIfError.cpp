/*
 * Logs a failed request's error after its prefix; a null prefix counts as empty text.
 */
#include "core/driver/LogIfError.h"

#include "core/log/Log.h"

namespace qov::driver {

void LogIfError::operator()(const boost::optional<Error>& error) const {
    if (error) {
        QOV_LOG(error) << (prefix_ ? prefix_ : "") << toString(*error);
    }
}

} // namespace qov::driver
