#pragma once

// A stored capture as its picture painters read it, and the exam's free-text fields.

#include "core/exam/Context.h"
#include "core/exam/Device.h"
#include "core/exam/Pictogram.h"
#include "core/exam/TextBox.h"

#include <QDate>
#include <QString>
#include <QUuid>

#include <map>
#include <vector>

namespace qov::exam {

struct Capture {
    QUuid id;
    std::vector<Context> contexts;
    Device device;
    std::vector<TextBox> annotations;
    std::vector<Pictogram> pictograms;
};

/// Texts and dates of the patient, the operator and the institution, by field name
/// ("last name", "patient id", "date of birth", ...).
struct FieldInfo {
    std::map<QString, QString> texts;
    std::map<QString, QDate> dates;

    QString text(const QString& name) const {
        const auto found = texts.find(name);
        return found == texts.end() ? QString() : found->second;
    }
    QDate date(const QString& name) const {
        const auto found = dates.find(name);
        return found == dates.end() ? QDate() : found->second;
    }
};

/// last + ", " + first + " " + middle, leaving out empty parts and their separators.
inline QString personName(const QString& last, const QString& first, const QString& middle) {
    QString given = first;
    if (!middle.isEmpty()) {
        given = given.isEmpty() ? middle : given + ' ' + middle;
    }
    if (last.isEmpty()) {
        return given;
    }
    return given.isEmpty() ? last : last + ", " + given;
}

} // namespace qov::exam
