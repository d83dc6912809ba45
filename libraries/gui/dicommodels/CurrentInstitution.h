/*
 * Holds an observable institution id that follows two source properties, the probe list and the
 * serial.
 */
#pragma once

// The institution of the scanner in use, from the user's cloud probe list.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"

#include <QObject>
#include <QString>

namespace qov::model {

class CurrentInstitution : public QObject {
    Q_OBJECT

public:
    CurrentInstitution(const PropertyQt<cloud::ProbesPtr>& probes,
                       const PropertyQt<QString>& probeSerial, QObject* parent = nullptr);
    ~CurrentInstitution() override;

    const PropertyQt<cloud::MaybeID>& id() const { return id_; }

signals:
    void idChanged(cloud::MaybeID id);

private slots:
    // The constructor connects these slots by their names as strings, so renaming one here means
    // changing the string there.
    void setProbes(cloud::ProbesPtr probes);
    void setProbeSerial(QString serial);
    void update();

private:
    cloud::ProbesPtr probes_;
    QString serial_;
    // Must stay below probes_ and serial_: its first value is computed from them, and members are
    // initialised in declaration order.
    PropertyQt<cloud::MaybeID> id_;
};

} // namespace qov::model
