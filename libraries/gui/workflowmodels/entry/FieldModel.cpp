/*
 * Builds the rows and visibility rules of one form from a workflow description and connects them
 * to the answers in the current exam. setWorkflow and setGroup lead to rebuild, which replaces
 * rows and rules and then applies the rules to the stored answers. An edit enters through
 * setField, which runs the rules that depend on it and then emits updateField; the exam held here
 * changes only through setExam. Rows and rules use plain tags, while answers are read and sent
 * under fieldKey, which differs for a group instance.
 */
#include "gui/workflowmodels/entry/FieldModel.h"

#include "core/enums/Names.h"
#include "core/enumsqt/QNames.h"
#include "gui/report/Dating.h"
#include "gui/report/FieldRows.h"
#include "gui/workflowmodels/entry/GroupsModel.h"
#include "gui/workflowmodels/entry/Today.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace qov {

namespace {

using exam::FieldCategory;
using exam::KnownFields;

const QString lmpName = QStringLiteral("lmp");
const QString eddName = QStringLiteral("edd");

QString fieldText(const std::string& text) {
    return QCoreApplication::translate("workflow field text", text.c_str());
}

template <class Field>
FieldInfo rowOf(const Field& field, const QString& tag) {
    FieldInfo row;
    const int type = static_cast<int>(field.type);
    // A type outside 0 to 4 becomes -1, the same value as a row that was never given a type.
    row.fieldType = type >= 0 && type <= 4 ? type : -1;
    row.mainTag = tag;
    row.displayText = fieldText(field.text);
    for (const workflow::Choice& choice : field.choices) {
        row.choices << fieldText(choice.text);
        row.choiceTags << choice.tag;
    }
    return row;
}

QString knownName(KnownFields field) {
    const auto name = enums::tryToQString(field);
    return name ? *name : QString();
}

} // namespace

bool sameWorkflow(const workflow::WorkflowPtr& a, const workflow::WorkflowPtr& b) {
    // Two empty pointers are equal by the first test; an empty one never equals a present
    // description.
    return a == b || (a && b && *a == *b);
}

void registerFormTypes() {
    static const bool registered = [] {
        qRegisterMetaType<exam::FieldCategory>("exam::FieldCategory");
        qRegisterMetaType<exam::Group>("exam::Group");
        qRegisterMetaType<ActiveGroups>("std::map<QString,exam::Group>");
        return true;
    }();
    (void)registered;
}

FieldModel::FieldModel(FieldCategory category, boost::optional<exam::GroupRef> group,
                       QObject* parent)
    : Vector(parent), category_(category), group_(std::move(group)) {
    registerFormTypes();
}

FieldModel::~FieldModel() = default;

QHash<int, QByteArray> FieldModel::roleNames() const {
    return {{fieldTypeRole, "fieldType"},
            {isVisibleRole, "isVisible"},
            {barcodeSupportRole, "barcodeSupport"},
            {barcodeShowAlwaysRole, "barcodeShowAlways"},
            {mainTagRole, "mainTag"},
            {displayTextRole, "displayText"},
            {choicesRole, "choices"},
            {choiceTagsRole, "choiceTags"},
            {isMandatoryRole, "isMandatory"}};
}

QVariant FieldModel::roleData(const FieldInfo& item, FieldModelRoles role) const {
    switch (role) {
    case fieldTypeRole:
        return item.fieldType;
    case isVisibleRole:
        // Visibility is not stored in the row but read from hidden_, so a change there needs a
        // notifyChanged for this role.
        return !isHidden(item.mainTag);
    case barcodeSupportRole:
        return item.barcodeSupport;
    case barcodeShowAlwaysRole:
        return item.barcodeShowAlways;
    case mainTagRole:
        return item.mainTag;
    case displayTextRole:
        return item.displayText;
    case choicesRole:
        return item.choices;
    case choiceTagsRole:
        return item.choiceTags;
    case isMandatoryRole:
        return false;
    }
    return {};
}

void FieldModel::setWorkflow(workflow::WorkflowPtr workflow) {
    if (sameWorkflow(workflow_, workflow)) {
        return;
    }
    workflow_ = std::move(workflow);
    rebuild();
}

void FieldModel::setGroup(boost::optional<exam::GroupRef> group, workflow::WorkflowPtr workflow) {
    if (group_ == group && sameWorkflow(workflow_, workflow)) {
        return;
    }
    group_ = std::move(group);
    workflow_ = std::move(workflow);
    rebuild();
}

void FieldModel::setExam(ExamPtr exam) {
    // Another exam's answers decide its rows; the exam updated under its id changes nothing.
    const bool another = exam && (!exam_ || exam_->id != exam->id);
    // The exam is stored before the rules run because they read their answers from it. When it is
    // taken away, the hidden rows stay as they were.
    exam_ = std::move(exam);
    if (another) {
        applyAllRules(false);
    }
}

QString FieldModel::fieldKey(const QString& id) const {
    return group_ ? report::groupedKey(*group_, id) : id;
}

// Points into exam_, so the result must not be kept across setExam. It is null without an exam,
// and the getters then return empty or false.
const exam::FieldInfo* FieldModel::storedValues() const {
    if (!exam_) {
        return nullptr;
    }
    switch (category_) {
    case FieldCategory::patient:
        return &exam_->patient;
    case FieldCategory::indications:
        return &exam_->indications;
    case FieldCategory::impressions:
        return &exam_->impressions;
    }
    return nullptr;
}

void FieldModel::rebuild() {
    std::vector<FieldInfo> rows;
    // With no workflow nothing refills the rules or rows, so the form ends up empty.
    rules_.clear();
    if (workflow_) {
        if (category_ == FieldCategory::patient) {
            // Patient fields have no groups, so a patient form given a group shows no rows.
            if (!group_) {
                for (const workflow::PatientField& field : workflow_->patient) {
                    FieldInfo row = rowOf(field, knownName(field.tag));
                    row.barcodeShowAlways = field.tag == KnownFields::patientId;
                    row.barcodeSupport = row.barcodeShowAlways ||
                                         field.tag == KnownFields::lastName ||
                                         field.tag == KnownFields::firstName ||
                                         field.tag == KnownFields::middleName ||
                                         field.tag == KnownFields::accessionNumber;
                    rows.push_back(std::move(row));
                }
                // The stored date input type decides which of the two dates is shown: "lmp" shows
                // the lmp row and hides edd, "edd" does the reverse, and an empty answer hides
                // both. A null date is the clear value.
                rules_[knownName(KnownFields::dateInputType)] = {
                    {lmpName, lmpName, QVariant::fromValue(QDate())},
                    {eddName, eddName, QVariant::fromValue(QDate())}};
            }
        } else {
            const std::vector<workflow::Field>* fields = formFields();
            if (!fields) {
                throw std::runtime_error("Unable to load fields for category " +
                                         std::to_string(static_cast<int>(category_)));
            }
            for (const workflow::Field& field : *fields) {
                // Only the tag is compared, not the index, so every instance of a group gets the
                // same fields. A form without a group takes just the fields that have none.
                const bool taken =
                    group_ ? field.group && *field.group == group_->tag : !field.group;
                if (!taken) {
                    continue;
                }
                rows.push_back(rowOf(field, field.tag));
                // Rules are filed under the controlling tag, so one answer finds all the rows that
                // depend on it. That controlling field need not be a row of this form.
                if (field.visibleWhen) {
                    rules_[field.visibleWhen->tag].push_back(
                        {field.visibleWhen->is, field.tag, QVariant::fromValue(QString())});
                }
            }
        }
    }
    // A field stays hidden only while a rule of this description still governs it.
    for (auto it = hidden_.begin(); it != hidden_.end();) {
        const bool governed = std::any_of(rules_.begin(), rules_.end(), [&](const auto& entry) {
            return std::any_of(
                entry.second.begin(), entry.second.end(),
                [&](const FieldVisibilityRule& rule) { return rule.dependentTag == *it; });
        });
        it = governed ? std::next(it) : hidden_.erase(it);
    }
    // The rows must be in place before the rules run, because applyRules looks for each dependent
    // row among them and skips a rule whose row is absent.
    setItems(std::move(rows));
    // Without an exam there is no answer to clear, and an update would reach an exam the form
    // has not been given.
    applyAllRules(exam_ != nullptr);
}

void FieldModel::applyAllRules(bool clear) {
    // The keys are copied first, since applying a rule can emit and lead to a rebuild that
    // replaces rules_. A key that is gone by then is ignored by applyRules.
    std::vector<QString> keys;
    for (const auto& entry : rules_) {
        keys.push_back(entry.first);
    }
    for (const QString& controlling : keys) {
        applyRules(controlling, conditionValue(controlling), clear);
    }
}

const std::vector<workflow::Field>* FieldModel::formFields() const {
    if (!workflow_) {
        return nullptr;
    }
    switch (category_) {
    case FieldCategory::indications:
        return &workflow_->indications;
    case FieldCategory::impressions:
        return &workflow_->impressions;
    case FieldCategory::patient:
        break;
    }
    return nullptr;
}

QString FieldModel::conditionKey(const QString& tag) const {
    const std::vector<workflow::Field>* fields = formFields();
    // The patient form has no such field list, so its conditions read the tag itself. Other forms
    // let the report code pick the key, so that form and report read the same answer.
    return fields ? report::conditionKey(tag, group_, *fields) : tag;
}

QString FieldModel::conditionValue(const QString& tag) const {
    const exam::FieldInfo* set = storedValues();
    return set ? set->text(conditionKey(tag).toStdString()) : QString();
}

void FieldModel::applyRules(const QString& controllingKey, const QString& value, bool clear) {
    const auto found = rules_.find(controllingKey);
    if (found == rules_.end()) {
        return;
    }
    // Emitting can reach code that replaces the rules: work on a copy.
    const std::vector<FieldVisibilityRule> rules = found->second;
    for (const FieldVisibilityRule& rule : rules) {
        // The row is searched again for each rule, because an emit for an earlier rule may have
        // changed the rows.
        int row = -1;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (items[k].mainTag == rule.dependentTag) {
                row = static_cast<int>(k);
                break;
            }
        }
        if (row < 0) {
            continue;
        }
        const bool hidden = isHidden(rule.dependentTag);
        // Only a change of state has an effect. For a rule with whenValue "yes", the answer "no"
        // hides a visible row and sends its clear value once; a second "no" finds it hidden and
        // does nothing, and "yes" shows it again without restoring the cleared answer.
        if (value == rule.whenValue) {
            if (!hidden) {
                continue;
            }
            hidden_.erase(rule.dependentTag);
        } else {
            if (hidden) {
                continue;
            }
            if (clear) {
                emit updateField(category_, fieldKey(rule.dependentTag), rule.clearValue);
            }
            hidden_.insert(rule.dependentTag);
        }
        notifyChanged(row, {isVisibleRole});
    }
}

void FieldModel::answeredElsewhere(const QString& key, const QString& value) {
    std::vector<QString> controlling;
    for (const auto& entry : rules_) {
        // Compares full keys rather than tags, so a group's form can react to an answer given in
        // the general form if its condition reads from there. Matches are collected before any
        // rule runs, as rules_ may be replaced meanwhile.
        if (conditionKey(entry.first) == key) {
            controlling.push_back(entry.first);
        }
    }
    for (const QString& tag : controlling) {
        applyRules(tag, value, exam_ != nullptr);
    }
}

void FieldModel::setField(QString id, QVariant value) {
    const QString text = value.toString();
    // This must come before the rules below, which hide the other date and clear it. Choosing
    // "lmp" while an EDD is stored reads that EDD, converts it and sends the result as the LMP;
    // afterwards the EDD may be gone. With no other date stored, nothing is converted.
    if (id == knownName(KnownFields::dateInputType) && (text == lmpName || text == eddName)) {
        const bool lmpChosen = text == lmpName;
        const QDateTime other = getFieldDate(lmpChosen ? eddName : lmpName);
        if (other.isValid()) {
            const QDate converted =
                lmpChosen ? report::lmpFromEdd(other.date()) : report::eddFromLmp(other.date());
            emit updateField(category_, fieldKey(text), QVariant::fromValue(converted));
        }
    }
    // The rules follow an answer only where their condition reads it.
    if (rules_.count(id) > 0 && conditionKey(id) == fieldKey(id)) {
        // The new text is passed along because the exam still holds the previous answer. Clear
        // values of rows hidden by it therefore go out before the answer itself.
        applyRules(id, text);
    }
    emit updateField(category_, fieldKey(id), value);
}

QString FieldModel::getFieldString(QString id) const {
    const exam::FieldInfo* set = storedValues();
    return set ? set->text(fieldKey(id).toStdString()) : QString();
}

QDateTime FieldModel::getFieldDate(QString id) const {
    const exam::FieldInfo* set = storedValues();
    if (!set) {
        return {};
    }
    const auto found = set->dates.find(fieldKey(id).toStdString());
    // A missing date gives an invalid QDateTime, which setField relies on to tell that there is
    // nothing to convert.
    return found == set->dates.end() ? QDateTime() : found->second.startOfDay();
}

bool FieldModel::getFieldBool(QString id) const {
    const exam::FieldInfo* set = storedValues();
    if (!set) {
        return false;
    }
    const auto found = set->flags.find(fieldKey(id).toStdString());
    // A flag that was never stored and one stored as false look the same to the caller.
    return found != set->flags.end() && found->second;
}

QDateTime FieldModel::getDefaultDate(QString id) const {
    const QDate now = workflow::today();
    if (category_ == FieldCategory::patient) {
        const bool early = exam_ && !exam_->sessions.empty() &&
                           exam_->sessions.back().application.contains(QLatin1String("early"));
        // Days of pregnancy assumed for the suggested dates: 84 (12 weeks) when the last session's
        // application contains "early", otherwise 168 (24 weeks). LMP is today minus g and EDD is
        // today plus pregnancyDays minus g, so the two suggestions are exactly pregnancyDays
        // apart.
        const int g = early ? 84 : 168;
        if (id == eddName) {
            return now.addDays(report::pregnancyDays - g).startOfDay();
        }
        if (id == lmpName) {
            return now.addDays(-g).startOfDay();
        }
        if (id == knownName(KnownFields::dateOfBirth)) {
            return now.addYears(-30).startOfDay();
        }
    }
    return now.startOfDay();
}

} // namespace qov

#include "moc_FieldModel.cpp"
