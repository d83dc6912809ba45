#pragma once

// The needles a loaded workflow offers, from the needle catalogue, with their last use; the
// user chooses one at a time and the chosen needle is announced.

#include "core/qt/PropertyQt.h"
#include "gui/listmodel/Vector.h"
#include "gui/usersettings/Settings.h"
#include "gui/workflow/Needle.h"
#include "gui/workflow/NeedleItem.h"
#include "gui/workflow/NeedleWrapper.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

class QSortFilterProxyModel;

namespace qov::workflow {

class NeedleSelections : public model::Vector<NeedleItem, int> {
    Q_OBJECT
    Q_PROPERTY(QVariant sortedList READ sortedList CONSTANT)
    Q_PROPERTY(bool hasNeedles READ hasNeedles NOTIFY hasNeedlesChanged)

public:
    enum Roles : int {
        IconRole = Qt::UserRole + 1,
        ItemIdRole,
        NameRole,
        GaugeRole,
        NoteRole,
        DateTimeRole,
        SelectedRole,
    };

    /// Reads ":/needles/description.yml" (its errors escape) and follows the settings.
    explicit NeedleSelections(const PropertyQt<UserSettingsPtr>& userSettings,
                              QObject* parent = nullptr);
    ~NeedleSelections() override;

    QHash<int, QByteArray> roleNames() const override;

    /// The rows sorted by last use, most recent first.
    QVariant sortedList() const;
    bool hasNeedles() const noexcept { return hasNeedles_; }
    const QString& needleLabel() const noexcept { return label_.get(); }

signals:
    void hasNeedlesChanged(bool hasNeedles);
    void needleChanged(qov::NeedleWrapper needle);
    void needleLabelChanged(QString text);
    void needleChosen();

public slots:
    /// Replaces every row; names that are no needle of the catalogue are logged and skipped.
    void onNewNeedles(std::vector<QString> names);
    void updateUserSettings(UserSettingsPtr userSettings);

public:
    /// Selects the rows of that needle type and clears the others; a selected one is cleared.
    Q_INVOKABLE void onAction(int itemID);
    /// Calls the listener's needleChanged(const qov::NeedleWrapper&) with the needle in use,
    /// then on every change; throws std::logic_error when it has no such slot.
    Q_INVOKABLE void newListener(QObject* listener);

protected:
    QVariant roleData(const NeedleItem& item, int role) const override;

private:
    NeedleWrapper needleInUse() const;
    void updateLabel();

    std::vector<Needle> catalogue_;
    UserSettingsPtr userSettings_;
    QSortFilterProxyModel* sorted_;
    PropertyQt<QString> label_;
    bool hasNeedles_ = false;
};

} // namespace qov::workflow
