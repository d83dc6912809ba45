/*
 * Holds the state of one notice and emits a signal when its message, active flag or input flag
 * really changes, so that a list showing it can follow. Its buttons live in a child model that
 * goes away with the notice. The link is kept as plain text and is parsed and checked only when it
 * is to be opened.
 */
#include "gui/screenmodels/BannerEntry.h"

#include "core/log/Log.h"

#include <QAbstractListModel>
#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace qov::model {

BannerEntry::BannerButtons::~BannerButtons() = default;

QHash<int, QByteArray> BannerEntry::BannerButtons::roleNames() const {
    return {{int(BannerButtonRoles::displayText), "displayText"},
            {int(BannerButtonRoles::buttonID), "buttonID"}};
}

int BannerEntry::BannerButtons::add(QString displayText) {
    // The size before the append is the new row, so ids run 0, 1, 2; they equal rows only as long
    // as buttons are appended and never removed or moved.
    const int id = static_cast<int>(items.size());
    appendItem({id, std::move(displayText)});
    return id;
}

QVariant BannerEntry::BannerButtons::roleData(const BannerButton& button,
                                              BannerButtonRoles role) const {
    switch (role) {
    case BannerButtonRoles::displayText:
        return button.displayText;
    case BannerButtonRoles::buttonID:
        return button.buttonID;
    }
    return {};
}

BannerEntry::BannerEntry(QObject* parent) : QObject(parent), buttons_(new BannerButtons(this)) {}

BannerEntry::~BannerEntry() = default;

int BannerEntry::addButton(QString displayText) {
    return buttons_->add(std::move(displayText));
}

void BannerEntry::setActionUrl(QString url) {
    actionUrl_ = std::move(url);
}

QVariant BannerEntry::buttonsModel() const {
    // A QVariant records the exact pointer type it is given, so without the cast it would hold the
    // nested class instead of the QAbstractListModel pointer callers expect.
    return QVariant::fromValue(static_cast<QAbstractListModel*>(buttons_));
}

void BannerEntry::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        emit activeChanged(active_);
    }
}

void BannerEntry::setMessage(QString message) {
    if (message_ != message) {
        message_ = std::move(message);
        emit messageChanged(message_);
    }
}

void BannerEntry::setNeedsInput(bool needsInput) {
    if (needsInput_ != needsInput) {
        needsInput_ = needsInput;
        emit needsInputChanged(needsInput_);
    }
}

void BannerEntry::dismiss() {
    setActive(false);
}

void BannerEntry::openActionUrl() {
    // A banner's link may come from outside: only web pages are handed to the platform,
    // never local files, scripts or other apps' schemes.
    const QUrl url(actionUrl_, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty()) {
        QOV_LOG(warn) << "Banner link not opened: \"" << actionUrl_.left(256).toStdString() << "\"";
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace qov::model

#include "moc_BannerEntry.cpp"
