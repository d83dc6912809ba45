#pragma once

// The tools menu: annotations, protocol, pictograms and clear tools. The protocol entry is
// offered while the application allows it, the pictograms entry while the workflow has
// pictograms; the user interface shows the filtered view and activates its rows.

#include "gui/listmodel/ValueFilter.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/PictogramRecords.h"
#include "gui/workflowmodels/endofexam/ToolEntry.h"

#include <QVariant>

#include <vector>

namespace qov {

class ToolsMenu : public model::Vector<ToolEntry, workflow::MenuRolesEnum> {
    Q_OBJECT
    Q_PROPERTY(QVariant filtered READ filtered CONSTANT)

public:
    explicit ToolsMenu(QObject* parent = nullptr);
    ~ToolsMenu() override;

    /// The visible entries, as a QSortFilterProxyModel pointer.
    QVariant filtered() const;
    const model::ValueFilter& filteredView() const { return *filtered_; }

    /// Runs the action of the entry at `index` of the filtered view; nothing outside it.
    Q_INVOKABLE void activate(int index);

signals:
    void addLabel();
    void clearTools();
    void addPictogram();
    void addProtocol();

public slots:
    void onPictogramsChanged(std::vector<workflow::Pictogram> pictograms);
    void setProtocolVisible(bool visible);
    void showLabelMenu();
    void showProtocolMenu();

protected:
    QVariant roleData(const ToolEntry& item, workflow::MenuRolesEnum role) const override;

private:
    void setEntryVisible(const QString& id, bool visible);

    model::ValueFilter* filtered_ = nullptr;
};

} // namespace qov
