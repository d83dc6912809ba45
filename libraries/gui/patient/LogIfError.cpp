/*
 * Builds the log line from the stored action and exam id plus the error text handed to the call.
 */
#include "gui/patient/LogIfError.h"

#include "core/log/Log.h"

namespace qov::patient {

void LogIfError::operator()(const boost::optional<QString>& error) const {
    if (error) {
        QOV_LOG(fatal) << "Unable to " << action_.toStdString() << ": "
                       << examID_.toByteArray().constData() << ". Error: " << error->toStdString();
    }
}

} // namespace qov::patient
