/*
 * Converts between last period, delivery date and gestational age, and builds the dating rows of a
 * session. Everything rests on one fixed span of 280 days. Each source is first reduced to an age
 * on the session date, and the row's delivery date is then worked out from that age, so all rows
 * share one calculation. A row can be built only if its source exists, which dateEntries checks
 * beforehand.
 */
#include "gui/report/Dating.h"

#include "core/equationq/QuantityText.h"
#include "gui/report/AverageValue.h"

#include <QCoreApplication>
#include <QLocale>

#include <stdexcept>
#include <string>

namespace qov::report {

namespace {

constexpr const char* lmpKey = "lmp";
constexpr const char* eddKey = "edd";

[[noreturn]] void unknownChoice(int choice) {
    throw std::runtime_error("Unknown date choice " + std::to_string(choice));
}

QString dateText(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

Quantity daysQuantity(qint64 days) {
    return Quantity(static_cast<double>(days), UnitType::days);
}

// Takes the whole error text from the caller, so each source keeps its own message.
QDate storedDate(const exam::FieldInfo& patient, const char* key, const char* error) {
    const auto found = patient.dates.find(key);
    if (found == patient.dates.end()) {
        throw std::runtime_error(error);
    }
    return found->second;
}

} // namespace

QDate eddFromLmp(const QDate& lmp) {
    return lmp.addDays(pregnancyDays);
}

QDate lmpFromEdd(const QDate& edd) {
    return edd.addDays(-pregnancyDays);
}

Quantity gaFromLmp(const QDate& sessionDate, const QDate& lmp) {
    // The result is negative if the period date lies after the session.
    return daysQuantity(lmp.daysTo(sessionDate));
}

Quantity gaFromEdd(const QDate& sessionDate, const QDate& edd) {
    // A delivery date 80 days ahead gives 280 - 80 = 200 days; one 5 days past gives 285, as
    // daysTo is then negative.
    return daysQuantity(pregnancyDays - sessionDate.daysTo(edd));
}

QDate eddFromGa(const QDate& date, const Quantity& ga) {
    return date.addDays(pregnancyDays - gaDays(ga));
}

QDate lmpFromGa(const QDate& date, const Quantity& ga) {
    return date.addDays(-static_cast<qint64>(gaDays(ga)));
}

// The pointer refers into the caller's vector and is valid only as long as that vector is
// unchanged; null means there is no such average.
const exam::Average* ultrasoundGa(const std::vector<exam::Average>& averages) {
    for (const exam::Average& average : averages) {
        if (average.name == QLatin1String("gestational age") && !average.group) {
            return &average;
        }
    }
    return nullptr;
}

bool hasDatingSource(const exam::FieldInfo& patient, const std::vector<exam::Average>& averages,
                     int choice) {
    switch (choice) {
    case 0:
        return patient.dates.count(eddKey) > 0;
    case 1:
        return patient.dates.count(lmpKey) > 0;
    case 2:
        return ultrasoundGa(averages) != nullptr;
    default:
        unknownChoice(choice);
    }
}

DateEntry dateEntry(const QDate& sessionDate, const exam::FieldInfo& patient,
                    const std::vector<exam::Average>& averages, int choice) {
    QString title;
    QDate source;
    Quantity ga;
    switch (choice) {
    case 0:
        source = storedDate(patient, eddKey, "Cannot find EDD in patient data");
        ga = gaFromEdd(sessionDate, source);
        title = QCoreApplication::translate("report", "EDD (Entered)",
                                            "EDD = Estimated Date of Delivery");
        break;
    case 1:
        source = storedDate(patient, lmpKey, "Cannot find LMP in patient data");
        ga = gaFromLmp(sessionDate, source);
        title = QCoreApplication::translate("report", "LMP", "LMP = Last Menstrual Period");
        break;
    case 2: {
        const exam::Average* average = ultrasoundGa(averages);
        if (!average) {
            throw std::runtime_error("Cannot find GA in patient data");
        }
        // The age applies on the session date, so that is the date shown for this source.
        source = sessionDate;
        ga = quantityOf(*average);
        title = QCoreApplication::translate("report", "Ultrasound");
        break;
    }
    default:
        unknownChoice(choice);
    }
    // For an entered delivery date this leads back to the same day: an age of 200 adds 80 days to
    // the session date.
    return {title, dateText(source), gestationalAgeText(ga), dateText(eddFromGa(sessionDate, ga))};
}

std::vector<DateEntry> dateEntries(const QDate& sessionDate, const exam::FieldInfo& patient,
                                   const std::vector<exam::Average>& averages) {
    std::vector<DateEntry> entries;
    for (int choice = 0; choice < 3; ++choice) {
        // This test has to come first, because dateEntry throws when its source is missing.
        if (hasDatingSource(patient, averages, choice)) {
            entries.push_back(dateEntry(sessionDate, patient, averages, choice));
        }
    }
    return entries;
}

} // namespace qov::report
