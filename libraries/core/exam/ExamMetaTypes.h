#pragma once

// Qt's declarations of the exam records that signals of several application areas carry:
// declared once here.

#include "core/exam/Exam.h"
#include "core/exam/ShareChoices.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(qov::ExamPtr)
Q_DECLARE_METATYPE(std::vector<qov::ExamPtr>)
Q_DECLARE_METATYPE(qov::CapturePtr)
Q_DECLARE_METATYPE(qov::ImagesPtr)
Q_DECLARE_METATYPE(qov::RawDataPtr)
Q_DECLARE_METATYPE(qov::exam::Exam)
Q_DECLARE_METATYPE(qov::exam::Session)
Q_DECLARE_METATYPE(qov::exam::ShareChoices)
Q_DECLARE_METATYPE(qov::exam::Capture)
Q_DECLARE_METATYPE(qov::exam::CineRef)
Q_DECLARE_METATYPE(qov::exam::FieldCategory)
Q_DECLARE_METATYPE(qov::exam::FieldInfo)
Q_DECLARE_METATYPE(qov::exam::FieldInfoListPtr)
Q_DECLARE_METATYPE(qov::exam::Group)
Q_DECLARE_METATYPE(qov::exam::GroupRef)
