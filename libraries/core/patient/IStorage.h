#pragma once

// The persistent store of exams, captured images and raw data. It lives outside this
// library; models hold a pointer to it and never own it. Every operation answers exactly
// once, on any thread, with an error text first (empty on success).

#include "core/exam/Exam.h"
#include "core/exam/Share.h"
#include "core/exam/Status.h"
#include "core/patient/LoadedImages.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov {
struct ProbeRef;
}

namespace qov::patient {

using MaybeError = boost::optional<QString>;

/// One exam as the store loaded it back.
struct ExamEntry {
    ExamPtr exam;
    boost::optional<exam::StatusEntry> status; ///< the exam's cloud status
    MaybeError error;                          ///< why the exam could not be read whole
};

class IStorage {
public:
    using Done = std::function<void(MaybeError error)>;
    using SpaceDone = std::function<void(MaybeError error, long long bytes)>;
    using ExamsDone = std::function<void(MaybeError error, std::vector<ExamEntry> exams)>;
    /// The store's own second callable; callers here pass it empty.
    using Extra = std::function<void()>;
    using StatusDone =
        std::function<void(const MaybeError&, const std::map<QUuid, exam::StatusEntry>&)>;
    using DicomStatusDone = std::function<void(
        const MaybeError&, const std::map<QUuid, std::vector<dicom::StatusEntry>>&)>;
    using ExportStatusDone =
        std::function<void(const MaybeError&, const std::map<QUuid, exam::ExportStatusEntry>&)>;
    using ShareDone =
        std::function<void(const MaybeError&, const std::shared_ptr<const exam::Share>&)>;
    using CinesDone = std::function<void(const MaybeError&, const std::vector<exam::CineStatus>&)>;
    using PathDone = std::function<void(const MaybeError&, const QString&)>;
    using ImagesDone = std::function<void(const MaybeError&, const std::vector<LoadedImagesPtr>&)>;

    virtual ~IStorage() = default;

    virtual void spaceUsed(SpaceDone done) = 0;
    virtual void setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                               const boost::optional<QString>& note, Done done) = 0;
    /// The status of the exam towards the destination (AE title and address together).
    virtual void setDicomStatus(const QUuid& /*examID*/, const QString& /*appEntityTitle*/,
                                const QString& /*ipAddress*/, std::int32_t /*status*/,
                                const QDateTime& /*when*/,
                                const boost::optional<QString>& /*reason*/, Done done) {
        notSupported(done);
    }
    virtual void setExportStatus(const QUuid& /*examID*/, std::int32_t /*status*/,
                                 const QDateTime& /*when*/,
                                 const boost::optional<QString>& /*reason*/, Done done) {
        notSupported(done);
    }
    /// Becomes the stored version of the exam with that ID (created on the first call).
    virtual void updateExam(ExamPtr exam, Done done) = 0;
    /// Becomes the exam's sharing choices.
    virtual void updateExamShare(const QUuid& /*examID*/,
                                 const std::shared_ptr<const exam::Share>& /*share*/, Done done) {
        notSupported(done);
    }
    /// One entry per id that has a status.
    virtual void loadStatus(const std::vector<QUuid>& /*ids*/, StatusDone done) {
        notSupported(done, std::map<QUuid, exam::StatusEntry>());
    }
    /// Every destination of each exam.
    virtual void loadDicomStatus(const std::vector<QUuid>& /*examIDs*/, DicomStatusDone done) {
        notSupported(done, std::map<QUuid, std::vector<dicom::StatusEntry>>());
    }
    virtual void loadExportStatus(const std::vector<QUuid>& /*examIDs*/, ExportStatusDone done) {
        notSupported(done, std::map<QUuid, exam::ExportStatusEntry>());
    }
    /// State 0 selects the exams in progress.
    virtual void loadExams(std::vector<std::int32_t> states, ExamsDone done) = 0;
    /// The exam's sharing choices; null when none are stored.
    virtual void loadShare(const QUuid& /*examID*/, ShareDone done) {
        notSupported(done, std::shared_ptr<const exam::Share>());
    }
    /// Every stored cine of the exam, once.
    virtual void loadCines(const QUuid& /*examID*/, CinesDone done) {
        notSupported(done, std::vector<exam::CineStatus>());
    }
    /// The full path of a stored raw data file.
    virtual void filePath(const QString& /*fileName*/, PathDone done) {
        notSupported(done, QString());
    }
    /// One bundle per requested id, in request order. The flag says what the ids are: true,
    /// captures of the exam, each bundle the frames that the capture's contexts name, decoded
    /// for drawing (export, DICOM upload, capture review); false, stored cines, each bundle
    /// every frame stored under the cine, as stored (cloud upload). An id of the other kind
    /// fails the call.
    virtual void loadImages(const QUuid& /*examID*/, const std::vector<QUuid>& /*ids*/,
                            bool /*captures*/, ImagesDone done) {
        notSupported(done, std::vector<LoadedImagesPtr>());
    }
    virtual void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                             ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                             Done done, Extra extra) = 0;
    virtual void storeRawData(const QUuid& examID, const exam::CineRef& cine,
                              const QString& fileName, RawDataPtr data, Done done, Extra extra) = 0;
    /// Removes the exam with all that is stored for it.
    virtual void deleteExam(const QUuid& examID, Done done) = 0;

    void setExamCompleted(const QUuid& examID, bool completed, const QDateTime& when,
                          const boost::optional<QString>& note, Done done) {
        setExamStatus(examID, completed ? 1 : 0, when, note, std::move(done));
    }
    void loadExamShare(const QUuid& examID, ShareDone done) { loadShare(examID, std::move(done)); }
    void loadInProgressExams(std::vector<std::int32_t> states, ExamsDone done) {
        loadExams(std::move(states), std::move(done));
    }

private:
    // The store operations of the upload side answer this until a store implements them,
    // so that stores written before them keep building.
    template <class F, class... Rest>
    static void notSupported(const F& done, const Rest&... rest) {
        if (done) {
            done(MaybeError(QStringLiteral("Not supported by this store")), rest...);
        }
    }
};

} // namespace qov::patient
