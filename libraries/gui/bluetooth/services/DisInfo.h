#pragma once

#include <QMetaType>
#include <QString>

namespace qov::bluetooth {

/// The Device Information texts of a device, each empty until read.
struct DisInfo {
    QString manufacturer;
    QString model;
    QString serial;
    QString hardware;
    QString firmware;
    QString software;
    QString pnpId;

    bool operator==(const DisInfo& o) const {
        return manufacturer == o.manufacturer && model == o.model && serial == o.serial &&
               hardware == o.hardware && firmware == o.firmware && software == o.software &&
               pnpId == o.pnpId;
    }
    bool operator!=(const DisInfo& o) const { return !(*this == o); }
};

} // namespace qov::bluetooth

Q_DECLARE_METATYPE(qov::bluetooth::DisInfo)
