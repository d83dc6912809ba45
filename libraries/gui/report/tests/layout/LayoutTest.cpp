// The report of a fixture session laid out as a reader sees it: section titles, rows,
// group tables with one column per instance, the four measurement tables with their headers.
// The locale comes from the environment (LC_ALL); the text is compared with the golden
// file of that locale. QOV_WRITE_GOLDEN=1 rewrites the file instead.

#include "gui/report/Demographics.h"
#include "gui/report/Sections.h"
#include "gui/report/Tables.h"
#include "gui/workflow/Workflow.h"

#include "../Fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qov::report {
namespace {

using measure::OutputType;
using test::field;
using test::output;
using test::value;
using workflow::FieldType;

// Round brackets mark a single choice and square ones a multiple choice. With "Round" selected out
// of two options, a single choice gives "(x) Round  ( ) Oval".
QString optionsText(const ReviewField& row) {
    QStringList parts;
    const bool single = row.kind == ReviewField::SingleChoice;
    for (const FieldOption& option : row.options) {
        const QString mark =
            single ? (option.selected ? "(x)" : "( )") : (option.selected ? "[x]" : "[ ]");
        parts << mark + " " + option.text;
    }
    return parts.join("  ");
}

QString cellText(const ReviewField& row) {
    switch (row.kind) {
    case ReviewField::Text:
        // Only an absent value becomes "-"; a value that is present but empty stays empty.
        return row.value.value_or("-") + (row.computed ? " (computed)" : "");
    case ReviewField::SingleChoice:
    case ReviewField::MultipleChoice:
        return optionsText(row);
    case ReviewField::PictogramImage:
        return "[pictogram " + row.value.value_or("") + "]";
    }
    // Each listed kind returns above, so this is reached only by a number outside the enumeration.
    return {};
}

/// A row whose condition does not hold is not shown.
bool shown(const ReviewField& row) {
    // The result of the condition counts only for a conditional row; a plain row is shown whatever
    // conditionMet holds.
    return !row.conditional || row.conditionMet;
}

/// Cells padded to the widest of their column, joined with " | ".
QStringList tableLines(const std::vector<QStringList>& table) {
    // The first pass finds the widths and the second pads, since a cell cannot be padded before
    // the longest one in its column is known. With "Label" above "HC (1)" the width is 6, so
    // "Label" gets one space.
    std::vector<int> widths;
    for (const QStringList& line : table) {
        // Lines may differ in length. The widths grow to the longest line and never shrink, so the
        // index below stays in range.
        widths.resize(std::max<std::size_t>(widths.size(), static_cast<std::size_t>(line.size())));
        for (int c = 0; c < line.size(); ++c) {
            widths[static_cast<std::size_t>(c)] =
                std::max(widths[static_cast<std::size_t>(c)], line[c].size());
        }
    }
    QStringList lines;
    for (const QStringList& line : table) {
        QStringList cells;
        for (int c = 0; c < line.size(); ++c) {
            cells << line[c].leftJustified(widths[static_cast<std::size_t>(c)]);
        }
        lines << ("| " + cells.join(" | ") + " |");
    }
    return lines;
}

// Writes a section as its heading, then its loose rows, then its table. A section without a title
// gets "--", which keeps it apart from the one before.
void layOut(QStringList& out, const FieldSection& section) {
    out << (section.title ? "== " + *section.title + " ==" : QString("--"));
    for (const ReviewField& row : section.fields) {
        if (shown(row)) {
            // Rows without a title, such as pictograms, are written without the colon.
            out << (row.title.isEmpty() ? cellText(row) : row.title + ": " + cellText(row));
        }
    }
    if (section.columns.empty()) {
        return;
    }
    std::vector<QStringList> table;
    // The one empty cell is the corner above the row titles; without it each header would stand
    // one column too far left.
    QStringList header{""};
    for (const FieldColumn& column : section.columns) {
        header << column.header;
    }
    table.push_back(header);
    // The first column sets the number of rows and their titles. Every other column must hold the
    // same fields in the same order, or the index below would pair wrong cells or run past the
    // end.
    const std::size_t rows = section.columns.front().fields.size();
    for (std::size_t r = 0; r < rows; ++r) {
        QStringList line{section.columns.front().fields[r].title};
        for (const FieldColumn& column : section.columns) {
            const ReviewField& row = column.fields[r];
            // A hidden row leaves an empty cell instead of being dropped, because the condition
            // may hold for another instance in the same line.
            line << (shown(row) ? cellText(row) : QString());
        }
        table.push_back(line);
    }
    out << tableLines(table);
}

struct Fixture {
    workflow::Workflow workflow;
    exam::Exam exam;
    // Needs at least one session, since back() on an empty list is undefined; makeFixture adds one
    // before its first call.
    exam::Session& session() { return exam.sessions.back(); }
};

// Builds the workflow and an exam that answers it. The titles used in the workflow must reappear
// exactly in the answer keys, or the rows would come out without values.
Fixture makeFixture() {
    Fixture f;
    f.workflow.indications = {field(FieldType::text, "History"),
                              field(FieldType::choice, "Catheter", boost::none, boost::none,
                                    {{"yes", "Yes"}, {"no", "No"}}),
                              field(FieldType::notes, "Catheter days", boost::none,
                                    workflow::VisibleWhen{"Catheter", "yes"}),
                              field(FieldType::date, "Last exam")};
    // A loose field, two lesion fields and another loose field: "Recommendation" comes after the
    // group and therefore opens a section of its own.
    f.workflow.impressions = {field(FieldType::notes, "Summary"),
                              field(FieldType::choice, "Shape", QString("lesion"), boost::none,
                                    {{"round", "Round"}, {"oval", "Oval"}}),
                              field(FieldType::option, "Features", QString("lesion"), boost::none,
                                    {{"calcified", "Calcified"}, {"vascular", "Vascular"}}),
                              field(FieldType::text, "Recommendation")};
    // Tag and group tie this measurement to the averages named "length" of the lesions, which
    // gives the lesion table its size row.
    workflow::Measurement length;
    length.tag = QString("length");
    length.group = QString("lesion");
    f.workflow.measurements = {length};
    // The capture below holds only "breast left", which is enough to bring in this combined
    // pictogram.
    f.workflow.combinedPictograms = {{"breast both", {{"breast left"}, {"breast right"}}}};

    f.exam.patient.texts = {{"patient id", "P-0042"}, {"last name", "Doe"},
                            {"first name", "Jane"},   {"gender", "female"},
                            {"operator id", "op-7"},  {"accession number", "A-19"}};
    f.exam.patient.dates = {{"date of birth", QDate(1990, 6, 15)}, {"lmp", QDate(2024, 1, 1)}};
    f.exam.indications.texts = {
        {"History", "Pain in the right side"}, {"Catheter", "yes"}, {"Catheter days", "3"}};
    f.exam.indications.dates = {{"Last exam", QDate(2023, 11, 20)}};
    f.exam.impressions.texts = {{"Summary", "Two lesions"},
                                {"lesion|0|Shape", "round"},
                                {"lesion|1|Shape", "oval"},
                                {"Recommendation", "Follow up in 6 months"}};
    // A multiple choice has one flag per option, so its key carries the option's id as a fourth
    // part after group, index and title.
    f.exam.impressions.flags = {{"lesion|0|Features|vascular", true},
                                {"lesion|1|Features|calcified", true}};
    f.exam.groups = {test::group("lesion", 0, "Lesion 1"), test::group("lesion", 1, "Lesion 2")};

    f.exam.sessions.emplace_back();
    // The reference is taken after emplace_back; adding another session later could move the
    // list's storage and leave it dangling.
    exam::Session& s = f.session();
    // A fixed time in UTC keeps the exam date, and the gestational age derived from it, the same
    // on every machine.
    s.start = QDateTime(QDate(2024, 6, 1), QTime(10, 15), Qt::UTC);
    s.captures.emplace_back();
    s.captures.back().pictograms.push_back({});
    s.captures.back().pictograms.back().name = "breast left";

    // Fixed ids link the measurements and equations to the averages below and do not change
    // between runs.
    const QUuid hc = QUuid("{00000000-0000-4000-8000-000000000001}");
    const QUuid dist = QUuid("{00000000-0000-4000-8000-000000000002}");
    const QUuid cross = QUuid("{00000000-0000-4000-8000-000000000003}");
    const QUuid gaEquation = QUuid("{00000000-0000-4000-8000-0000000000a1}");
    const QUuid ratioEquation = QUuid("{00000000-0000-4000-8000-0000000000a2}");
    s.measurements = {
        test::measurement(
            hc, "HC", QString("head circumference"),
            {output("circumference", "HC", {value(OutputType::perimeter, 17.54, UnitType::cm)})}),
        test::measurement(
            dist, "Dist", boost::none,
            {output("distance", "Dist", {value(OutputType::distance, 2.5, UnitType::cm)})}),
        test::measurement(cross, "Cross", boost::none,
                          {output("cross", "Cross",
                                  {value(OutputType::distance, 3.25, UnitType::cm),
                                   value(OutputType::distance, 2, UnitType::cm),
                                   value(OutputType::ratio, 1.625, boost::none)})})};
    s.equationValues = {
        test::calculation(gaEquation, "GA (HC)", {"head circumference"}, 140, UnitType::days),
        test::calculation(ratioEquation, "HC/AC", {"head circumference", "ac"}, 1.1, boost::none)};
    // The ids send the first average to the Calculations table and the next two to Outputs. The
    // last three carry a lesion reference and supply sizes to the lesion columns.
    s.namedValues = {
        test::average("head circumference", {hc}, 17.54, UnitType::cm),
        test::average("hc/ac", {ratioEquation}, 1.1, boost::none),
        test::average("gestational age", {gaEquation}, 140, UnitType::days),
        test::average("length", {dist}, 4.1, UnitType::cm, exam::GroupRef{"lesion", 0}),
        test::average("height", {dist}, 3.0, UnitType::cm, exam::GroupRef{"lesion", 0}),
        test::average("length", {cross}, 1.2, UnitType::cm, exam::GroupRef{"lesion", 1})};
    return f;
}

// Lays out the demographics first, then the indications and findings, then the four tables, and
// joins everything into one text. The fixture stays a local variable throughout because the
// session is used by reference.
QString layOutReport() {
    Fixture f = makeFixture();
    const exam::Session& s = f.session();
    QStringList out;
    layOut(out, demographicsSection(f.exam.patient));
    const CaptureRefs captures(s.captures.begin(), s.captures.end());
    for (const FieldSection& section : indicationAndFindingSections(
             f.exam.groups, captures, s.namedValues, f.exam.indications, f.exam.impressions,
             f.workflow.indications, f.workflow.impressions, f.workflow.measurements,
             f.workflow.combinedPictograms)) {
        layOut(out, section);
    }
    for (int type = 0; type < 4; ++type) {
        // The rows are needed before the header, since the Calculations header has two or three
        // cells depending on them.
        const auto rows = sectionRows(s.start, f.exam.patient, s.measurements, s.namedValues,
                                      s.equationValues, type);
        out << "== " + sectionTitle(type) + " ==";
        std::vector<QStringList> table{sectionHeader(type, rows)};
        table.insert(table.end(), rows.begin(), rows.end());
        out << tableLines(table);
    }
    // The final newline is part of the exact comparison with the golden file.
    return out.join('\n') + '\n';
}

TEST(ReportLayout, MatchesTheGoldenFileOfTheLocale) {
    // When the variable is unset, this falls back to en_US just as main does.
    const QString locale = qEnvironmentVariable("QOV_REPORT_LOCALE", "en_US");
    // The directory macro has to expand to a string literal, because it is joined to the file name
    // at compile time.
    const QString path = QStringLiteral(QOV_REPORT_GOLDEN_DIR "/%1.txt").arg(locale);
    const QString text = layOutReport();
    // Only the presence of the variable counts, so even the value 0 rewrites the file. In this
    // mode the test ends without comparing anything.
    if (qEnvironmentVariableIsSet("QOV_WRITE_GOLDEN")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return;
    }
    QFile file(path);
    // The file is opened without text conversion, so line endings must match as well.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

} // namespace
} // namespace qov::report

// Replaces GoogleTest's own main because locale and time zone must be set before Qt starts and
// reads them.
int main(int argc, char** argv) {
    const QByteArray locale =
        qgetenv("QOV_REPORT_LOCALE").isEmpty() ? QByteArray("en_US") : qgetenv("QOV_REPORT_LOCALE");
    // Overwrites any LC_ALL of the caller, for example with en_US.UTF-8.
    setenv("LC_ALL", (locale + ".UTF-8").constData(), 1);
    setenv("TZ", "UTC", 1);
    QCoreApplication app(argc, argv);
    // Sets the locale for each QLocale that is later constructed without a name.
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
