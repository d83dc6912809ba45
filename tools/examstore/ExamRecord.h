#pragma once

// What the exam store keeps of one exam id besides its frames and raw files, and its file
// form: Qt's data stream of every member, behind a format mark.

#include "core/exam/Exam.h"
#include "core/exam/Share.h"
#include "core/exam/Status.h"

#include <boost/optional/optional.hpp>

#include <QByteArray>

#include <memory>
#include <vector>

namespace qov::examstore {

struct ExamRecord {
    ExamPtr exam; ///< null while only statuses are kept for the id
    boost::optional<exam::StatusEntry> status;
    std::vector<dicom::StatusEntry> dicom; ///< one per destination
    boost::optional<exam::ExportStatusEntry> exported;
    std::shared_ptr<const exam::Share> share;
    std::vector<exam::CineRef> cines; ///< in the order they were first stored
};

QByteArray encodeRecord(const ExamRecord& record);
/// std::runtime_error "Damaged exam record" for bytes that encodeRecord did not write.
ExamRecord decodeRecord(const QByteArray& bytes);

/// The record's marks alone: its status and its DICOM statuses.
QByteArray encodeMarks(const ExamRecord& record);
/// Puts the marks that encodeMarks wrote into `record`; std::runtime_error "Damaged exam
/// marks" for other bytes, and then `record` is unchanged.
void decodeMarks(const QByteArray& bytes, ExamRecord& record);

} // namespace qov::examstore
