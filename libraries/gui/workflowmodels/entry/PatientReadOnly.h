#pragma once

// The patient values of the current exam that the workflow's patient form does not edit
// (values a worklist item filled in, for example), each under its display label.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/FormFields.h"

#include <QString>

#include <memory>
#include <vector>

namespace qov::workflow {

struct PatientEntry {
    QString displayText;
    QString value;
};

using PatientFieldsPtr = std::shared_ptr<const std::vector<PatientField>>;

class PatientReadOnly : public model::Vector<PatientEntry, int> {
    Q_OBJECT

public:
    enum Roles { displayTextRole = Qt::UserRole + 1, valueRole };

    explicit PatientReadOnly(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    /// Rebuilds when the list's content changes, or it becomes null.
    void setPatientFields(PatientFieldsPtr fields);
    /// Rebuilds when the patient values change, or the exam becomes null.
    void setExam(ExamPtr exam);

protected:
    QVariant roleData(const PatientEntry& item, int role) const override;

private:
    void rebuild();

    PatientFieldsPtr fields_;
    ExamPtr exam_;
};

} // namespace qov::workflow
