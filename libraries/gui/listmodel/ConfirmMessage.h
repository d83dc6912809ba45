#pragma once

#include <QString>

namespace qov {

/// A question put to the user. An empty text means the receiver's default.
struct ConfirmMessage {
    QString text;
    QString secondText;
    QString acceptText;
    QString rejectText;
};

} // namespace qov
