#pragma once

// The indications or impressions page: one row for the fields without group ("General") and
// one per group instance in use, each with its own field model and an open flag for an
// accordion display.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/Workflow.h"
#include "gui/workflowmodels/entry/FieldModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace qov {

/// Releases a Qt object with a deferred delete.
struct DeferredDelete {
    void operator()(QObject* object) const {
        if (object) {
            object->deleteLater();
        }
    }
};

struct GroupDef {
    QString title;
    std::unique_ptr<FieldModel, DeferredDelete> fieldModel; ///< without parent
    bool isOpen = false;
};

class GroupFieldsModel : public model::Vector<GroupDef, int> {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    enum Roles { displayTextRole = Qt::UserRole + 1, fieldModelRole, isOpenRole };

    GroupFieldsModel(exam::FieldCategory category, QString title, QObject* parent = nullptr);
    ~GroupFieldsModel() override;

    QHash<int, QByteArray> roleNames() const override;
    QString title() const { return title_; }

    void setWorkflow(workflow::WorkflowPtr workflow);
    void setExam(ExamPtr exam);

    /// Opens the row of that title and closes the others; toggling an open row closes all.
    Q_INVOKABLE void toggleGroup(QString title);

signals:
    void updateField(exam::FieldCategory category, QString tag, QVariant value);
    void examLoaded();
    void examEnded();

protected:
    QVariant roleData(const GroupDef& item, int role) const override;

private:
    GroupDef makeRow(QString title, boost::optional<exam::GroupRef> group, bool open);
    /// An answer from the form of one row: the other rows apply the rules that read it, then
    /// it leaves the page.
    void answered(const FieldModel* source, exam::FieldCategory category, const QString& key,
                  const QVariant& value);
    void rebuild();

    exam::FieldCategory category_;
    QString title_;
    ExamPtr exam_;
    workflow::WorkflowPtr workflow_;
    std::vector<exam::Group> groupsInUse_;
};

class IndicationsModel : public GroupFieldsModel {
    Q_OBJECT

public:
    explicit IndicationsModel(QString title, QObject* parent = nullptr)
        : GroupFieldsModel(exam::FieldCategory::indications, std::move(title), parent) {}
};

class ImpressionsModel : public GroupFieldsModel {
    Q_OBJECT

public:
    explicit ImpressionsModel(QString title, QObject* parent = nullptr)
        : GroupFieldsModel(exam::FieldCategory::impressions, std::move(title), parent) {}
};

} // namespace qov
