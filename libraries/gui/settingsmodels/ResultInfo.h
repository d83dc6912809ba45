#pragma once

// One row of the workflow list.

#include <QString>

namespace qov {

struct ResultInfo {
    /// The workflow's key in the list, its application's identifier.
    QString itemID;
    QString title;
    QString subtitle;
    /// The application supports the current probe model.
    bool canActivate = false;
    /// The workflow may run on the current probe.
    bool allowed = false;
};

} // namespace qov
