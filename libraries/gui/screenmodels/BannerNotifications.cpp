/*
 * Keeps banners sorted by priority and makes at most one of them visible. Switching a banner on or
 * off calls `ensureTimer`, which runs one tick at once and starts the timer only if that tick
 * changed something; `timerEvent` then repeats the tick until the shown and the wanted banner
 * agree. Changes of message or input flag bypass the timer and go straight to the banner's row.
 * Presses travel the other way: `handleClick` looks the banner up by id and emits its signal.
 */
#include "gui/screenmodels/BannerNotifications.h"

#include "gui/listmodel/PredicateFilter.h"

#include <QSortFilterProxyModel>
#include <QTimerEvent>

#include <algorithm>

namespace qov::model {

bool HigherOrEqualPriority::operator()(const QVariant& priority) const {
    bool ok = false;
    const int value = priority.toInt(&ok);
    // A value that does not convert to a number is rejected. With threshold 1, priorities 0 and 1
    // pass and 2 does not.
    return ok && value <= threshold;
}

BannerNotifications::BannerNotifications(QObject* parent)
    : Vector(parent), forWorkflowChoices_(new PredicateFilter(int(BannerRoles::priority), this,
                                                              HigherOrEqualPriority{1})) {}

BannerNotifications::~BannerNotifications() = default;

QHash<int, QByteArray> BannerNotifications::roleNames() const {
    return {{int(BannerRoles::bannerID), "bannerID"},
            {int(BannerRoles::message), "message"},
            {int(BannerRoles::buttons), "buttons"},
            {int(BannerRoles::needsInput), "needsInput"},
            {int(BannerRoles::isVisible), "isVisible"}};
}

QVariant BannerNotifications::roleData(const BannerStruct& banner, BannerRoles role) const {
    switch (role) {
    case BannerRoles::bannerID:
        return banner.bannerID;
    case BannerRoles::priority:
        return banner.priority;
    case BannerRoles::message:
        return banner.entry->message();
    case BannerRoles::buttons:
        return banner.entry->buttonsModel();
    case BannerRoles::needsInput:
        return banner.entry->needsInput();
    case BannerRoles::isVisible:
        return banner.isVisible;
    }
    return {};
}

QVariant BannerNotifications::forWorkflowChoices() const {
    return QVariant::fromValue(forWorkflowChoices_);
}

void BannerNotifications::addBanner(int priority, std::unique_ptr<BannerEntry> owned) {
    // Finds the first row with a larger priority value: among 0, 1, 1, 3 a new 1 goes to row 3.
    // Its id is the count before insertion, here 4, so an id must not be used as a row.
    const auto row = std::upper_bound(
        items.begin(), items.end(), priority,
        [](int value, const BannerStruct& banner) { return value < banner.priority; });
    BannerEntry* entry = owned.release();
    entry->setParent(this);
    insertItem(static_cast<int>(row - items.begin()),
               {entry, static_cast<int>(items.size()), priority, false});
    // The signal is connected only below, so a banner that arrives already active has to be picked
    // up here.
    if (entry->isActive()) {
        ensureTimer();
    }
    connect(entry, &BannerEntry::activeChanged, this, &BannerNotifications::ensureTimer);
    connect(
        entry, &BannerEntry::needsInputChanged, entry,
        [this, entry] { notifyEntry(entry, BannerRoles::needsInput); }, Qt::DirectConnection);
    connect(
        entry, &BannerEntry::messageChanged, entry,
        [this, entry] { notifyEntry(entry, BannerRoles::message); }, Qt::DirectConnection);
}

void BannerNotifications::notifyEntry(const BannerEntry* entry, BannerRoles role) {
    // The row is searched anew each time, because later insertions shift the rows.
    const auto found = std::find_if(items.begin(), items.end(),
                                    [entry](const BannerStruct& b) { return b.entry == entry; });
    if (found != items.end()) {
        notifyChanged(static_cast<int>(found - items.begin()), {int(role)});
    }
}

void BannerNotifications::handleClick(int bannerID, int buttonID, QString input) {
    for (const BannerStruct& banner : items) {
        if (banner.bannerID == bannerID) {
            emit banner.entry->buttonActivated(buttonID, input);
            return;
        }
    }
}

void BannerNotifications::ensureTimer() {
    // While a timer runs, nothing is done here, as its next tick picks up the change.
    if (timerId_ < 0 && tick()) {
        timerId_ = startTimer(tickMs, Qt::CoarseTimer);
    }
}

void BannerNotifications::timerEvent(QTimerEvent* event) {
    Vector::timerEvent(event);
    if (event->timerId() == timerId_ && !tick()) {
        killTimer(timerId_);
        timerId_ = -1;
    }
}

bool BannerNotifications::tick() {
    // The first match in row order is the most important one; -1 means none and cannot clash with
    // an id, since ids start at 0.
    const auto firstId = [this](auto&& test) {
        const auto found = std::find_if(items.begin(), items.end(), test);
        return found == items.end() ? -1 : found->bannerID;
    };
    const int wanted = firstId([](const BannerStruct& b) { return b.entry->isActive(); });
    const int shown = firstId([](const BannerStruct& b) { return b.isVisible; });
    if (shown == wanted) {
        return false;
    }
    for (std::size_t row = 0; row < items.size(); ++row) {
        BannerStruct& banner = items[row];
        // A banner may appear only when none is shown. Going from 2 to 5, the first tick hides 2,
        // the next shows 5, and the third finds both equal and returns false, which stops the
        // timer.
        const bool visible = shown == -1 && banner.bannerID == wanted;
        if (banner.isVisible != visible) {
            banner.isVisible = visible;
            notifyChanged(static_cast<int>(row), {int(BannerRoles::isVisible)});
        }
    }
    return true;
}

} // namespace qov::model

#include "moc_BannerNotifications.cpp"
