/*
 * Supplies both inputs of a FieldModel, a description parsed from embedded text and an exam with
 * one session, and turns its signals into short strings that tests compare as lists. Tests add
 * answers to the exam before passing it on, and attach the log at the point from which events
 * matter. The pinned date is set through a shared date source, so it reaches code that is never
 * handed the object.
 */
#pragma once

// Workflow descriptions and exams for the form model tests, a recorder of the form
// signals and row changes in the order they come, and whether a form shows a row.

#include "core/exam/Exam.h"
#include "gui/workflow/Workflow.h"
#include "gui/workflowmodels/entry/FieldModel.h"
#include "gui/workflowmodels/entry/Today.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

// Stays in the global namespace with QStringList, because GoogleTest finds PrintTo by
// argument-dependent lookup; inside qov::test it would not be used for failure messages.
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(", ").toStdString() << ']';
}

namespace qov::test {

/// An obstetric patient form, a report page with conditions and lesion fields.
inline const char* const formsWorkflow = R"(
id: "{7d1e2c3b-4a59-4e6f-8a7b-9c0d1e2f3a4b}"
title: "Forms"
application: ""
patient:
  - { type: text, tag: "patient id", text: "Patient ID" }
  - { type: text, tag: "last name", text: "Last Name" }
  - { type: date, tag: "date of birth", text: "Date of Birth" }
  - type: choice
    tag: "date input type"
    text: "Dating"
    choices: [ { tag: "lmp", text: "LMP" }, { tag: "edd", text: "EDD" } ]
  - { type: date, tag: "lmp", text: "LMP" }
  - { type: date, tag: "edd", text: "EDD" }
  - { type: text, tag: "operator id", text: "Operator ID" }
indications:
  - { type: choice, tag: "catheter", text: "Catheter", choices: [ { tag: "yes", text: "Yes" } ] }
  - { type: notes, tag: "catheter days", text: "Days", visible when: { tag: "catheter", is: "yes" } }
  - { type: notes, tag: "ghost", text: "Ghost", visible when: { tag: "nothing", is: "x" } }
  - { type: text, tag: "history", text: "History" }
impressions:
  - { type: text, tag: "summary", text: "Summary" }
  - { type: choice, tag: "shape", text: "Shape", group: "lesion", choices: [ { tag: "round", text: "Round" } ] }
  - { type: text, tag: "margin", text: "Margin", group: "lesion", visible when: { tag: "shape", is: "round" } }
  - { type: text, tag: "volume", text: "Volume", group: "ovary" }
groups:
  - { tag: "lesion", text: "Lesion", short text: "Ls", icon: "lesion.svg" }
  - { tag: "ovary", text: "Ovary", short text: "Ov", icon: "ovary.svg" }
  - { tag: "follicle", text: "Follicle", short text: "Fo", icon: "follicle.svg" }
)";

// Parses afresh on every call, so two results are equal in content but distinct objects. Keep the
// pointer while using references into it.
inline workflow::WorkflowPtr formsWorkflowPtr() {
    return std::make_shared<const workflow::Workflow>(workflow::parseWorkflow(formsWorkflow));
}

/// Pins today's date for the lifetime of the object.
struct PinnedToday {
    explicit PinnedToday(QDate date) {
        workflow::setDateSource([date] { return date; });
    }
    // Installs an empty source rather than the previous one, so pins do not nest: once an inner
    // pin ends, the outer date no longer applies.
    ~PinnedToday() { workflow::setDateSource({}); }
};

/// `updateField` and row changes of one model, in order: "update lmp QDate(2024-05-25)",
/// "change 4 [258]", "reset".
class FormLog : public QObject {
public:
    explicit FormLog(FieldModel* model) {
        // The log is the connection's context object, so destroying it disconnects it from a model
        // that lives on. The tag is logged as emitted, including a group prefix such as
        // "lesion|2|margin".
        connect(model, &FieldModel::updateField, this,
                [this](exam::FieldCategory, const QString& tag, const QVariant& value) {
                    events << QString("update %1 %2").arg(tag, text(value));
                });
        connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b, const QVector<int>& roles) {
                QStringList names;
                for (int role : roles) {
                    names << QString::number(role);
                }
                // First and last row are both written even when equal, as in "change 4..4 [258]";
                // several roles are joined by commas.
                events
                    << QString("change %1..%2 [%3]").arg(a.row()).arg(b.row()).arg(names.join(','));
            });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { events << "reset"; });
    }

    // Empties the log as it returns it, so each call covers the events since the one before.
    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    static QString text(const QVariant& value) {
        // Dates are told apart by type: a null date would otherwise print as "" and look like a
        // cleared text.
        if (value.userType() == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isNull() ? "null date" : date.toString(Qt::ISODate);
        }
        return '"' + value.toString() + '"';
    }
};

/// Whether the form shows the row of that tag; a failure when it has none.
inline bool shownRow(const QAbstractItemModel& form, const QString& tag) {
    for (int row = 0; row < form.rowCount(); ++row) {
        const QModelIndex index = form.index(row, 0);
        if (index.data(mainTagRole).toString() == tag) {
            return index.data(isVisibleRole).toBool();
        }
    }
    // The failure is non-fatal, so the test goes on with false; a fatal assertion cannot be used
    // in a function that returns a value.
    ADD_FAILURE() << "no row " << tag.toStdString();
    return false;
}

// The exam has no answers and its id is not set here; tests that tell exams apart assign one. The
// application name influences default dates.
inline std::shared_ptr<exam::Exam> examWithSession(const QString& application) {
    auto exam = std::make_shared<exam::Exam>();
    exam->sessions.emplace_back();
    exam->sessions.back().application = application;
    return exam;
}

} // namespace qov::test
