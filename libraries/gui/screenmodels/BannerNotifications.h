#pragma once

// The standing notices, most important first, of which the user interface shows one: the
// first active banner. A change of the shown banner passes through one timer tick in which
// none is visible, so that the interface can animate.

#include "gui/listmodel/Vector.h"
#include "gui/screenmodels/BannerEntry.h"

#include <QVariant>

#include <memory>

class QSortFilterProxyModel;

namespace qov::model {

struct BannerStruct {
    BannerEntry* entry = nullptr; ///< owned by the list as its child
    int bannerID = 0;
    int priority = 0; ///< smaller is more important
    bool isVisible = false;
};

enum class BannerRoles : int {
    bannerID = 257,
    priority, ///< unnamed: only for the workflow-choices filter
    message,
    buttons,
    needsInput,
    isVisible,
};

/// Whether a priority value is `threshold` or more important.
struct HigherOrEqualPriority {
    int threshold;
    bool operator()(const QVariant& priority) const;
};

class BannerNotifications : public Vector<BannerStruct, BannerRoles> {
    Q_OBJECT
    Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)
    Q_PROPERTY(QVariant forWorkflowChoices READ forWorkflowChoices CONSTANT)

public:
    static constexpr int tickMs = 250;

    explicit BannerNotifications(QObject* parent = nullptr);
    ~BannerNotifications() override;

    /// Takes the banner; it goes after every banner of equal priority.
    void addBanner(int priority, std::unique_ptr<BannerEntry> entry);

    Q_INVOKABLE void handleClick(int bannerID, int buttonID, QString input);

    int transitionDuration() const noexcept { return tickMs; }
    /// The banners of priority 1 or less, as a QSortFilterProxyModel pointer.
    QVariant forWorkflowChoices() const;
    /// The running timer's id, -1 when none runs.
    int timerId() const noexcept { return timerId_; }

    QHash<int, QByteArray> roleNames() const override;

protected:
    void timerEvent(QTimerEvent* event) override;
    QVariant roleData(const BannerStruct& banner, BannerRoles role) const override;

private:
    void ensureTimer();
    bool tick();
    void notifyEntry(const BannerEntry* entry, BannerRoles role);

    int timerId_ = -1;
    QSortFilterProxyModel* forWorkflowChoices_;
};

} // namespace qov::model
