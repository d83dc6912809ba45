#pragma once

// A DICOM storage server of the road: DCMTK's storescp, storing what it receives into a folder
// of its own, on a loopback port chosen before it starts.

#include "gui/cloud/records/DicomServer.h"

#include <QProcess>
#include <QString>

#include <cstdint>

namespace qov::approot {

class StorageServer {
public:
    /// storescp stores into `folder`.
    explicit StorageServer(const QString& folder);
    ~StorageServer();
    StorageServer(const StorageServer&) = delete;
    StorageServer& operator=(const StorageServer&) = delete;

    /// Empty, or why storescp did not start (on the reserved port, if one was).
    QString start();
    /// A free port for storescp, chosen before it starts.
    std::uint16_t reservePort();
    std::uint16_t port() const { return port_; }
    const QString& folder() const { return folder_; }
    static QString title() { return QStringLiteral("STORESCP"); }
    /// The entry of a user's server list that names a storage server of this title on a
    /// loopback port.
    static cloud::DicomServer listing(int id, std::uint16_t port);

private:
    QString folder_;
    QProcess process_;
    std::uint16_t port_ = 0;
};

} // namespace qov::approot
