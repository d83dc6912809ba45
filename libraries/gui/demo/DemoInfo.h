#pragma once

// The demo scanners: a probe model with the application it demonstrates.

#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

namespace qov::demo {

struct DemoInfo {
    QString model;
    QString application;
};

inline bool operator==(const DemoInfo& a, const DemoInfo& b) {
    return a.model == b.model && a.application == b.application;
}
inline bool operator!=(const DemoInfo& a, const DemoInfo& b) {
    return !(a == b);
}

/// May be null.
using DemosPtr = std::shared_ptr<const std::vector<DemoInfo>>;

/// The same pointer, or two lists with element-wise equal contents.
inline bool sameDemos(const DemosPtr& a, const DemosPtr& b) {
    return a == b || (a && b && *a == *b);
}

} // namespace qov::demo

Q_DECLARE_METATYPE(qov::demo::DemosPtr)
