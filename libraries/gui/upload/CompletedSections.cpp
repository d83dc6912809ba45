/*
 * Turns one category of an exam into list rows, each with a title, a field model and a table
 * model. loadSession first has sectionsOf gather the report sections, from the workflow's
 * definitions if there is a workflow and from the exam's plain data if not, and then matches the
 * existing rows to them. Rows that stay keep their model objects and only get new contents, so a
 * view bound to a model need not rebind. The category is set at construction and decides both the
 * title and the source of the sections.
 */
#include "gui/upload/CompletedSections.h"

#include "core/enums/Names.h"
#include "gui/report/Demographics.h"
#include "gui/report/FieldRows.h"
#include "gui/report/Sections.h"

#include <QCoreApplication>

#include <stdexcept>
#include <string>

namespace qov {

namespace {

// The titles are only marked for translation in the table and looked up here, in the same "review"
// context. A number outside 0 to 2 gives an empty string, whereas sectionsOf throws for it.
QString categoryTitle(int category) {
    static const char* const titles[] = {QT_TRANSLATE_NOOP("review", "Patient Demographics"),
                                         QT_TRANSLATE_NOOP("review", "Indications"),
                                         QT_TRANSLATE_NOOP("review", "Impressions")};
    return category >= 0 && category < 3 ? QCoreApplication::translate("review", titles[category])
                                         : QString();
}

/// The demographics of a workflow's patient fields: the date input type is never a line,
/// and the last menstrual period only when the exam's dates are entered that way.
report::FieldSection patientSection(const exam::Exam& exam, const workflow::Workflow& workflow) {
    const std::string lmpName = enums::toString(exam::KnownFields::lmp);
    // The patient's stored date input type is compared with the name of the lmp field. If it is
    // any other text, or empty, the lmp line is left out even when the patient has a value for it.
    const bool byLmp = exam.patient.text(enums::toString(exam::KnownFields::dateInputType)) ==
                       QString::fromStdString(lmpName);
    report::FieldSection section;
    section.title = report::demographicsTitle();
    for (const workflow::PatientField& field : workflow.patient) {
        if (field.tag == exam::KnownFields::dateInputType ||
            (field.tag == exam::KnownFields::lmp && !byLmp)) {
            continue;
        }
        section.fields.push_back(report::patientFieldLine(field, exam.patient));
    }
    return section;
}

// The values follow the member order of CompletedSection: title, field model, table model. The
// row's smart pointers own both models, and a section without a title gets an empty one.
CompletedSection makeRow(const report::FieldSection& section) {
    return {section.title.value_or(QString()),
            upload::LaterPtr<CompletedFields>(new CompletedFields(section.fields)),
            upload::LaterPtr<CompletedTable>(new CompletedTable(section.columns))};
}

} // namespace

CompletedSections::CompletedSections(int category, QObject* parent)
    : Vector(parent), title_(categoryTitle(category)), category_(category) {}

CompletedSections::~CompletedSections() = default;

QHash<int, QByteArray> CompletedSections::roleNames() const {
    return {{static_cast<int>(SectionRoles::displayText), "displayText"},
            {static_cast<int>(SectionRoles::tableModel), "tableModel"},
            {static_cast<int>(SectionRoles::fieldModel), "fieldModel"}};
}

QVariant CompletedSections::roleData(const CompletedSection& item, SectionRoles role) const {
    switch (role) {
    case SectionRoles::displayText:
        return item.displayText;
    case SectionRoles::tableModel:
        // The view gets a plain pointer while the row keeps ownership. When the row goes, LaterPtr
        // defers the deletion to the event loop.
        return QVariant::fromValue(static_cast<QObject*>(item.tableModel.get()));
    case SectionRoles::fieldModel:
        return QVariant::fromValue(static_cast<QObject*>(item.fieldModel.get()));
    }
    return {};
}

void CompletedSections::clear() {
    setItems({});
}

std::vector<report::FieldSection>
CompletedSections::sectionsOf(const exam::Exam& exam, const exam::Session& session,
                              const workflow::WorkflowPtr& workflow) const {
    // With a workflow, its own field lists decide which lines appear. For demographics the session
    // plays no part; indications and findings also take the workflow's measurements.
    if (workflow) {
        switch (category_) {
        case 0:
            return {patientSection(exam, *workflow)};
        case 1:
            return report::indicationsSections(exam, session, workflow->indications,
                                               workflow->measurements);
        case 2:
            return report::findingSections(exam.groups, session.namedValues, exam.impressions,
                                           workflow->impressions, workflow->measurements);
        default:
            break;
        }
    } else {
        // Without a workflow each category gives exactly one section, taken from the exam alone,
        // so the chosen session makes no difference.
        switch (category_) {
        case 0:
            return {report::patientDemographicsSection(exam.patient)};
        case 1:
            return {report::notesSection(report::indicationsTitle(), exam.indications)};
        case 2:
            return {report::notesSection(report::findingsTitle(), exam.impressions)};
        default:
            break;
        }
    }
    // Reached from the default of either switch, with or without a workflow.
    throw std::runtime_error("Unable to load fields for category " + std::to_string(category_));
}

void CompletedSections::loadSession(const exam::Exam& exam, const exam::Session& session,
                                    const workflow::WorkflowPtr& workflow) {
    // Gathered before any row is touched, so a throw for a bad category leaves the old rows in
    // place.
    const std::vector<report::FieldSection> sections = sectionsOf(exam, session, workflow);
    updateItems(
        sections,
        [](CompletedSection& row, const report::FieldSection& section) {
            // The row keeps the same two model objects and they are refilled in place. Their roles
            // are therefore not reported as changed; only a new title is.
            row.fieldModel->setFields(section.fields);
            row.tableModel->setTable(section.columns);
            QVector<int> roles;
            const QString title = section.title.value_or(QString());
            if (row.displayText != title) {
                row.displayText = title;
                roles << static_cast<int>(SectionRoles::displayText);
            }
            return roles;
        },
        makeRow);
}

} // namespace qov

#include "moc_CompletedSections.cpp"
