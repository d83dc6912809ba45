#pragma once

// Follows the scan conversion of a context and signals its real changes.

#include "core/display/ScanConvert.h"

#include <QObject>

namespace qov::parameter {

class Watchers;

class ScanConvertNotify : public QObject {
    Q_OBJECT
public:
    ScanConvertNotify(Watchers& holder, QObject* parent = nullptr);

    ScanConvert scanConvert() const { return scanConvert_; }

signals:
    void scanConvertChanged();

private:
    /// The pixel size must match exactly; the origin as a Qt point (relative 1e-12).
    void setScanConvert(const ScanConvert& next);

    ScanConvert scanConvert_{1.0, 0.0, 0.0};
};

} // namespace qov::parameter
