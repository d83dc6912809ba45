/*
 * Keeps notifications as rows of a list model and marks at most one as active. Messages are either
 * plain and expire by age, or registered under a sender and method index, through which they are
 * changed later. The methods that add or update items call `ensureTimer`, while `tick` does the
 * hiding, choosing and removing, repeated by a timer until nothing needs watching.
 */
#include "gui/screenmodels/AppNotification.h"

#include "gui/records/QtEnums.h"

#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace qov::model {

namespace {

// Ages are whole seconds and compared with "greater than", so a plain item is hidden once 4 full
// seconds have passed and removed after 6; 3.9 seconds still count as 3.
constexpr qint64 shownSeconds = 3;
constexpr qint64 keptSeconds = 5;

bool isPlain(const NotificationMessage& item) {
    return !item.hasSender;
}

/// The sender was given and is gone.
bool isOrphan(const NotificationMessage& item) {
    // A null pointer alone cannot tell a plain item from one whose sender was destroyed, hence the
    // separate flag.
    return item.hasSender && item.sender.isNull();
}

} // namespace

void registerNotificationType() {
    // Signals of many objects carry the type under this name into `newNotification`.
    static const int id = qRegisterMetaType<NotificationType>(qtTypeName<NotificationType>());
    (void)id;
}

AppNotification::AppNotification(QObject* parent, Clock clock)
    : Vector(parent), clock_(std::move(clock)) {
    registerNotificationType();
    // An empty clock falls back to local time. A supplied one controls the creation times and
    // ages.
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTime(); };
    }
}

AppNotification::~AppNotification() = default;

QHash<int, QByteArray> AppNotification::roleNames() const {
    return {{int(NotificationRoles::message), "message"},
            {int(NotificationRoles::active), "active"},
            {int(NotificationRoles::btnText), "btnText"},
            {int(NotificationRoles::type), "type"}};
}

QVariant AppNotification::roleData(const NotificationMessage& item, NotificationRoles role) const {
    switch (role) {
    case NotificationRoles::message:
        return item.message;
    case NotificationRoles::active:
        return item.active;
    case NotificationRoles::btnText:
        return item.btnText;
    case NotificationRoles::type:
        return toQt(item.type);
    }
    return {};
}

// The first match wins if a pair was registered twice. The pointer leads into `items`, which lets
// callers compute the row from it, and must not be kept across adding or removing items.
NotificationMessage* AppNotification::find(QObject* sender, int methodIndex) {
    // A gone sender's item matches nothing: its pair is forgotten with the sender.
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) {
        return item.hasSender == (sender != nullptr) && item.sender.data() == sender &&
               item.methodIndex == methodIndex;
    });
    return found == items.end() ? nullptr : &*found;
}

void AppNotification::newNotification(NotificationType type, QString message) {
    NotificationMessage item;
    item.created = clock_();
    item.message = std::move(message);
    item.visible = true;
    item.type = type;
    appendItem(std::move(item));
    ensureTimer();
}

void AppNotification::registerNotification(QObject* sender, int methodIndex, NotificationType type,
                                           QString message) {
    // An empty message registers a hidden item, which `updateNotification` can show later; it
    // needs no timer until then.
    const bool visible = !message.isEmpty();
    NotificationMessage item;
    item.created = clock_();
    item.message = std::move(message);
    item.sender = sender;
    item.hasSender = sender != nullptr;
    item.methodIndex = methodIndex;
    item.visible = visible;
    item.type = type;
    appendItem(std::move(item));
    if (visible) {
        ensureTimer();
    }
}

void AppNotification::updateNotification(QObject* sender, int methodIndex, QString message) {
    if (NotificationMessage* item = find(sender, methodIndex)) {
        const bool show = !message.isEmpty();
        // The time restarts only when a hidden item is shown again, which makes it the newest for
        // `tick`. A new text for a visible item does not move it ahead of others.
        if (!item->visible && show) {
            item->created = clock_();
        }
        item->visible = show;
        // Hiding keeps the old text, so a row that is still active does not go blank before `tick`
        // deactivates it.
        if (show && item->message != message) {
            item->message = std::move(message);
            notifyChanged(static_cast<int>(item - items.data()), {int(NotificationRoles::message)});
        }
    }
    ensureTimer();
}

void AppNotification::setButtonText(QObject* sender, int methodIndex, QString btnText) {
    NotificationMessage* item = find(sender, methodIndex);
    if (item && item->btnText != btnText) {
        item->btnText = std::move(btnText);
        notifyChanged(static_cast<int>(item - items.data()), {int(NotificationRoles::btnText)});
    }
}

void AppNotification::watchSender(QObject* sender, int /*methodIndex*/) {
    if (sender == nullptr) {
        return;
    }
    // By the time `destroyed` is emitted the item's guard is already null; the tick hides
    // every item whose sender is gone.
    connect(sender, &QObject::destroyed, this, [this] { ensureTimer(); });
}

void AppNotification::doButtonClick(QString btnText) {
    for (const NotificationMessage& item : items) {
        // The button is known by its text alone, so the first row with that text answers.
        // Returning right after the signal keeps the loop from going on over a list that a slot
        // may have changed.
        if (item.btnText == btnText && !isOrphan(item)) {
            emit buttonClicked(item.sender.data(), item.methodIndex);
            return;
        }
    }
}

void AppNotification::ensureTimer() {
    // Without a running timer, `tick` runs at once, so a first message becomes active without
    // delay. With one running, the change waits for its next tick.
    if (timerId_ < 0 && tick()) {
        timerId_ = startTimer(tickMs, Qt::CoarseTimer);
    }
}

void AppNotification::timerEvent(QTimerEvent* event) {
    Vector::timerEvent(event);
    if (event->timerId() == timerId_ && !tick()) {
        killTimer(timerId_);
        timerId_ = -1;
    }
}

bool AppNotification::tick() {
    const QDateTime now = clock_();
    const auto age = [&now](const NotificationMessage& item) { return item.created.secsTo(now); };

    for (NotificationMessage& item : items) {
        // Items with a living sender do not expire by age; they stay visible until updated with an
        // empty message.
        if ((isPlain(item) && age(item) > shownSeconds) || isOrphan(item)) {
            item.visible = false;
        }
    }

    // The newest visible item is wanted (the earlier one among equal times); the last active
    // one is shown.
    int wanted = -1;
    int current = -1;
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const NotificationMessage& item = items[static_cast<std::size_t>(row)];
        if (item.visible &&
            (wanted < 0 || item.created > items[static_cast<std::size_t>(wanted)].created)) {
            wanted = row;
        }
        if (item.active) {
            current = row;
        }
    }
    if (wanted != current) {
        for (int row = 0; row < static_cast<int>(items.size()); ++row) {
            NotificationMessage& item = items[static_cast<std::size_t>(row)];
            // Switching takes two ticks. With row 0 active and row 1 wanted, the first tick only
            // clears row 0; the next finds none active and activates row 1. If nothing is wanted,
            // the active row is just cleared.
            const bool active = current < 0 && row == wanted;
            if (item.active != active) {
                item.active = active;
                notifyChanged(row, {int(NotificationRoles::active)});
            }
        }
    }

    for (int row = 0; row < static_cast<int>(items.size());) {
        const NotificationMessage& item = items[static_cast<std::size_t>(row)];
        if (isPlain(item) && age(item) > keptSeconds) {
            // The row is not advanced after a removal, because the next item has moved into it.
            removeItems(row, row);
        } else {
            ++row;
        }
    }

    // Tells whether the timer is still needed. Plain items need it until they are removed; a
    // registered item that is hidden and inactive does not.
    return std::any_of(items.begin(), items.end(), [](const NotificationMessage& item) {
        return isPlain(item) || item.visible || item.active;
    });
}

} // namespace qov::model

#include "moc_AppNotification.cpp"
