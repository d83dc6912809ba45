#pragma once

#include "core/enums/types/WorkflowEnums.h"

#include <QString>

namespace qov::workflow {

/// The QML file of a worksheet page ("worksheet/patient" ...); a null QString for any value
/// that is no page.
QString pageQmlFile(Page page);

inline QString pagePath(Page page) {
    return pageQmlFile(page);
}

} // namespace qov::workflow
