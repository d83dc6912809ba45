#pragma once

// Obstetric dating: the date arithmetic shared by the patient form and the report, and the
// dating rows of a session (entered EDD, entered LMP, ultrasound gestational age).

#include "core/exam/Exam.h"
#include "core/units/Quantity.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace qov::report {

/// Days from LMP to EDD.
constexpr int pregnancyDays = 280;

enum class DatingSource : std::int32_t { EddEntered = 0, Lmp = 1, Ultrasound = 2 };

struct DateEntry {
    QString title;
    QString dateValue;
    QString ga;
    QString edd;

    friend bool operator==(const DateEntry& a, const DateEntry& b) {
        return a.title == b.title && a.dateValue == b.dateValue && a.ga == b.ga && a.edd == b.edd;
    }
};

QDate eddFromLmp(const QDate& lmp);
QDate lmpFromEdd(const QDate& edd);
/// In days.
Quantity gaFromLmp(const QDate& sessionDate, const QDate& lmp);
Quantity gaFromEdd(const QDate& sessionDate, const QDate& edd);
QDate eddFromGa(const QDate& date, const Quantity& ga);
QDate lmpFromGa(const QDate& date, const Quantity& ga);

/// The first average "gestational age" without a group reference.
const exam::Average* ultrasoundGa(const std::vector<exam::Average>& averages);

/// Throws std::runtime_error "Unknown date choice <n>" outside 0 to 2.
bool hasDatingSource(const exam::FieldInfo& patient, const std::vector<exam::Average>& averages,
                     int choice);
/// Throws std::runtime_error "Cannot find EDD|LMP|GA in patient data" without its source.
DateEntry dateEntry(const QDate& sessionDate, const exam::FieldInfo& patient,
                    const std::vector<exam::Average>& averages, int choice);
/// The rows of every source present, in source order.
std::vector<DateEntry> dateEntries(const QDate& sessionDate, const exam::FieldInfo& patient,
                                   const std::vector<exam::Average>& averages);

} // namespace qov::report
