#pragma once

// The completion of exam-store calls whose outcome nobody waits for: a failure is only
// logged.

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

namespace qov::patient {

class LogIfError {
public:
    /// The action names what the call did, as in "Unable to <action>: {id}. Error: ...".
    LogIfError(const QUuid& examID, QString action) : examID_(examID), action_(std::move(action)) {}

    /// Logs at level fatal when an error is given; success is silent.
    void operator()(const boost::optional<QString>& error) const;

private:
    QUuid examID_;
    QString action_;
};

} // namespace qov::patient
