/*
 * Keeps the completed exams as rows and removes those whose upload lies further back than the
 * purge interval. Status reports, for one exam or a whole map, pass through setStatus, which also
 * fixes the upload date that purging counts from; a refresh of the delete flag follows and, in
 * some cases, a purge check. User actions mark rows as under way and leave the work to the
 * receivers of the signals. Rows are found by exam id through an index rebuilt on demand, so code
 * that removes or replaces rows must invalidate it. Row numbers are those of this model, not of
 * the sorted view on top.
 */
#include "gui/upload/CompletedModel.h"

#include "core/exam/ExamMetaTypes.h"
#include "core/log/Log.h"
#include "gui/cloud/permissions/InstitutionPolicy.h"
#include "gui/exammodels/Naming.h"
#include "gui/records/QtEnums.h"
#include "gui/upload/CompletedImages.h"

#include <QSortFilterProxyModel>
#include <QTimerEvent>

#include <limits>

namespace qov::upload {

namespace {

using R = CompletedRoles;

constexpr int role(R r) {
    return static_cast<int>(r);
}

/// The list's status of a stored cloud code: a failed upload (4) shows as failed, so it
/// never counts as uploaded.
std::int32_t cloudStatusOf(std::int32_t code) {
    // The results are on the rows' own scale: 1 is under way, 2 failed, 3 uploaded and 0 nothing
    // to show. A code without a case, such as 7, gives 0 and so neither blocks deletion nor starts
    // a purge.
    switch (code) {
    case 3:
        return 3;
    case 4:
        return 2;
    case 5:
        return 1;
    case 6:
        return 2;
    default:
        return 0;
    }
}

// An export counts as busy just like an upload, because deleting the exam would take away what
// either one reads.
bool isBusy(const CompletedInfo& row) {
    return row.cloudUploadStatus == 1 || row.dicomUploadStatus == 1 || row.mediaExportStatus == 1;
}

// One successful destination is enough. A media export is left out on purpose of the purge rule:
// an exported exam alone is never purged.
bool isUploaded(const CompletedInfo& row) {
    return row.cloudUploadStatus == 3 || row.dicomUploadStatus == 3;
}

/// Whole seconds from `fromMSecs` to `toMSecs`, as QDateTime::secsTo counts them.
std::int32_t secondsBetween(qint64 fromMSecs, qint64 toMSecs) {
    // The division drops the fraction towards zero: 1999 ms gives 1 and -500 ms gives 0.
    return static_cast<std::int32_t>((toMSecs - fromMSecs) / 1000);
}

// Fills the row's cache on first use. Whoever changes uploadDateTime must clear uploadMSecs, as
// setStatus does, or the old instant stays in force.
qint64 uploadMSecsOf(const CompletedInfo& row) {
    if (!row.uploadMSecs) {
        row.uploadMSecs = row.uploadDateTime.toMSecsSinceEpoch();
    }
    return *row.uploadMSecs;
}

/// In any zone a local time's clock reading lies less than this from its instant.
constexpr qint64 zoneMarginMSecs = 2 * 86400 * 1000LL;

/// Whether `interval` whole seconds have passed from the upload to `nowMSecs`. A local time is
/// converted only when its clock reading leaves the answer open, so a purge check over a long
/// list converts the few rows near their deadline.
bool intervalPassed(const CompletedInfo& row, qint64 nowMSecs, std::int32_t interval) {
    // The upload date must be valid, which the callers test first. With an interval of one day and
    // a clock reading ten days back, the bounds are 8 and 12 days elapsed; both exceed one day, so
    // the answer is true without a conversion. A reading one day back gives -1 and 3 days, which
    // disagree, so the exact instant is needed.
    const QDateTime& upload = row.uploadDateTime;
    if (!row.uploadMSecs && upload.timeSpec() == Qt::LocalTime) {
        // Taking the clock reading as UTC needs no zone lookup; the margin on both sides makes up
        // for the unknown offset.
        const qint64 reading = QDateTime(upload.date(), upload.time(), Qt::UTC).toMSecsSinceEpoch();
        const bool latest = secondsBetween(reading + zoneMarginMSecs, nowMSecs) >= interval;
        const bool earliest = secondsBetween(reading - zoneMarginMSecs, nowMSecs) >= interval;
        if (latest == earliest) {
            return latest;
        }
    }
    return secondsBetween(uploadMSecsOf(row), nowMSecs) >= interval;
}

// The first session stands for the whole exam; a null exam or one without sessions has no
// institution.
cloud::MaybeID firstSessionInstitution(const ExamPtr& exam) {
    if (!exam || exam->sessions.empty()) {
        return boost::none;
    }
    return exam->sessions.front().institutionID;
}

/// The sorted view compares the rows' exam dates themselves: the order of comparing the
/// role's values, without two QVariants per comparison of a sort over thousands of rows.
class ExamDateView : public QSortFilterProxyModel {
public:
    // The view keeps a reference to the model's row vector, not a copy, so it must not outlive
    // that vector.
    ExamDateView(const QAbstractItemModel* source, const std::vector<CompletedInfo>& rows,
                 QObject* parent)
        : QSortFilterProxyModel(parent), source_(source), rows_(rows) {}

protected:
    // The shortcut holds only for indexes of the source model under the exam date role. Under
    // another sort role the base class compares the role's values as usual.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (left.model() == source_ && right.model() == source_ &&
            sortRole() == role(R::examDateTime)) {
            return rows_[static_cast<std::size_t>(left.row())].examDateTime <
                   rows_[static_cast<std::size_t>(right.row())].examDateTime;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    const QAbstractItemModel* source_;
    const std::vector<CompletedInfo>& rows_;
};

// Stores the value before emitting, so a slot that reads the property back sees the new one. An
// equal value emits nothing, which lets the refresh methods run as often as needed.
template <class Signal, class Value>
void assign(CompletedModel* model, Value& stored, const Value& value, Signal signal) {
    if (!(stored == value)) {
        stored = value;
        emit(model->*signal)(value);
    }
}

} // namespace

// The order of the body matters: setPurgeTimeInterval runs a purge check at once, and with a user
// present that check calls clock_, which would throw if it were still empty.
CompletedModel::CompletedModel(ConfirmDelete confirmDelete, Confirm confirm,
                               const PropertyQt<cloud::UserPtr>& user, DicomListFor dicomListFor,
                               int purgeIntervalSec, QObject* parent, Clock clock, int purgeTimerMs)
    : Vector(parent), confirmDelete_(std::move(confirmDelete)), confirm_(std::move(confirm)),
      purgeIntervalSec_(purgeIntervalSec) {
    registerCompletedTypes();
    cloud::registerCloudTypes();
    sorted_ = new ExamDateView(this, items, this);
    purgeTimer_ = startTimer(purgeTimerMs, Qt::VeryCoarseTimer);
    user_ = user.get();
    dicomListFor_ = std::move(dicomListFor);
    clock_ = clock ? std::move(clock) : Clock(&QDateTime::currentDateTime);
    sorted_->setSourceModel(this);
    sorted_->setSortRole(role(R::examDateTime));
    // With dynamic sorting the proxy places added and changed rows itself; the descending order
    // below puts the newest exam first.
    sorted_->setDynamicSortFilter(true);
    sorted_->sort(0, Qt::DescendingOrder);
    setPurgeTimeInterval(purgeIntervalSec);
    // The slot is given as text, so renaming onNewUserInfo or changing its parameter type has to
    // be repeated here.
    user.connectByName(this, "onNewUserInfo", {"cloud::UserPtr"});
}

// The view is also a child of this model, but QObject deletes children only in its own destructor,
// when the rows the view refers to are already gone.
CompletedModel::~CompletedModel() {
    // The view goes before its source.
    delete sorted_;
}

QHash<int, QByteArray> CompletedModel::roleNames() const {
    // Delegates use these names, so a new role needs an entry here, a case in roleData and a value
    // in the enum, whose numbers run from 257 to 270 and then jump to 272.
    return {{role(R::examID), "examID"},
            {role(R::selected), "selected"},
            {role(R::workflowTypes), "workflowTypes"},
            {role(R::patientID), "patientID"},
            {role(R::patientName), "patientName"},
            {role(R::imageList), "imageList"},
            {role(R::examDateTime), "examDateTime"},
            {role(R::cloudUploadStatus), "cloudUploadStatus"},
            {role(R::dicomUploadStatus), "dicomUploadStatus"},
            {role(R::mediaExportStatus), "mediaExportStatus"},
            {role(R::timeLeftToPurge), "timeLeftToPurge"},
            {role(R::willBePurged), "willBePurged"},
            {role(R::allowCloud), "allowCloud"},
            {role(R::allowExport), "allowExport"},
            {role(R::dicomListModel), "dicomListModel"}};
}

QModelIndex CompletedModel::index(int row, int column, const QModelIndex& parent) const {
    // The sorted view asks for two indexes per comparison.
    if (parent.isValid() || column != 0 || row < 0 ||
        static_cast<std::size_t>(row) >= items.size()) {
        return {};
    }
    return createIndex(row, column);
}

QVariant CompletedModel::sortedList() const {
    // The cast to QObject* makes the variant hold a type that QML can use as an object.
    return QVariant::fromValue(static_cast<QObject*>(sorted_));
}

QVariant CompletedModel::roleData(const CompletedInfo& item, CompletedRoles r) const {
    const auto status = [](std::int32_t value) { return toQt(static_cast<Status>(value)); };
    switch (r) {
    case R::examID:
        return item.examID;
    case R::selected:
        return item.selected;
    case R::workflowTypes:
        return naming::workflowNames(item.exam);
    case R::patientID:
        return naming::patientId(item.exam);
    case R::patientName:
        return naming::patientName(item.exam);
    case R::imageList:
        // The row owns this model and keeps it for later requests; replaceExam drops it when the
        // exam's record changes.
        if (!item.images) {
            item.images.reset(new CompletedImages(item.exam));
        }
        return QVariant::fromValue(static_cast<QObject*>(item.images.get()));
    case R::examDateTime:
        return item.examDateTime;
    case R::cloudUploadStatus:
        return status(item.cloudUploadStatus);
    case R::dicomUploadStatus:
        return status(item.dicomUploadStatus);
    case R::mediaExportStatus:
        return status(item.mediaExportStatus);
    case R::timeLeftToPurge:
        // The result is in days and may be fractional: an interval of 604800 s with 86400 s
        // elapsed gives 6.0. It turns negative once the deadline has passed, for instance while a
        // transfer holds the exam back, so -1 alone does not mean that no purge is planned;
        // willBePurged tells the two apart.
        if (willBePurged(item)) {
            const std::int32_t elapsed =
                secondsBetween(uploadMSecsOf(item), clock_().toMSecsSinceEpoch());
            return (effectiveInterval(item) - elapsed) / 86400.0;
        }
        return -1;
    case R::willBePurged:
        return willBePurged(item);
    case R::allowCloud:
        return item.allowCloud;
    case R::allowExport:
        return item.allowExport;
    case R::dicomListModel:
        return item.dicomListModel;
    }
    return {};
}

// Copies the institution's policy into the row, so a change of user reaches existing rows only
// through onNewUserInfo. A null exam gives a row with a null id and no institution.
CompletedInfo CompletedModel::makeRow(const ExamPtr& exam) const {
    CompletedInfo row;
    row.examID = exam ? exam->id : QUuid();
    row.exam = exam;
    row.institutionID = firstSessionInstitution(exam);
    row.examDateTime = naming::examTime(exam);
    const cloud::InstitutionPolicy policy = cloud::findInstitutionPolicy(user_, row.institutionID);
    row.purgeIntervalSec = policy.purge_interval_sec;
    row.allowCloud = policy.can_upload_exam;
    row.allowExport = policy.allow_local_export;
    row.dicomListModel = dicomListFor_ ? dicomListFor_(row.institutionID) : QVariant();
    return row;
}

int CompletedModel::rowOf(const QUuid& examID) const {
    if (!indexValid_) {
        index_.clear();
        index_.reserve(static_cast<int>(items.size()));
        // Going backwards lets the first row win when an id occurs twice: with the id at rows 5
        // and 2, the insert for 2 replaces the one for 5.
        for (std::size_t row = items.size(); row-- > 0;) {
            index_.insert(items[row].examID, static_cast<int>(row));
        }
        indexValid_ = true;
    }
    return index_.value(examID, -1);
}

void CompletedModel::addExam(ExamPtr examPtr) {
    // An exam already listed keeps its row untouched, yet examAdded is emitted for it, and for a
    // null pointer too.
    if (examPtr && rowOf(examPtr->id) < 0) {
        const int row = static_cast<int>(items.size());
        appendItem(makeRow(examPtr));
        // The rowOf call above left the index valid and appending moves no other row, so one
        // insert spares a full rebuild.
        index_.insert(examPtr->id, row);
    }
    emit examAdded(examPtr);
}

// The new rows start unselected and with all statuses at 0, whatever the old rows held. Transfers
// are kept outside the rows, so an exam listed again is still protected from purging while one
// runs.
void CompletedModel::replaceExams(std::vector<ExamPtr> exams) {
    std::vector<CompletedInfo> rows;
    rows.reserve(exams.size());
    for (const ExamPtr& exam : exams) {
        rows.push_back(makeRow(exam));
    }
    invalidateIndex();
    setItems(std::move(rows));
    // The old selection went with the old rows; the count and the flags derived from it must
    // follow.
    refreshSelection();
}

void CompletedModel::replaceExam(ExamPtr examPtr) {
    const int row = examPtr ? rowOf(examPtr->id) : -1;
    if (row < 0) {
        return;
    }
    CompletedInfo& item = items[static_cast<std::size_t>(row)];
    item.exam = std::move(examPtr);
    item.images.reset(); // it shows the earlier record's captures; made again when asked
    notifyChanged(row, {role(R::imageList), role(R::workflowTypes), role(R::patientID),
                        role(R::patientName)});
}

void CompletedModel::onExamDeleted(QUuid examID) {
    const int row = rowOf(examID);
    if (row < 0) {
        return;
    }
    // Read before the removal, since afterwards this row number belongs to the next exam or to
    // none.
    const bool wasSelected = items[static_cast<std::size_t>(row)].selected;
    invalidateIndex();
    removeItems(row, row);
    if (wasSelected) {
        refreshSelection();
    }
}

// The row must exist; callers get it from rowOf or from a loop over items. A value equal to the
// stored one emits nothing.
void CompletedModel::setStatus(int row, Kind kind, std::int32_t value, const QDateTime* when) {
    CompletedInfo& item = items[static_cast<std::size_t>(row)];
    std::int32_t& status = kind == Kind::cloud   ? item.cloudUploadStatus
                           : kind == Kind::dicom ? item.dicomUploadStatus
                                                 : item.mediaExportStatus;
    if (status == value) {
        return;
    }
    status = value;
    QVector<int> roles{kind == Kind::cloud   ? role(R::cloudUploadStatus)
                       : kind == Kind::dicom ? role(R::dicomUploadStatus)
                                             : role(R::mediaExportStatus)};
    // Only an upload sets the date, and only an earlier one replaces it: after a cloud success at
    // 10:00, a DICOM success at 12:00 leaves 10:00, so a second upload does not postpone the
    // purge. Without a reported time the clock's is taken.
    if (kind != Kind::media && value == 3) {
        const QDateTime date = when ? *when : clock_();
        if (!item.uploadDateTime.isValid() || date < item.uploadDateTime) {
            item.uploadDateTime = date;
            // The cached instant belongs to the old date and would give a wrong deadline.
            item.uploadMSecs = boost::none;
            roles << role(R::timeLeftToPurge) << role(R::willBePurged);
        }
    }
    notifyChanged(row, roles);
}

// Exams in the map that are not listed are skipped, and rows missing from the map keep their
// status. The purge check comes after the loop because a reported date may already be overdue:
// eight days back with a seven-day interval removes the exam right here.
void CompletedModel::updateExamStatus(ExamStatusMapPtr statusMapPtr) {
    if (!statusMapPtr) {
        return;
    }
    for (const auto& [id, entry] : *statusMapPtr) {
        const int row = rowOf(id);
        if (row >= 0) {
            setStatus(row, Kind::cloud, cloudStatusOf(entry.status), &entry.dateTime);
        }
    }
    refreshDelete();
    purgeCheck();
}

void CompletedModel::updateDicomStatus(DicomStatusMapPtr statusMapPtr) {
    if (!statusMapPtr) {
        return;
    }
    for (const auto& [id, entry] : *statusMapPtr) {
        const int row = rowOf(id);
        if (row >= 0) {
            // The DICOM status is already on the rows' scale and is stored as it comes, unlike the
            // cloud code.
            setStatus(row, Kind::dicom, entry.status, &entry.dateTime);
        }
    }
    refreshDelete();
    purgeCheck();
}

void CompletedModel::updateExportStatus(ExportStatusMapPtr statusMapPtr) {
    if (!statusMapPtr) {
        return;
    }
    for (const auto& [id, status] : *statusMapPtr) {
        const int row = rowOf(id);
        if (row >= 0) {
            // No time is passed, as an export never touches the upload date.
            setStatus(row, Kind::media, static_cast<std::int32_t>(status));
        }
    }
    refreshDelete();
    purgeCheck();
}

// The flag is refreshed even for an unlisted exam. A purge check after a success matters for an
// interval of 0, where the exam is due at once unless a transfer of it is still registered.
void CompletedModel::report(const QUuid& examID, Kind kind, std::int32_t value, bool purge) {
    const int row = rowOf(examID);
    if (row >= 0) {
        setStatus(row, kind, value);
    }
    refreshDelete();
    if (purge) {
        purgeCheck();
    }
}

// In this and the following slots 1 means under way, 2 failed and 3 succeeded. Only successes ask
// for a purge check.
void CompletedModel::cloudProgress(QUuid examID) {
    report(examID, Kind::cloud, 1, false);
}
void CompletedModel::cloudSucceeded(QUuid examID) {
    report(examID, Kind::cloud, 3, true);
}
void CompletedModel::cloudFailed(QUuid examID) {
    report(examID, Kind::cloud, 2, false);
}
void CompletedModel::dicomProgress(QUuid examID) {
    report(examID, Kind::dicom, 1, false);
}
void CompletedModel::dicomFailed(QUuid examID) {
    report(examID, Kind::dicom, 2, false);
}
void CompletedModel::dicomSucceeded(QUuid examID) {
    report(examID, Kind::dicom, 3, true);
}
void CompletedModel::mediaProgress(QUuid examID) {
    report(examID, Kind::media, 1, false);
}
void CompletedModel::mediaSucceeded(QUuid examID) {
    // The export does not make the exam purgeable, but the check picks up exams that were uploaded
    // earlier and are now due.
    report(examID, Kind::media, 3, true);
}
void CompletedModel::mediaFailed(QUuid examID) {
    report(examID, Kind::media, 2, false);
}

void CompletedModel::onServerNotFound(ExamPtr examPtr) {
    if (examPtr) {
        // Counts as a failed send, which also releases a row that dicomUploadExam had marked as
        // under way and so blocked from deletion.
        dicomFailed(examPtr->id);
    } else {
        refreshDelete();
    }
}

// Works by id because the sorted view's row numbers differ from the model's.
void CompletedModel::toggleSelect(QUuid examID) {
    const int row = rowOf(examID);
    if (row >= 0) {
        CompletedInfo& item = items[static_cast<std::size_t>(row)];
        item.selected = !item.selected;
        notifyChanged(row, {role(R::selected)});
    }
    refreshSelection();
}

void CompletedModel::deselectAll() {
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (items[row].selected) {
            items[row].selected = false;
            notifyChanged(static_cast<int>(row), {role(R::selected)});
        }
    }
    refreshSelection();
}

// Recounts from the rows instead of adjusting a counter, so it is right after any change,
// including removals. The signal carries whether anything is selected, not the count: going from
// one to two emits true again.
void CompletedModel::refreshSelection() {
    int count = 0;
    for (const CompletedInfo& item : items) {
        count += item.selected ? 1 : 0;
    }
    if (count != selectedCount_) {
        selectedCount_ = count;
        emit selectedCountChanged(count != 0);
    }
    refreshAvailability();

    QVariant list;
    const CompletedInfo* first = nullptr;
    bool same = true;
    // A server list is offered only when the selected exams share one institution. Two exams of
    // the same institution give its list; adding one of another institution gives an empty
    // variant.
    for (const CompletedInfo& item : items) {
        if (!item.selected) {
            continue;
        }
        if (!first) {
            first = &item;
        } else if (!(item.institutionID == first->institutionID)) {
            same = false;
            break;
        }
    }
    if (first && same && dicomListFor_) {
        list = dicomListFor_(first->institutionID);
    }
    assign(this, selectedDicomList_, list, &CompletedModel::selectedDicomListChanged);
    refreshDelete();
}

// Each flag holds only if every selected exam allows the action, so one refusing exam turns it off
// for the selection. With nothing selected both are true; selectedCount tells that case apart.
void CompletedModel::refreshAvailability() {
    bool cloud = true;
    bool media = true;
    for (const CompletedInfo& item : items) {
        if (item.selected) {
            cloud = cloud && item.allowCloud;
            media = media && item.allowExport;
        }
    }
    assign(this, cloudAvailable_, cloud, &CompletedModel::cloudAvailableChanged);
    assign(this, exportAvailable_, media, &CompletedModel::exportAvailableChanged);
}

// True as well for an empty selection; one busy exam among the selected is enough to make it
// false.
void CompletedModel::refreshDelete() {
    bool available = true;
    for (const CompletedInfo& item : items) {
        if (item.selected && isBusy(item)) {
            available = false;
            break;
        }
    }
    assign(this, deleteAvailable_, available, &CompletedModel::deleteAvailableChanged);
}

void CompletedModel::openExam(QUuid examID) {
    const int row = rowOf(examID);
    if (row >= 0) {
        emit reviewExam(items[static_cast<std::size_t>(row)].exam);
    }
}

// Despite the name, a running media export counts too, as in isBusy.
bool CompletedModel::isExamUploading(QUuid examID) {
    const int row = rowOf(examID);
    return row >= 0 && isBusy(items[static_cast<std::size_t>(row)]);
}

void CompletedModel::deleteExam(QUuid examID) {
    const int row = rowOf(examID);
    // The question comes last, so no dialog appears for an unknown or busy exam, and without a
    // confirm function nothing is deleted. The row stays until onExamDeleted reports the deletion.
    if (row >= 0 && !isBusy(items[static_cast<std::size_t>(row)]) && confirmDelete_ &&
        confirmDelete_()) {
        emit deleteExams({examID});
    }
}

void CompletedModel::deleteSelectedExams() {
    std::vector<QUuid> ids;
    for (const CompletedInfo& item : items) {
        // Busy exams are left out and the rest go ahead, with one question for all of them.
        if (item.selected && !isBusy(item)) {
            ids.push_back(item.examID);
        }
    }
    if (!ids.empty() && confirmDelete_ && confirmDelete_()) {
        emit deleteExams(ids);
    }
}

void CompletedModel::cloudUploadExam(QUuid examID) {
    const int row = rowOf(examID);
    if (row >= 0 && items[static_cast<std::size_t>(row)].allowCloud) {
        // Marked before the signal, so that a receiver which reports failure at once is not
        // overwritten by the 1.
        setStatus(row, Kind::cloud, 1);
        emit cloudUpload(items[static_cast<std::size_t>(row)].exam);
    }
}

void CompletedModel::cloudUploadSelectedExams() {
    std::vector<ExamPtr> exams;
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (items[row].selected && items[row].allowCloud) {
            setStatus(static_cast<int>(row), Kind::cloud, 1);
            exams.push_back(items[row].exam);
        }
    }
    // Signals go out only after the loop over the rows, since a receiver may call back and add or
    // remove rows.
    for (const ExamPtr& exam : exams) {
        emit cloudUpload(exam);
    }
}

void CompletedModel::mediaExportExam(QUuid examID, int format) {
    const auto exportFormat = fromQt<process::ExportFormat>(static_cast<std::uint32_t>(format));
    const int row = rowOf(examID);
    // A negative value stands for a format that could not be converted. It is tested before any
    // row is marked, or the row would stay under way with no export to end it.
    if (static_cast<int>(exportFormat) < 0 || row < 0 ||
        !items[static_cast<std::size_t>(row)].allowExport) {
        return;
    }
    setStatus(row, Kind::media, 1);
    emit mediaExport({items[static_cast<std::size_t>(row)].exam}, exportFormat);
}

void CompletedModel::mediaExportSelectedExams(int format) {
    const auto exportFormat = fromQt<process::ExportFormat>(static_cast<std::uint32_t>(format));
    if (static_cast<int>(exportFormat) < 0) {
        return;
    }
    std::vector<ExamPtr> exams;
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (items[row].selected && items[row].allowExport) {
            setStatus(static_cast<int>(row), Kind::media, 1);
            exams.push_back(items[row].exam);
        }
    }
    // The whole selection goes out in a single signal, unlike the uploads, which send one per
    // exam.
    if (!exams.empty()) {
        emit mediaExport(exams, exportFormat);
    }
}

void CompletedModel::dicomUploadExam(QUuid examID, int serverID) {
    const int row = rowOf(examID);
    if (row >= 0) {
        setStatus(row, Kind::dicom, 1);
        emit dicomUpload(items[static_cast<std::size_t>(row)].exam, serverID);
    }
}

// No institution flag limits a DICOM send here. The exams are collected first and signalled
// afterwards, for the same reason as in cloudUploadSelectedExams.
void CompletedModel::dicomUploadSelectedExams(int serverID) {
    std::vector<ExamPtr> exams;
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (items[row].selected) {
            setStatus(static_cast<int>(row), Kind::dicom, 1);
            exams.push_back(items[row].exam);
        }
    }
    for (const ExamPtr& exam : exams) {
        emit dicomUpload(exam, serverID);
    }
}

// Applies the new user's policies to the existing rows and notifies only the roles that changed.
// No purge runs here; a changed interval takes effect at the next check. The selection itself is
// unchanged, so only the availability flags are recomputed.
void CompletedModel::onNewUserInfo(cloud::UserPtr userInfo) {
    user_ = std::move(userInfo);
    for (std::size_t row = 0; row < items.size(); ++row) {
        CompletedInfo& item = items[row];
        const cloud::InstitutionPolicy policy =
            cloud::findInstitutionPolicy(user_, item.institutionID);
        QVector<int> roles;
        if (!(item.purgeIntervalSec == policy.purge_interval_sec)) {
            item.purgeIntervalSec = policy.purge_interval_sec;
            roles << role(R::timeLeftToPurge) << role(R::willBePurged);
        }
        if (item.allowCloud != policy.can_upload_exam) {
            item.allowCloud = policy.can_upload_exam;
            roles << role(R::allowCloud);
        }
        if (item.allowExport != policy.allow_local_export) {
            item.allowExport = policy.allow_local_export;
            roles << role(R::allowExport);
        }
        if (!roles.isEmpty()) {
            notifyChanged(static_cast<int>(row), roles);
        }
    }
    refreshAvailability();
}

// The institution's interval wins whenever it is set, even when it is negative and thereby turns
// purging off for that exam.
std::int32_t CompletedModel::effectiveInterval(const CompletedInfo& row) const {
    return row.purgeIntervalSec ? *row.purgeIntervalSec : purgeIntervalSec_;
}

// Tells whether a purge is planned, not whether it is due. An interval of 0 or more plans one; -1
// does not.
bool CompletedModel::willBePurged(const CompletedInfo& row) const {
    return isUploaded(row) && row.uploadDateTime.isValid() && effectiveInterval(row) >= 0;
}

// Nothing is purged without a user. All rows are measured against one reading of the clock.
void CompletedModel::purgeCheck() {
    if (!user_) {
        return;
    }
    const qint64 now = clock_().toMSecsSinceEpoch();
    std::vector<QUuid> purged;
    for (std::size_t row = 0; row < items.size();) {
        const CompletedInfo& item = items[row];
        // A transfer still reads what the deletion would remove.
        if (willBePurged(item) && !inTransfer(item.examID) &&
            intervalPassed(item, now, effectiveInterval(item))) {
            QOV_LOG(info) << "Purging exam " << item.examID.toByteArray().toStdString()
                          << " that was uploaded on "
                          << item.uploadDateTime.toString(Qt::ISODate).toStdString();
            // The id is copied and the log written before the removal, because item refers into
            // the vector and is no longer valid afterwards. The row counter stays put, as the next
            // exam moves into this place.
            purged.push_back(item.examID);
            invalidateIndex();
            removeItems(static_cast<int>(row), static_cast<int>(row));
        } else {
            ++row;
        }
    }
    if (!purged.empty()) {
        // Emitted once, after the loop, so receivers cannot disturb the iteration. The rows are
        // already gone by then, so a later onExamDeleted for these ids finds nothing and returns.
        emit deleteExams(purged);
        refreshSelection();
    }
}

void CompletedModel::transferBegun(QUuid uploadID, QUuid examID) {
    // The exam need not be listed, and the same upload id given twice counts once, so one end
    // releases it.
    transfers_[examID].insert(uploadID);
}

void CompletedModel::transferEnded(QUuid uploadID, QUuid examID) {
    // The next check purges the exam once nothing reads it; the end itself is no check.
    const auto found = transfers_.find(examID);
    // inTransfer tests only whether the exam has an entry, so an emptied set must be erased or the
    // exam would never be purged. With two transfers, the first end leaves the entry in place and
    // the second removes it. Unknown ids change nothing.
    if (found != transfers_.end() && found->second.erase(uploadID) != 0 && found->second.empty()) {
        transfers_.erase(found);
    }
}

void CompletedModel::timerEvent(QTimerEvent* event) {
    Vector::timerEvent(event);
    // Other timers of the object also arrive here, so only the purge timer's id starts a check.
    if (event->timerId() == purgeTimer_) {
        purgeCheck();
    }
}

void CompletedModel::appStartResume(Qt::ApplicationState appState) {
    // Catches up on deadlines that passed while the application was not active, without waiting
    // for the next timer tick.
    if (appState == Qt::ApplicationActive) {
        purgeCheck();
    }
}

// Sets the interval for exams whose institution has none. The purge runs first, so the change is
// announced only for rows that remain; the test for emptiness avoids a range ending at row -1.
void CompletedModel::setPurgeTimeInterval(int settingsPurgeIntervalSec) {
    purgeIntervalSec_ = settingsPurgeIntervalSec;
    purgeCheck();
    if (!items.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(items.size()) - 1, 0),
                         {role(R::willBePurged), role(R::timeLeftToPurge)});
    }
}

// Only asks whether the interval may be changed and does not store it. Without a user the answer
// is no; -1 turns purging off, deletes nothing and needs no question.
bool CompletedModel::canSetPurgeInterval(int autoPurgeIntervalsec) {
    if (!user_) {
        return false;
    }
    if (autoPurgeIntervalsec == -1) {
        return true;
    }
    const QDateTime now = clock_();
    const qint64 nowMSecs = now.toMSecsSinceEpoch();
    // A calendar day in the clock's own zone, which may be 23 or 25 hours long when daylight
    // saving changes.
    const qint64 tomorrowMSecs = now.addDays(1).toMSecsSinceEpoch();
    const auto count = [&](qint64 at) {
        int n = 0;
        for (const CompletedInfo& item : items) {
            // Exams whose institution sets an interval are not counted, because the new setting
            // does not affect them.
            if (!item.purgeIntervalSec && isUploaded(item) && item.uploadDateTime.isValid() &&
                autoPurgeIntervalsec >= 0 && intervalPassed(item, at, autoPurgeIntervalsec)) {
                ++n;
            }
        }
        return n;
    };
    const int immediate = count(nowMSecs);
    // The count for tomorrow includes those due now, hence the subtraction. With an interval of
    // three days and uploads 5, 2.5 and 1 days ago, one is due now and two tomorrow, so one is
    // announced for within a day.
    const int withinDay = count(tomorrowMSecs) - immediate;
    if (immediate == 0 && withinDay == 0) {
        return true;
    }
    QStringList lines;
    if (immediate > 0) {
        lines << tr("%n exam(s) will be deleted immediately.", "Exam count", immediate);
    }
    if (withinDay > 0) {
        lines << tr("%n exam(s) will be deleted within a day.", "Exam count", withinDay);
    }
    lines << QString() << tr("Are you sure you want to change the purge interval?");
    // Without a confirm function the change is refused once it would delete something.
    return confirm_ && confirm_(ConfirmMessage{lines.join('\n'), {}, {}, {}});
}

} // namespace qov::upload

#include "moc_CompletedModel.cpp"
