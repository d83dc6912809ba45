/*
 * Keeps the list of exam uploads and exports, one row per upload id, with its destination,
 * progress and outcome. The add methods create a row or restart the one with the same id;
 * progress, succeeded and failed then move it through its states. Removing or retrying a row emits
 * a signal chosen by its destination, so the sending itself happens elsewhere. The running and
 * failed counts are recomputed from the rows, a sorted proxy shows the latest start first, and a
 * timer drops old successes.
 */
#include "gui/upload/UploadModel.h"

#include "core/exam/ExamMetaTypes.h"
#include "gui/exammodels/Naming.h"
#include "gui/listmodel/AnimatedSortProxy.h"
#include "gui/translation/Labels.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaType>
#include <QTimerEvent>

#include <algorithm>

namespace qov::upload {

namespace {

using R = UploadRoles;

int roleNumber(R role) {
    return static_cast<int>(role);
}

// Start time is the one role that startsLater reads, so changes to other roles cannot alter the
// order.
bool isSortRole(int role) {
    return role == roleNumber(R::startDateTime);
}

// Latest start first.
bool startsLater(const QAbstractItemModel* source, int a, int b) {
    // Equal start times give false in both directions, which keeps this a strict ordering as
    // sorting requires.
    const int role = roleNumber(R::startDateTime);
    return source->index(b, 0).data(role).toDateTime() <
           source->index(a, 0).data(role).toDateTime();
}

// The variant's index picks the text, so the table must stay in the order of the alternatives in
// Destination. A new alternative needs an entry here too, or the index runs past the end.
const char* destinationType(const Destination& destination) {
    static constexpr const char* types[] = {"quorvelcloudexport", "dicomexport", "localexport"};
    return types[destination.index()];
}

// Merges several lambdas into one callable for std::visit. A destination type that no lambda
// accepts fails to compile instead of being skipped at run time.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

// A cloud destination has nothing to tell it from another, so a repeated add to the cloud does not
// count as a change of destination.
bool operator==(const CloudDestination&, const CloudDestination&) {
    return true;
}
bool operator==(const DicomDestination& a, const DicomDestination& b) {
    return a.appEntityTitle == b.appEntityTitle && a.ipAddress == b.ipAddress;
}
bool operator==(const ExportDestination& a, const ExportDestination& b) {
    return a.format == b.format;
}

QString destinationText(const Destination& destination) {
    return std::visit(Overloaded{[](const CloudDestination&) {
                                     return QCoreApplication::translate("upload", "Quorvel Cloud");
                                 },
                                 [](const DicomDestination& d) { return d.appEntityTitle; },
                                 [](const ExportDestination& d) {
                                     return translation::exportFormatName(d.format);
                                 }},
                      destination);
}

void registerUploadModelTypes() {
    // The static initialiser runs the registration once, however many models are built. Registered
    // names let these types travel through queued signal connections.
    static const bool registered = [] {
        qRegisterMetaType<ExamPtr>("qov::ExamPtr");
        qRegisterMetaType<process::ExportFormat>("qov::process::ExportFormat");
        qRegisterMetaType<NotificationType>("qov::NotificationType");
        return true;
    }();
    (void)registered;
}

UploadModel::UploadModel(const PropertyQt<QString>& patientDir, QObject* parent, Clock clock,
                         int cleanupMs)
    : Vector(parent), clock_(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      inProgress_(this, &UploadModel::inProgressUploadCountChanged, 0),
      failed_(this, &UploadModel::failedUploadCountChanged, 0) {
    registerUploadModelTypes();
    sorted_ = new model::AnimatedSortProxy(isSortRole, startsLater, this, this);
    timerId_ = startTimer(cleanupMs, Qt::CoarseTimer);
    // The slot is given as text, so the compiler will not notice if onPatientDirChanged is
    // renamed.
    patientDir.connectByName(this, "onPatientDirChanged", {"QString"});
}

UploadModel::~UploadModel() {
    // The view goes before its source.
    delete sorted_;
}

QHash<int, QByteArray> UploadModel::roleNames() const {
    return {{roleNumber(R::uploadID), "uploadID"},
            {roleNumber(R::workflowTypes), "workflowTypes"},
            {roleNumber(R::patientID), "patientID"},
            {roleNumber(R::patientName), "patientName"},
            {roleNumber(R::examDateTime), "examDateTime"},
            {roleNumber(R::destination), "destination"},
            {roleNumber(R::percent), "percent"},
            {roleNumber(R::status), "status"},
            {roleNumber(R::startDateTime), "startDateTime"},
            {roleNumber(R::uploadedDateTime), "uploadedDateTime"},
            {roleNumber(R::destinationType), "destinationType"}};
}

QVariant UploadModel::sortedList() const {
    return QVariant::fromValue(static_cast<QObject*>(sorted_));
}

QVariant UploadModel::roleData(const UploadInfo& item, UploadRoles role) const {
    switch (role) {
    case R::uploadID:
        return item.uploadID;
    case R::workflowTypes:
        return naming::workflowNames(item.exam);
    case R::patientID:
        return naming::patientId(item.exam);
    case R::patientName:
        return naming::patientName(item.exam);
    case R::examDateTime:
        return naming::examTime(item.exam);
    case R::destination:
        return destinationText(item.destination);
    case R::percent:
        return item.percent;
    case R::status:
        return static_cast<int>(item.status);
    case R::startDateTime:
        return item.startDateTime;
    case R::uploadedDateTime:
        return item.uploadedDateTime;
    case R::destinationType:
        return QString(destinationType(item.destination));
    }
    return {};
}

// Returns -1 for an unknown id. removeRow accepts that value, so a lookup can be passed straight
// to it.
int UploadModel::rowOf(const QUuid& uploadID) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const UploadInfo& item) {
        return item.uploadID == uploadID;
    });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void UploadModel::addCloudItem(QUuid uploadID, ExamPtr examPtr) {
    add(uploadID, examPtr, CloudDestination{});
}

void UploadModel::addDicomItem(QUuid uploadID, ExamPtr examPtr, QString appEntityTitle,
                               QString ipAddress) {
    add(uploadID, examPtr, DicomDestination{std::move(appEntityTitle), std::move(ipAddress)});
}

void UploadModel::addExportItem(QUuid uploadID, ExamPtr examPtr, process::ExportFormat format) {
    add(uploadID, examPtr, ExportDestination{format});
}

// An id that is already listed restarts its row instead of adding a second one. A row that failed
// at 40 percent goes back to 0 percent, status none and a new start time.
void UploadModel::add(const QUuid& uploadID, const ExamPtr& exam, Destination destination) {
    // Tells a running reuploadItem that its own id came back. The flag stays set if other ids are
    // added after it. The null check matters because retrying_ is null between retries, and a null
    // id would otherwise match.
    reannounced_ = reannounced_ || (!uploadID.isNull() && uploadID == retrying_);
    UploadInfo fresh{uploadID, exam, std::move(destination), Status::none, 0, clock_(), {}};
    const int row = rowOf(uploadID);
    if (row < 0) {
        appendItem(std::move(fresh));
    } else {
        const UploadInfo& old = items[static_cast<std::size_t>(row)];
        QVector<int> roles;
        if (old.percent != fresh.percent) {
            roles << roleNumber(R::percent);
        }
        if (old.status != fresh.status) {
            roles << roleNumber(R::status);
        }
        if (old.startDateTime != fresh.startDateTime) {
            roles << roleNumber(R::startDateTime);
        }
        if (!(old.destination == fresh.destination)) {
            roles << roleNumber(R::destination);
        }
        if (old.exam != fresh.exam) {
            roles << roleNumber(R::workflowTypes) << roleNumber(R::patientID)
                  << roleNumber(R::patientName) << roleNumber(R::examDateTime);
        }
        // The comparisons have to come before this move: it empties fresh, and old refers to the
        // very slot that is overwritten.
        items[static_cast<std::size_t>(row)] = std::move(fresh);
        if (!roles.isEmpty()) {
            notifyChanged(row, roles);
        }
    }
    updateCounts();
    // A restarted row has a new start time and a new row may belong at the top, so the order is
    // checked after both.
    if (!sorted_->isSorted()) {
        sorted_->resort();
    }
}

void UploadModel::progress(QUuid uploadID, int percent) {
    const int row = rowOf(uploadID);
    // Values outside 0 to 100 and unknown ids are ignored entirely, without a change of status.
    if (percent < 0 || percent > 100 || row < 0) {
        return;
    }
    UploadInfo& item = items[static_cast<std::size_t>(row)];
    QVector<int> roles;
    if (item.percent != percent) {
        item.percent = percent;
        roles << roleNumber(R::percent);
    }
    // Any accepted report marks the row as running. A first report of 0 on a new row leaves the
    // percent alone but still changes the status from none to inProgress.
    const bool statusChanged = item.status != Status::inProgress;
    if (statusChanged) {
        item.status = Status::inProgress;
        roles << roleNumber(R::status);
    }
    if (!roles.isEmpty()) {
        notifyChanged(row, roles);
    }
    // The counts depend on status alone, so the frequent reports that only change the percent skip
    // the recount.
    if (statusChanged) {
        updateCounts();
    }
}

// Takes the untranslated text that the callers mark for translation. Both places are filled in one
// pass, so a percent sign with a digit inside a destination name is not taken for a placeholder.
QString UploadModel::endText(const char* source, const UploadInfo& item) const {
    const QString date = QLocale().toString(naming::examTime(item.exam), QLocale::ShortFormat);
    return QCoreApplication::translate("upload", source, "%1 = date, %2 = export destination")
        .arg(date, destinationText(item.destination));
}

void UploadModel::succeeded(QUuid uploadID) {
    const int row = rowOf(uploadID);
    if (row >= 0) {
        UploadInfo& item = items[static_cast<std::size_t>(row)];
        // Read once, so that the comparison and the stored time below agree.
        const QDateTime now = clock_();
        QVector<int> roles;
        if (item.percent != 100) {
            item.percent = 100;
            roles << roleNumber(R::percent);
        }
        if (item.status != Status::succeeded) {
            item.status = Status::succeeded;
            roles << roleNumber(R::status);
        }
        if (item.uploadedDateTime != now) {
            item.uploadedDateTime = now;
            roles << roleNumber(R::uploadedDateTime);
        }
        if (!roles.isEmpty()) {
            notifyChanged(row, roles);
        }
        // Copies: a receiver may change the rows.
        const UploadInfo done = item;
        emit notify(
            NotificationType::info,
            endText(QT_TRANSLATE_NOOP("upload", "Successfully exported exam from %1 to %2"), done));
        // Only a DICOM destination has this extra signal. A row without an exam reports a null
        // exam id.
        if (const auto* dicom = std::get_if<DicomDestination>(&done.destination)) {
            emit dicomSucceeded(done.exam ? done.exam->id : QUuid(), dicom->appEntityTitle,
                                dicom->ipAddress);
        }
    }
    updateCounts();
}

// Only the status changes: the percent stays where the upload stopped, so a row that fails at 40
// still shows 40.
void UploadModel::failed(QUuid uploadID) {
    const int row = rowOf(uploadID);
    if (row >= 0) {
        UploadInfo& item = items[static_cast<std::size_t>(row)];
        if (item.status != Status::failed) {
            item.status = Status::failed;
            notifyChanged(row, {roleNumber(R::status)});
        }
        const UploadInfo done = item;
        emit notify(
            NotificationType::error,
            endText(QT_TRANSLATE_NOOP("upload", "Unable to export exam from %1 to %2"), done));
    }
    updateCounts();
}

void UploadModel::removeUploadItem(QUuid uploadID) {
    const int row = rowOf(uploadID);
    if (row < 0) {
        return;
    }
    // A copy, because the signals below are emitted with its values and a receiver may change the
    // rows meanwhile.
    const UploadInfo item = items[static_cast<std::size_t>(row)];
    // A finished row has nothing left to stop; its cancel would reach a later send of the
    // exam to the same place.
    if (item.status != Status::none && item.status != Status::inProgress) {
        removeRow(row);
        return;
    }
    const QUuid examID = item.exam ? item.exam->id : QUuid();
    std::visit(
        Overloaded{
            [&](const CloudDestination&) { emit cancelCloudUpload(examID, uploadID); },
            [&](const DicomDestination& d) {
                emit cancelDicomUpload(examID, d.appEntityTitle, d.ipAddress, uploadID);
            },
            [&](const ExportDestination& d) { emit cancelExport(examID, d.format, uploadID); }},
        item.destination);
    // The row is looked up again because a receiver of the cancel signal may have moved or removed
    // it. If it is gone, the lookup gives -1 and only the counts are refreshed.
    removeRow(rowOf(uploadID));
}

void UploadModel::reuploadItem(QUuid uploadID) {
    const int row = rowOf(uploadID);
    if (row < 0) {
        return;
    }
    const UploadInfo item = items[static_cast<std::size_t>(row)];
    // The retry may announce this very upload again at once (its exam is still queued under
    // it): the row then stands for the upload that runs, and stays.
    retrying_ = uploadID;
    reannounced_ = false;
    // retrying_ is set only while these signals are emitted. An add is recognised as the same
    // upload only if it arrives before the emit returns, as from a directly connected receiver.
    std::visit(
        Overloaded{[&](const CloudDestination&) { emit retryCloudUpload(item.exam); },
                   [&](const DicomDestination& d) {
                       emit retryDicomUpload(item.exam, d.appEntityTitle, d.ipAddress);
                   },
                   [&](const ExportDestination& d) { emit retryExport(item.exam, d.format); }},
        item.destination);
    retrying_ = QUuid();
    // If the id did not come back, the old row goes, and a retry announced under a new id has a
    // row of its own.
    if (!reannounced_) {
        removeRow(rowOf(uploadID));
    }
}

void UploadModel::removeRow(int row) {
    if (row >= 0) {
        removeItems(row, row);
    }
    updateCounts();
}

// The new directory itself is not used: any change empties the list and brings both counts to 0.
void UploadModel::onPatientDirChanged(QString) {
    setItems({});
    updateCounts();
}

void UploadModel::timerEvent(QTimerEvent* event) {
    // Other timers of this object are left to the base class.
    if (event->timerId() != timerId_) {
        Vector::timerEvent(event);
        return;
    }
    const QDateTime now = clock_();
    // Runs from the last row to the first, so a removal shifts only rows already visited. The test
    // comes before the decrement: with 3 rows the body sees 2, 1 and 0, and an empty list never
    // enters it.
    for (std::size_t row = items.size(); row-- > 0;) {
        const UploadInfo& item = items[row];
        // A success stays for an hour: one finished at 10:00:00 goes at the first tick from
        // 11:00:00 on. Failed rows stay until they are removed or retried. The counts need no
        // update here, as succeeded rows are in neither.
        if (item.status == Status::succeeded && item.uploadedDateTime.secsTo(now) >= 3600) {
            removeItems(static_cast<int>(row), static_cast<int>(row));
        }
    }
}

// Counts from scratch, so an extra call does no harm. A row still waiting to start counts as
// running: the states none, inProgress, failed and succeeded, one row each, give 2 running and 1
// failed.
void UploadModel::updateCounts() {
    int running = 0;
    int failures = 0;
    for (const UploadInfo& item : items) {
        running += item.status == Status::none || item.status == Status::inProgress ? 1 : 0;
        failures += item.status == Status::failed ? 1 : 0;
    }
    inProgress_.set(running);
    failed_.set(failures);
}

} // namespace qov::upload

#include "moc_UploadModel.cpp"
