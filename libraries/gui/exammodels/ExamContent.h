#pragma once

// Queries over the exam records shared by the exam models: the values the system fills
// into the patient fields, whether an exam holds anything worth storing, raw data lists
// and the identifier filter.

#include "core/enums/types/ExamEnums.h"
#include "core/exam/Exam.h"
#include "gui/cloud/records/UserInfo.h"

#include <QString>
#include <QUuid>

#include <map>
#include <vector>

namespace qov {

struct RawDataEntry {
    QUuid captureId;
    QString path; ///< relative to the exam store
};

} // namespace qov

namespace qov::exam {

/// The automatic patient values: station name, institution name and address, operator
/// names.
using AutomaticFields = std::map<KnownFields, QString>;

void updateAutomaticFields(AutomaticFields& fields, const Exam& exam, const cloud::UserPtr& user,
                           const QString& stationName);
/// Fills each automatic value where the patient text is absent or empty.
void mergeAutomaticFields(const AutomaticFields& fields, Exam& exam);
bool sessionHasContent(const Session& session);
bool examHasContent(const AutomaticFields& fields, const Exam& exam);
inline bool isCine(const Capture& capture) {
    return capture.isCine();
}

std::vector<RawDataEntry> rawDataEntries(const Exam& exam);
std::vector<RawDataEntry> rawDataEntries(const Series& series);

/// Mode 0 passes identifiers absent from the list, any other mode those present.
struct IdFilter {
    const std::vector<QUuid>* ids = nullptr;
    int mode = 0;

    bool operator()(const QUuid& id) const;
};

// The names other callers give the same functions.
inline void refreshStamp(AutomaticFields& stamp, const Exam& exam, const cloud::UserPtr& user,
                         const QString& stationName) {
    updateAutomaticFields(stamp, exam, user, stationName);
}
inline void applyStamp(const AutomaticFields& stamp, Exam& exam) {
    mergeAutomaticFields(stamp, exam);
}
inline bool hasContent(const AutomaticFields& stamp, const Exam& exam) {
    return examHasContent(stamp, exam);
}
inline bool notInTrash(const std::vector<QUuid>& trash, const Capture& capture) {
    return IdFilter{&trash, 0}(capture.id);
}

} // namespace qov::exam
