#pragma once

// The observables the roads over the store read: online state, the clean-image setting and
// the DICOM servers, owned by one object whose signals announce them.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QObject>

namespace qov::examstore::test {

class Sources : public QObject {
    Q_OBJECT
public:
    Sources() { cloud::registerCloudTypes(); }

    PropertyQt<bool> online{this, &Sources::onlineChanged, true};
    PropertyQt<bool> clean{this, &Sources::cleanChanged, false};
    PropertyQt<cloud::DicomServersPtr> servers{this, &Sources::serversChanged, nullptr};

Q_SIGNALS:
    void onlineChanged(bool online);
    void cleanChanged(bool clean);
    void serversChanged(cloud::DicomServersPtr servers);
};

} // namespace qov::examstore::test
