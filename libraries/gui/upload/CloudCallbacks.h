#pragma once

// The cloud upload chain of one exam: each step's completion is made by the function named
// after it, runs on the delegator's thread and does nothing once the delegator is gone.
// The preparation asks the store for the share, the cines, the status and each series'
// image bundles, then the cloud whether the series is there; the rest pairs the cloud's
// authorisations with the items, queues their transfers and retries what may heal.

#include "core/exam/Exam.h"
#include "core/exam/Share.h"
#include "core/exam/Status.h"
#include "core/patient/LoadedImages.h"
#include "gui/cloud/link/CloudError.h"
#include "gui/cloud/link/CloudReply.h"
#include "gui/cloud/transfer/S3Info.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qov::exam {

/// (capture id, raw data file name) of every capture of the series that has one, in
/// capture order.
std::vector<std::pair<QUuid, QString>> rawCaptures(const Series& series);

} // namespace qov::exam

namespace qov::upload {

class CloudDelegator;

using MaybeError = boost::optional<QString>;
using MaybeCloudError = boost::optional<cloud::Error>;
using SharePtr = std::shared_ptr<const exam::Share>;
using SeriesPtr = std::shared_ptr<const exam::Series>;
using SeriesListPtr = std::shared_ptr<const std::vector<SeriesPtr>>;
using ImageBundles = std::vector<patient::LoadedImagesPtr>;
using CineItem = std::pair<QUuid, patient::LoadedImagesPtr>;
using RawItem = std::pair<QUuid, QString>;

using ShareCallback = std::function<void(const MaybeError&, const SharePtr&)>;
using CinesCallback = std::function<void(const MaybeError&, const std::vector<exam::CineStatus>&)>;
using StatusCallback =
    std::function<void(const MaybeError&, const std::map<QUuid, exam::StatusEntry>&)>;
using ImagesCallback = std::function<void(const MaybeError&, const ImageBundles&)>;
using CheckCallback =
    std::function<void(const MaybeCloudError&, const std::vector<cloud::S3Info>&)>;
using PathCallback = std::function<void(const MaybeError&, const QString&)>;

ShareCallback makeShareCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                const ExamPtr& exam);
CinesCallback makeCinesCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                const ExamPtr& exam, const SharePtr& share);
StatusCallback makeStatusCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                  const ExamPtr& exam, const SharePtr& share,
                                  const std::vector<exam::CineStatus>& cines,
                                  const SeriesListPtr& series);
ImagesCallback makeLoadImagesCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                      const ExamPtr& exam, const SharePtr& share,
                                      const std::vector<exam::CineRef>& cines,
                                      const SeriesPtr& series);
/// The cines of the series' captures that the store lists, each once, in capture order.
std::vector<exam::CineRef> findRelevantCines(const exam::Series& series,
                                             const std::vector<exam::CineStatus>& cines);

CheckCallback makeCheckUploadCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                      const ExamPtr& exam, const SeriesPtr& series,
                                      const SharePtr& share,
                                      const std::vector<exam::CineRef>& cines,
                                      const ImageBundles& images);
CheckCallback makeUploadExamCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                     const ExamPtr& exam, const QUuid& seriesID,
                                     const std::vector<CineItem>& cineItems,
                                     const std::vector<RawItem>& rawItems);
void queueUploads(CloudDelegator* delegator, const QUuid& uploadID, const ExamPtr& exam,
                  const QUuid& seriesID, const std::vector<CineItem>& cineItems,
                  const std::vector<RawItem>& rawItems, const std::vector<cloud::S3Info>& infos);
PathCallback makeFilenameCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                  const ExamPtr& exam, const QUuid& captureID,
                                  const QString& fileName, const std::vector<cloud::S3Info>& infos);
cloud::CallbackProgress makeProgressCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                             const QUuid& examID, const QUuid& itemID);
cloud::Callback makeResultCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                   const ExamPtr& exam, const QUuid& itemID);

/// Runs one exam-store request of the chain. A store that throws ends the part of the
/// upload that `itemID` names (the exam, a series or an item) as failed, with the reason
/// logged, instead of letting the exception leave the callback.
void callStore(CloudDelegator* delegator, const QUuid& uploadID, const QUuid& examID,
               const QUuid& itemID, const char* action, const std::function<void()>& call);
/// The same for a request to the cloud interface.
void callCloud(CloudDelegator* delegator, const QUuid& uploadID, const QUuid& examID,
               const QUuid& itemID, const char* action, const std::function<void()>& call);

/// The first info whose key holds the id without braces; null when none does.
const cloud::S3Info* findS3Info(const std::vector<cloud::S3Info>& infos, const QUuid& id);

} // namespace qov::upload
