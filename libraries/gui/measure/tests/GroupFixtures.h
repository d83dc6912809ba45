/*
 * Builds the inputs of the measurement tests by hand: workflow groups and measurements, exam
 * sessions, on-screen measurements and image sets, plus a recorder that turns Qt signals into
 * text. Tags tie the pieces together: a workflow measurement names its group by tag, while stored
 * and on-screen measurements refer to one by tag and index, so the strings have to match exactly.
 * Stored and on-screen measurements get a random id, so a test reads the id back from the object
 * it built.
 */
#pragma once

// Workflows with measurement groups, exams and screen lists for the menu, cascade and
// automatic-placement tests.

#include "core/exam/Exam.h"
#include "core/image/Image.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/workflow/Workflow.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace qov::test {}

namespace qov::measure::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

// A tag or group left out stays an empty optional; an empty string would count as present.
inline workflow::Measurement measurement(const char* label, measure::Type type,
                                         boost::optional<QString> tag = boost::none,
                                         boost::optional<QString> group = boost::none) {
    workflow::Measurement m;
    m.label = label;
    m.type = type;
    m.tag = std::move(tag);
    m.group = std::move(group);
    return m;
}

inline workflow::Group group(const char* tag, const char* text, const char* shortText,
                             boost::optional<QString> placement = boost::none,
                             bool cascade = false) {
    workflow::Group g;
    g.tag = tag;
    g.text = text;
    g.shortText = shortText;
    // Tag "left ovary" gives "measure/left ovary.svg", with the space kept.
    g.icon = QString("measure/%1.svg").arg(tag);
    g.placement = std::move(placement);
    g.cascade = cascade;
    return g;
}

/// "left follicle" (placed automatically, cascading: "distance 1", "distance 2") and "left
/// ovary" ("length", "height", "width"), with an untagged and an ungrouped measurement.
inline workflow::WorkflowPtr follicleWorkflow() {
    auto w = std::make_shared<workflow::Workflow>();
    w->defaultGeneric = false;
    w->groups = {group("left follicle", "Left Follicle", "LtF", QString("morphgac"), true),
                 group("left ovary", "Left Ovary", "LtO")};
    // The two groups are interleaved, so one group's measurements have to be found by group tag
    // and not as a run: "left follicle" sits at positions 0 and 2.
    w->measurements = {
        measurement("D1", Type::distance, QString("distance 1"), QString("left follicle")),
        measurement("L", Type::distance, QString("length"), QString("left ovary")),
        measurement("D2", Type::distance, QString("distance 2"), QString("left follicle")),
        measurement("H", Type::distance, QString("height"), QString("left ovary")),
        measurement("W", Type::distance, QString("width"), QString("left ovary")),
        measurement("Free", Type::distance, boost::none, QString("left ovary")),
        measurement("Cervix", Type::distance, QString("cervix")),
    };
    return w;
}

inline exam::Group activeGroup(const char* tag, int index, const char* shortText = "") {
    return {QString(tag) + " text", QString(shortText), QString(tag), index};
}

inline std::map<QString, exam::Group> active(std::vector<exam::Group> groups) {
    std::map<QString, exam::Group> map;
    for (exam::Group& g : groups) {
        // The pair builds its key before its value, so the tag is copied before the group is moved
        // from. Of two groups with the same tag the first one stays.
        map.emplace(g.tag, std::move(g));
    }
    return map;
}

/// A measurement of the session, tagged and grouped.
inline exam::Measurement stored(const char* tag, const char* groupTag, int index) {
    exam::Measurement m;
    m.id = QUuid::createUuid();
    m.tag = QString(tag);
    m.group = exam::GroupRef{groupTag, index};
    return m;
}

// Fills the last of two sessions and leaves the first empty, so code that reads the wrong one
// finds nothing. The trash holds ids only: a trashed measurement has to be in the first argument
// too.
inline ExamPtr examWith(std::vector<exam::Measurement> measurements,
                        std::vector<QUuid> trash = {}) {
    auto exam = std::make_shared<exam::Exam>();
    exam->sessions.resize(2);
    exam->sessions.back().measurements = std::move(measurements);
    exam->sessions.back().trash = std::move(trash);
    return exam;
}

/// A finished measurement on screen.
inline ScreenMeasurement placed(const char* tag, const char* groupTag, int index,
                                bool withResult = true) {
    auto input = std::make_shared<InputQ>();
    input->id = QUuid::createUuid();
    input->tag = QString(tag);
    input->group = exam::GroupRef{groupTag, index};
    ResultPtr result;
    if (withResult) {
        // The result repeats the input's id, which pairs the two; without a result the pointer
        // stays null.
        result = std::make_shared<const Result>(Result{input->id, tag, {}});
    }
    return {input, result};
}

/// Images by (stream, time).
inline ImageWrapper images(std::vector<std::pair<std::uint32_t, std::uint64_t>> refs) {
    auto set = std::make_shared<std::vector<Image>>();
    for (const auto& [stream, time] : refs) {
        set->emplace_back(nullptr, stream, 0, time, nullptr);
    }
    return ImageWrapper(set);
}

/// Signals of several spies in the order they came, as text.
class Recorder {
public:
    // The describe callback gets all arguments of the signal and returns their text. When that is
    // empty, trimming removes the space left after the name.
    template <class Sender, class Signal, class Describe>
    void watch(Sender* sender, Signal signal, const char* name, Describe describe) {
        QObject::connect(sender, signal, &context_, [this, name, describe](auto... args) {
            events << QString("%1 %2").arg(name, describe(args...)).trimmed();
        });
    }

    // Empties the list as well, so the next call returns only what came after this one.
    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    // Receiver of the connections, which end with it, so no lambda runs with a dangling this.
    // Declared after events, it is destroyed first.
    QObject context_;
};

// Two measurements D1 and D2 give "(D1,D2)", an empty list "()".
inline QString labels(const std::vector<workflow::Measurement>& list) {
    QStringList names;
    for (const auto& m : list) {
        names << m.label;
    }
    return "(" + names.join(',') + ")";
}

} // namespace qov::measure::test
