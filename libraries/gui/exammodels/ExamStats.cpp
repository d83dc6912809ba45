/*
 * Copies figures out of an exam and signals only those that changed. setExam recomputes names and
 * counts, setMandatoryFields replaces the required tags, and both end in updateFieldsComplete.
 * Names and counts are a snapshot: an edit to the exam shows in them only after setExam runs
 * again.
 */
#include "gui/exammodels/ExamStats.h"

#include "gui/exammodels/ExamContent.h"
#include "gui/exammodels/Naming.h"

#include <algorithm>

namespace qov::model {
namespace {

template <class T, class Signal>
void change(ExamStats* self, T& member, const T& value, Signal signal) {
    // The member is set before the signal goes out, so a slot that calls the getter reads the new
    // value.
    if (member != value) {
        member = value;
        emit(self->*signal)(value);
    }
}

} // namespace

ExamStats::ExamStats(const PropertyQt<QStringList>& mandatoryFields, QObject* parent)
    : QObject(parent) {
    setMandatoryFields(mandatoryFields.get());
    // The slot is given as text, so renaming it or changing its parameter means changing these
    // strings too.
    mandatoryFields.connectByName(this, "setMandatoryFields", {"QStringList"});
}

void ExamStats::setMandatoryFields(QStringList mandatoryFields) {
    mandatory_.clear();
    for (const QString& tag : mandatoryFields) {
        mandatory_.push_back(tag.toUtf8().toStdString());
    }
    updateFieldsComplete();
}

void ExamStats::setExam(ExamPtr exam) {
    exam_ = std::move(exam);
    change(this, patientName_, naming::patientName(exam_), &ExamStats::patientNameChanged);
    change(this, patientId_, naming::patientId(exam_), &ExamStats::patientIdChanged);
    int images = 0;
    int cines = 0;
    if (exam_) {
        for (const exam::Session& session : exam_->sessions) {
            for (const exam::Capture& capture : session.captures) {
                if (exam::notInTrash(session.trash, capture)) {
                    ++(capture.isCine() ? cines : images);
                }
            }
        }
    }
    // The total is derived from both counts, so it is read before they change: 3 images and 1 cine
    // becoming 2 and 2 signals both counts but not the total, which stays 4.
    const int captures = captureCount();
    change(this, imageCount_, images, &ExamStats::imageCountChanged);
    change(this, cineCount_, cines, &ExamStats::cineCountChanged);
    if (captureCount() != captures) {
        emit captureCountChanged(captureCount());
    }
    change(this, capturesExist_, images + cines > 0, &ExamStats::capturesExistChanged);
    updateFieldsComplete();
}

void ExamStats::updateFieldsComplete() {
    // A mandatory field is filled by a non-empty text or by a valid date.
    const bool complete =
        exam_ && std::all_of(mandatory_.begin(), mandatory_.end(), [this](const std::string& tag) {
            return !exam_->patient.text(tag).isEmpty() || exam_->patient.date(tag).isValid();
        });
    change(this, fieldsComplete_, complete, &ExamStats::fieldsCompleteChanged);
}

} // namespace qov::model

#include "moc_ExamStats.cpp"
