#pragma once

// The imaging screen's option buttons: the options of the loaded control, and those of each
// stream while it is on, for users who hold their permissions. A nested parameter notifier
// keeps the value each option last set and writes it back after a parameter reload.

#include "core/enums/types/PermissionEnums.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/listmodel/Vector.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/settingsmodels/ModeStruct.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace qov::parameter {
class Assignments;
}

namespace qov::model {

class ModeActions : public Vector<ModeStruct, workflow::MenuRolesEnum> {
    Q_OBJECT
    Q_PROPERTY(QVariant filtered READ filtered CONSTANT)

public:
    class ModesNotifier;

    explicit ModeActions(std::vector<qov::Permission> permissions, QObject* parent = nullptr);
    ~ModeActions() override;

    void onControlLoaded(ControlPtr control, StreamsPtr streams);
    void onClearApplication();

    /// `index` is a row of the filtered list.
    Q_INVOKABLE void activate(int index);

    QVariant filtered() const;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void newParameters(qov::CollectionWrapper parameters);
    void onPermissions(std::vector<qov::Permission> permissions);

protected:
    QVariant roleData(const ModeStruct& item, workflow::MenuRolesEnum role) const override;

private:
    friend class ModesNotifier;
    void rebuild();
    void addOrUpdate(ModeStruct row);
    const std::vector<qov::Permission>& permissions() const { return permissions_; }

    CollectionWrapper collection_;
    std::shared_ptr<ModesNotifier> notifier_;
    std::shared_ptr<parameter::Assignments> assignments_;
    std::vector<qov::Permission> permissions_;
    ValueFilter* filter_;
};

} // namespace qov::model
