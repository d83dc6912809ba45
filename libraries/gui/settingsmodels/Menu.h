#pragma once

// The main menu: nine fixed entries, three of them shown by the user's permissions, the
// exams entry with three counters that follow observable values owned elsewhere.

#include "core/qt/PropertyQt.h"
#include "gui/listmodel/Vector.h"
#include "gui/settingsmodels/MenuOption.h"

#include <QUuid>

#include <vector>

namespace qov::model {

class Menu : public Vector<MenuOption, int> {
    Q_OBJECT

public:
    Menu(const std::vector<qov::Permission>& permissions, const PropertyQt<int>& inProgress,
         const PropertyQt<int>& failed, const PropertyQt<int>& unfinished,
         QObject* parent = nullptr);
    ~Menu() override;

    /// Acts only on a shown entry; anything else is logged.
    Q_INVOKABLE void doAction(QUuid optionID);

    QHash<int, QByteArray> roleNames() const override;

signals:
    void signOut();
    void openCloudWebsite();
    void openPage(QString pageFile);

public slots:
    void onPermissions(std::vector<qov::Permission> permissions);
    void setInProgressUploadCount(int inProgressUploadCount);
    void setFailedUploadCount(int failedUploadCount);
    void setUnfinishedExamCount(int unfinishedExamCount);

protected:
    QVariant roleData(const MenuOption& item, int role) const override;

private:
    void setCount(int MenuOption::*count, int value, int role);

    QUuid examsId_;
};

} // namespace qov::model
