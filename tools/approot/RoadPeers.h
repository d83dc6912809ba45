#pragma once

// The road's peers after the exam: DCMTK's storescp on a free loopback port, and the cloud's
// API and object store as two loopback HTTPS peers that answer the upload chain.

#include "core/exam/Exam.h"

#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloudpeer {
class CloudPeer;
} // namespace qov::cloudpeer

namespace qov::cloud {
class ICloud;
} // namespace qov::cloud

namespace qov::approot {

class RoadPeers {
public:
    /// storescp stores into `dicomFolder`.
    explicit RoadPeers(const QString& dicomFolder);
    ~RoadPeers();

    /// Empty, or why storescp did not start.
    QString startDicom();
    std::uint16_t dicomPort() const { return dicomPort_; }
    static QString dicomTitle() { return QStringLiteral("STORESCP"); }

    /// A cloud client of the signed-in user towards the API peer.
    std::shared_ptr<cloud::ICloud> cloudClient() const;
    /// Answers the series checks and creations of the exam's sessions with object-store
    /// slots for each of their cines.
    void expectUpload(const exam::Exam& exam);
    /// The object store cuts the next transfer of the cine once, after a few bytes.
    void cutOnce(const QUuid& cine);
    /// Complete transfers of the item that arrived with a matching digest.
    std::size_t arrivals(const QUuid& item) const;
    std::size_t transfers() const;
    /// Writes the file of each whole transfer the object store received into `folder`,
    /// named by its item; false when a file cannot be written.
    bool saveUploads(const QString& folder) const;
    /// The cines the upload must deliver.
    const std::vector<QUuid>& expectedItems() const { return items_; }

private:
    QString dicomFolder_;
    QProcess storescp_;
    std::uint16_t dicomPort_ = 0;
    std::unique_ptr<cloudpeer::CloudPeer> api_;
    std::unique_ptr<cloudpeer::CloudPeer> store_;
    std::vector<QUuid> items_;
};

} // namespace qov::approot
