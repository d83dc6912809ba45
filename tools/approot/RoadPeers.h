#pragma once

// The road's peers after the exam: DCMTK's storescp on a free loopback port, and the cloud's
// API and object store as two loopback HTTPS peers that answer the upload chain.

#include "tools/approot/StorageServer.h"

#include "core/exam/Exam.h"
#include "gui/cloud/records/DicomServer.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qov::cloudpeer {
class CloudPeer;
class Hold;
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

    /// Empty, or why storescp did not start (on the reserved port, if one was).
    QString startDicom() { return dicom_.start(); }
    /// A free port for storescp, chosen before it starts.
    std::uint16_t reserveDicomPort() { return dicom_.reservePort(); }
    std::uint16_t dicomPort() const { return dicom_.port(); }
    static QString dicomTitle() { return StorageServer::title(); }

    /// A cloud client towards the API peer, holding `token` (empty: nobody signed in).
    std::shared_ptr<cloud::ICloud> cloudClient(const QString& token) const;
    /// The token of the road's user when nobody signs in.
    static QString roadToken() { return QStringLiteral("road-user-token"); }
    /// The address a sign-in names: the API peer's host.
    QUrl apiHost() const;
    /// The next sign-in is answered for this account (with a hold, once released), and the
    /// DICOM server list with its servers; every other refresh with empty lists.
    void answerSignIn(int id, const QString& name, const QString& token,
                      const std::vector<cloud::DicomServer>& servers,
                      std::shared_ptr<const cloudpeer::Hold> hold = nullptr);
    /// Sign-in requests the API peer has received whole.
    std::size_t signInsReceived() const;
    /// Answers the series checks and creations of the exam's sessions with object-store
    /// slots for each of their cines: the first check finds nothing, later ones list the
    /// cines that have not arrived whole, as the cloud does.
    void expectUpload(const exam::Exam& exam);
    /// The checks of the series of the exams expected from now on answer that the service
    /// is unavailable, which the upload retries, until `acceptChecks`.
    void refuseChecks() { refusing_ = true; }
    /// The next check of each of the exam's series finds nothing, the creation hands out
    /// the slots, and later checks list the cines that have not arrived whole.
    void acceptChecks(const exam::Exam& exam);
    /// The Authorization headers of the API requests that name one of the exam's series.
    std::vector<QByteArray> seriesAuthorisations(const exam::Exam& exam) const;
    /// The object store stalls the next transfer of the cine: it reads the request's head
    /// and nothing more, and never answers, so the uploader's inactivity limit ends it as
    /// timed out. The cloud's later checks list it as missing, as any cine not arrived whole.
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
    StorageServer dicom_;
    std::unique_ptr<cloudpeer::CloudPeer> api_;
    std::unique_ptr<cloudpeer::CloudPeer> store_;
    std::vector<QUuid> items_;
    bool refusing_ = false;
    /// The series of each cine, and the object-store slot the cloud hands out for it.
    std::map<QUuid, QUuid> seriesOf_;
    std::map<QUuid, QJsonObject> offers_;
    /// The series' checks after its first list the cines of it that have not arrived whole,
    /// as the cloud's do.
    void answerChecksByArrivals(const QUuid& series);
};

} // namespace qov::approot
