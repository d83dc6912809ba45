#pragma once

// The road's peers after the exam: DCMTK's storescp on a free loopback port, and the cloud's
// API and object store as two loopback HTTPS peers that answer the upload chain.

#include "core/exam/Exam.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <map>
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
    /// The object store stalls the next transfer of the cine: it reads the request's head
    /// and nothing more, and never answers, so the uploader's inactivity limit ends it as
    /// timed out. The cloud's next check of the cine's series lists the cine as missing.
    void stallOnce(const QUuid& cine);
    /// Complete transfers of the item that arrived with a matching digest.
    std::size_t arrivals(const QUuid& item) const;
    /// Transfers the object store began, whole or not.
    std::size_t transfers() const;
    /// Checks of a series after its first: the upload chain's requeues of the exam.
    std::size_t requeues() const;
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
    /// The series of each cine, and the object-store slot the cloud hands out for it.
    std::map<QUuid, QUuid> seriesOf_;
    std::map<QUuid, QJsonObject> offers_;
};

} // namespace qov::approot
