#pragma once

// The lists and conversions of the three-wheel date picker of the data-entry forms: years
// from 250 years back to 50 ahead (in whole decades), the month names, the days of a month.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>

namespace qov::workflow {

class DateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList years READ years CONSTANT)
    Q_PROPERTY(QStringList months READ months CONSTANT)

public:
    explicit DateModel(QObject* parent = nullptr);

    QStringList years() const;
    QStringList months() const;

    Q_INVOKABLE QStringList getDays(int indexYear, int indexMonth) const;
    /// Invalid for a negative index or a day the month does not have.
    Q_INVOKABLE QDateTime createDate(int indexYear, int indexMonth, int indexDay) const;
    Q_INVOKABLE int yearIndex(QDate date) const;
    Q_INVOKABLE int monthIndex(QDate date) const;
    Q_INVOKABLE int dayIndex(QDate date) const;

    /// The first year of the list for today's date.
    static int firstYear();
};

} // namespace qov::workflow
