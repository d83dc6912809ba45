#pragma once

// The measurement tables of a session's report: Dating, Outputs (table values, averaged),
// Calculations (named measurements, averaged, with a gestational age where a table gives
// one) and Measurements (the measurements without a name).

#include "core/exam/Exam.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace qov::report {

struct OutputEntry {
    QString label;
    QString value;

    friend bool operator==(const OutputEntry& a, const OutputEntry& b) {
        return a.label == b.label && a.value == b.value;
    }
};

struct CalculationEntry {
    QString label;
    QString value;
    QString ga; ///< empty when no table gives a gestational age

    friend bool operator==(const CalculationEntry& a, const CalculationEntry& b) {
        return a.label == b.label && a.value == b.value && a.ga == b.ga;
    }
};

enum class SectionType : std::int32_t {
    Dating = 0,
    Outputs = 1,
    Calculations = 2,
    Measurements = 3
};

/// The first calculation of the average's group whose id is the average's first id; none
/// for an average without ids.
const exam::Calculation* findCalculation(const std::vector<exam::Calculation>& calculations,
                                         const exam::Average& average);
bool hasCalculation(const std::vector<exam::Calculation>& calculations,
                    const exam::Average& average);
/// Throws std::runtime_error without a calculation.
OutputEntry outputEntry(const std::vector<exam::Calculation>& calculations,
                        const exam::Average& average);
/// Throws std::out_of_range for an average without ids.
bool isMeasurementAverage(const std::vector<exam::Measurement>& measurements,
                          const exam::Average& average);
/// Throws std::out_of_range for an average without ids, std::runtime_error without its
/// measurement.
CalculationEntry calculationEntry(const std::vector<exam::Measurement>& measurements,
                                  const std::vector<exam::Calculation>& calculations,
                                  const exam::Average& average);
bool hasGA(const std::vector<CalculationEntry>& entries);

/// Averages without ids are left out of both lists.
std::vector<OutputEntry> outputEntries(const exam::Session& session);
std::vector<CalculationEntry> calculationEntries(const exam::Session& session);

/// Each throws std::runtime_error "Unknown section type: <n>" outside 0 to 3.
QString sectionTitle(int type);
QStringList sectionHeader(int type, const std::vector<QStringList>& rows);
std::vector<QStringList> sectionRows(const QDateTime& sessionStart, const exam::FieldInfo& patient,
                                     const std::vector<exam::Measurement>& measurements,
                                     const std::vector<exam::Average>& averages,
                                     const std::vector<exam::Calculation>& calculations, int type);

} // namespace qov::report
