/*
 * Merges two boolean properties into one that others can watch. The slots store the inputs, and
 * the flag is derived from them.
 */
#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::bluetooth {

/// Whether any discovery is wanted: probes or pedals being looked for.
class Discovery : public QObject {
    Q_OBJECT

public:
    Discovery(const PropertyQt<bool>& findingProbes, const PropertyQt<bool>& findingPedals);
    ~Discovery() override;

    const PropertyQt<bool>& active() const { return active_; }

signals:
    void activeChanged(bool active);

public slots:
    void onFindingProbesChanged(bool findingProbes);
    void onFindingPedalsChanged(bool findingPedals);

private:
    void recompute();

    bool findingProbes_;
    bool findingPedals_;
    // Starts false and gets its real value from the recompute() call in the constructor.
    PropertyQt<bool> active_{this, &Discovery::activeChanged, false};
};

} // namespace qov::bluetooth
