#pragma once

// The report sections of one category of a completed exam (patient demographics,
// indications or impressions) for the chosen session, each with its lines and its table.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/upload/CompletedFields.h"
#include "gui/upload/CompletedTable.h"
#include "gui/upload/DeleteLater.h"
#include "gui/workflow/Workflow.h"

#include <QString>

#include <vector>

namespace qov {

struct CompletedSection {
    QString displayText;
    upload::LaterPtr<CompletedFields> fieldModel;
    upload::LaterPtr<CompletedTable> tableModel;
};

enum class SectionRoles : int { displayText = 257, tableModel, fieldModel };

class CompletedSections : public model::Vector<CompletedSection, SectionRoles> {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool multipleColumns READ multipleColumns CONSTANT)
public:
    /// 0 patient demographics, 1 indications, 2 impressions.
    explicit CompletedSections(int category, QObject* parent = nullptr);
    ~CompletedSections() override;

    QHash<int, QByteArray> roleNames() const override;
    QString title() const { return title_; }
    bool multipleColumns() const { return category_ == 0; }

    void clear();
    /// Rebuilds the rows for the session, keeping the models of the rows that stay. Throws
    /// std::runtime_error for a category outside 0 to 2.
    void loadSession(const exam::Exam& exam, const exam::Session& session,
                     const workflow::WorkflowPtr& workflow);

protected:
    QVariant roleData(const CompletedSection& item, SectionRoles role) const override;

private:
    std::vector<report::FieldSection> sectionsOf(const exam::Exam& exam,
                                                 const exam::Session& session,
                                                 const workflow::WorkflowPtr& workflow) const;

    QString title_;
    int category_;
};

} // namespace qov
