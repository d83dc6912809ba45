// A session with 200 measurements, 100 averages, 60 calculations and three lesions: every
// report section and the four tables, beside `quantityText` of the same values alone.

#include "core/enums/types/MeasureEnums.h"
#include "core/equationq/QuantityText.h"
#include "gui/report/Demographics.h"
#include "gui/report/Sections.h"
#include "gui/report/Tables.h"
#include "gui/workflow/Workflow.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using namespace qov;

// Times the report's sections and tables against the bare formatting of the values behind them.
// makeSession fills the exam and the workflow with matching tags, names and groups, and appends
// each number to `values` as it goes. quantityTexts formats only that list, while sessionReport
// passes the same exam and workflow to the report functions. Both build their session before the
// timed loop, so its cost stays out of the figures.
struct Session {
    workflow::Workflow workflow;
    exam::Exam exam;
    std::vector<Quantity> values; ///< every value the report writes, once
};

exam::LabelValue labelValue(measure::OutputType type, double value) {
    return {static_cast<std::int32_t>(type), value, static_cast<std::int32_t>(UnitType::cm)};
}

// The tag doubles as the field's text. Only choice and option fields get choices, and a field
// without a group argument belongs to none.
workflow::Field field(workflow::FieldType type, const QString& tag,
                      boost::optional<QString> group = boost::none) {
    workflow::Field f;
    f.type = type;
    f.text = tag.toStdString();
    f.tag = tag;
    f.group = std::move(group);
    if (type == workflow::FieldType::choice || type == workflow::FieldType::option) {
        f.choices = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    }
    return f;
}

Session makeSession() {
    Session s;
    exam::Exam& e = s.exam;
    e.sessions.emplace_back();
    // The reference stays valid because no further session is added to the vector.
    exam::Session& session = e.sessions.back();
    session.start = QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);
    e.patient.dates["lmp"] = QDate(2024, 1, 1);
    e.patient.texts["patient id"] = "P1";
    for (int g = 0; g < 3; ++g) {
        // The index g runs from 0 to 2 while the label counts from 1; the size averages below
        // refer to these groups by "lesion" and index.
        e.groups.push_back({QString("Lesion %1").arg(g + 1), QString(), "lesion", g});
    }
    for (const char* tag : {"length", "width", "height"}) {
        workflow::Measurement m;
        m.tag = QString(tag);
        m.group = QString("lesion");
        s.workflow.measurements.push_back(m);
    }
    for (int k = 0; k < 10; ++k) {
        const QString tag = QString("field %1").arg(k);
        // The cast cycles through the field type values 0 to 4, so ten fields use each of them
        // twice, here and in the impressions.
        s.workflow.indications.push_back(field(static_cast<workflow::FieldType>(k % 5), tag));
        s.workflow.impressions.push_back(
            field(static_cast<workflow::FieldType>(k % 5), tag, QString("lesion")));
        // "a" is also a key among the choices field() gives, so it answers choice fields too. The
        // impressions get fields but no answers.
        e.indications.texts[tag.toStdString()] = "a";
    }
    for (int k = 0; k < 200; ++k) {
        exam::Measurement m;
        m.id = QUuid::createUuid();
        m.label = QString("M%1").arg(k);
        // Even measurements have a tag and one value, odd ones no tag and two values: k = 3 stores
        // about 0.3 and 0.6. Together that makes 300 values.
        if (k % 2 == 0) {
            m.tag = QString("tag %1").arg(k);
            m.labels = {{"distance", "D", {labelValue(measure::OutputType::distance, k * 0.1)}}};
        } else {
            m.labels = {{"cross",
                         "C",
                         {labelValue(measure::OutputType::distance, k * 0.1),
                          labelValue(measure::OutputType::distance, k * 0.2)}}};
        }
        for (const exam::LabelValue& v : m.labels.front().values) {
            s.values.emplace_back(v.value, UnitType::cm);
        }
        session.measurements.push_back(std::move(m));
    }
    for (int k = 0; k < 60; ++k) {
        exam::Calculation c;
        c.id = QUuid::createUuid();
        c.label = QString("C%1").arg(k);
        // Doubling k keeps to the even measurements, the only ones with a tag: the inputs run from
        // "tag 0" to "tag 118".
        c.inputs = {QString("tag %1").arg(k * 2)};
        c.value = 100 + k;
        c.unit = static_cast<std::int32_t>(k % 2 ? UnitType::days : UnitType::cm);
        // Value and unit are read here because the next statement moves the calculation away.
        s.values.emplace_back(c.value, static_cast<UnitType>(*c.unit));
        session.equationValues.push_back(std::move(c));
    }
    for (int k = 0; k < 100; ++k) {
        exam::Average a;
        // The 100 averages split into 60 that point at calculations, 31 at tagged measurements and
        // 9 lesion sizes. They come last because they look up ids already stored in the session.
        if (k < 60) {
            a.name = QString("output %1").arg(k);
            a.ids = {session.equationValues[static_cast<std::size_t>(k)].id};
        } else if (k < 91) {
            // k from 60 to 90 picks the measurements 0, 2, up to 60. An even index is required,
            // since *m.tag is read from an optional that odd ones leave empty.
            const auto& m = session.measurements[static_cast<std::size_t>((k - 60) * 2)];
            a.name = *m.tag;
            a.ids = {m.id};
        } else {
            const char* sizes[] = {"length", "width", "height"};
            a.name = sizes[(k - 91) % 3];
            // The remainder picks the size and the quotient the lesion: k = 95 gives 4, hence
            // "width" of group 1, labelled "Lesion 2".
            a.group = exam::GroupRef{"lesion", (k - 91) / 3};
            // A newly created id, so these averages refer to no measurement or calculation of the
            // session.
            a.ids = {QUuid::createUuid()};
        }
        a.value = k * 0.5;
        a.unit = static_cast<std::int32_t>(UnitType::cm);
        s.values.emplace_back(a.value, UnitType::cm);
        session.namedValues.push_back(std::move(a));
    }
    return s;
}

void quantityTexts(benchmark::State& state) {
    const Session s = makeSession();
    for (auto _ : state) {
        for (const Quantity& q : s.values) {
            benchmark::DoNotOptimize(quantityText(q));
        }
    }
    // Comes to 460: 300 from measurements, 60 from calculations and 100 from averages.
    state.counters["values"] = static_cast<double>(s.values.size());
}
BENCHMARK(quantityTexts);

void sessionReport(benchmark::State& state) {
    const Session s = makeSession();
    const exam::Session& session = s.exam.sessions.back();
    const report::CaptureRefs captures;
    for (auto _ : state) {
        benchmark::DoNotOptimize(report::demographicsSection(s.exam.patient));
        benchmark::DoNotOptimize(report::indicationAndFindingSections(
            s.exam.groups, captures, session.namedValues, s.exam.indications, s.exam.impressions,
            s.workflow.indications, s.workflow.impressions, s.workflow.measurements,
            s.workflow.combinedPictograms));
        for (int type = 0; type < 4; ++type) {
            // The header takes the rows just built, so each table's rows are made once per
            // iteration.
            const auto rows =
                report::sectionRows(session.start, s.exam.patient, session.measurements,
                                    session.namedValues, session.equationValues, type);
            benchmark::DoNotOptimize(report::sectionTitle(type));
            benchmark::DoNotOptimize(report::sectionHeader(type, rows));
        }
    }
}
BENCHMARK(sessionReport);

} // namespace
