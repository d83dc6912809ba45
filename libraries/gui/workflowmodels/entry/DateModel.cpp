/*
 * Translates between the zero-based wheel positions of a date picker and real dates. The year
 * wheel starts at firstYear(), which getDays, createDate and yearIndex all use as their offset, so
 * the list and the conversions must keep the same start. Months and days are offset by one.
 */
#include "gui/workflowmodels/entry/DateModel.h"

#include "gui/workflowmodels/entry/Today.h"

#include <QLocale>

#include <array>

namespace qov::workflow {

namespace {

int decade(int year) {
    // Integer division drops the last digit: 2024 / 10 * 10 gives 2020.
    return year / 10 * 10;
}

QStringList numbers(int first, int last) {
    QStringList texts;
    for (int n = first; n <= last; ++n) {
        texts << QString::number(n);
    }
    return texts;
}

} // namespace

DateModel::DateModel(QObject* parent) : QObject(parent) {}

int DateModel::firstYear() {
    return decade(today().year() - 250);
}

QStringList DateModel::years() const {
    static const QStringList list = [] {
        const int year = today().year();
        // In 2024 this runs from decade(1774) = 1770 to decade(2074) = 2070, both included.
        return numbers(decade(year - 250), decade(year + 50));
    }();
    return list;
}

QStringList DateModel::months() const {
    static const QStringList list = [] {
        const QLocale locale;
        QStringList names;
        for (int month = 1; month <= 12; ++month) {
            names << locale.monthName(month, QLocale::LongFormat);
        }
        return names;
    }();
    return list;
}

QStringList DateModel::getDays(int indexYear, int indexMonth) const {
    // One list per month length, 28 to 31 days.
    static const std::array<QStringList, 4> lists{numbers(1, 28), numbers(1, 29), numbers(1, 30),
                                                  numbers(1, 31)};
    // February 2024 has 29 days and picks lists[1]. A month index outside 0 to 11 makes the date
    // invalid, daysInMonth() returns 0 and the list is empty.
    const int count = QDate(firstYear() + indexYear, indexMonth + 1, 1).daysInMonth();
    return count >= 28 && count <= 31 ? lists[static_cast<std::size_t>(count - 28)] : QStringList();
}

QDateTime DateModel::createDate(int indexYear, int indexMonth, int indexDay) const {
    if (indexYear < 0 || indexMonth < 0 || indexDay < 0) {
        return {};
    }
    const QDate date(firstYear() + indexYear, indexMonth + 1, indexDay + 1);
    // startOfDay() gives the first moment that exists on that day, which is not midnight where a
    // clock change skips it.
    return date.isValid() ? date.startOfDay() : QDateTime();
}

int DateModel::yearIndex(QDate date) const {
    return date.year() - firstYear();
}

int DateModel::monthIndex(QDate date) const {
    return date.month() - 1;
}

int DateModel::dayIndex(QDate date) const {
    return date.day() - 1;
}

} // namespace qov::workflow

#include "moc_DateModel.cpp"
