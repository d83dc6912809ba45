#pragma once

// The list model behind one data-entry form: the patient, indications or impressions fields
// of the current workflow, or the fields of one group instance. It keeps no values: every
// edit leaves as `updateField`, and the getters read the current exam. It runs the
// "visible when" conditions and the LMP/EDD choice of the obstetric patient form.

#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/Workflow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <boost/optional/optional.hpp>

#include <map>
#include <set>
#include <vector>

namespace qov {

/// One row of a form.
struct FieldInfo {
    int fieldType = -1; ///< 0 choice, 1 option, 2 text, 3 notes, 4 date
    bool barcodeSupport = false;
    bool barcodeShowAlways = false;
    QString mainTag;
    QString displayText;
    QStringList choices;
    QStringList choiceTags;
};

enum FieldModelRoles {
    fieldTypeRole = Qt::UserRole + 1,
    isVisibleRole,
    barcodeSupportRole,
    barcodeShowAlwaysRole,
    mainTagRole,
    displayTextRole,
    choicesRole,
    choiceTagsRole,
    isMandatoryRole,
};

/// The dependent row is shown while the controlling field holds `whenValue`; hiding it
/// stores `clearValue`.
struct FieldVisibilityRule {
    QString whenValue;
    QString dependentTag;
    QVariant clearValue;
};

class FieldModel : public model::Vector<FieldInfo, FieldModelRoles> {
    Q_OBJECT

public:
    FieldModel(exam::FieldCategory category, boost::optional<exam::GroupRef> group,
               QObject* parent = nullptr);
    ~FieldModel() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Rebuilds rows and rules unless the description is the same or equal.
    void setWorkflow(workflow::WorkflowPtr workflow);
    /// Rebuilds rows and rules unless both the group and the description are unchanged.
    void setGroup(boost::optional<exam::GroupRef> group, workflow::WorkflowPtr workflow);
    /// Another exam (another id, or one where there was none) sets the hidden rows from its
    /// answers, clearing nothing; the same exam updated changes nothing. The user interface
    /// re-reads values on `examLoaded`.
    void setExam(ExamPtr exam);

    /// An answer stored under `key` by another form of the same page: the rules whose
    /// condition reads that key are applied, as an answer in this form would apply them.
    void answeredElsewhere(const QString& key, const QString& value);

    Q_INVOKABLE void setField(QString id, QVariant value);
    Q_INVOKABLE QString getFieldString(QString id) const;
    Q_INVOKABLE QDateTime getFieldDate(QString id) const;
    Q_INVOKABLE QDateTime getDefaultDate(QString id) const;
    Q_INVOKABLE bool getFieldBool(QString id) const;

signals:
    void updateField(exam::FieldCategory category, QString tag, QVariant value);
    void examLoaded();
    void examEnded();

protected:
    QVariant roleData(const FieldInfo& item, FieldModelRoles role) const override;
    bool isHidden(const QString& mainTag) const { return hidden_.count(mainTag) > 0; }

private:
    QString fieldKey(const QString& id) const;
    const exam::FieldInfo* storedValues() const;
    /// The workflow's fields of this form's category; none for the patient form.
    const std::vector<workflow::Field>* formFields() const;
    /// Where a "visible when" condition naming `tag` reads its deciding answer.
    QString conditionKey(const QString& tag) const;
    /// The text a "visible when" condition naming `tag` compares.
    QString conditionValue(const QString& tag) const;
    void rebuild();
    /// Applies every rule to the stored answers; `clear` stores the clear value of each row
    /// that becomes hidden.
    void applyAllRules(bool clear);
    void applyRules(const QString& controllingKey, const QString& value, bool clear = true);

    exam::FieldCategory category_;
    boost::optional<exam::GroupRef> group_;
    ExamPtr exam_;
    workflow::WorkflowPtr workflow_;
    std::set<QString> hidden_;
    std::map<QString, std::vector<FieldVisibilityRule>> rules_;
};

/// Whether two descriptions are the same: the same pointer, or both present and equal.
bool sameWorkflow(const workflow::WorkflowPtr& a, const workflow::WorkflowPtr& b);

/// Registers the types that the form models' signals carry (once).
void registerFormTypes();

} // namespace qov
