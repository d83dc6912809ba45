#pragma once

// Tells a lost scanner link from one the application let go. A loss is the connected state
// left while the same scanner stays chosen and the application is in the foreground: a
// close, a reset, a scanner gone silent, its network withdrawn, its power-down. A change of
// scanner, none chosen, or the application in the background is no loss. Whoever hears of a
// loss freezes at once, without waiting for a scanner that may never report again.

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

namespace qov {

class LinkLoss : public QObject {
    Q_OBJECT

public:
    /// `connected` is the connection controller's connected state; `chosenScanner` the serial
    /// of the scanner the user chose, followed through `onChosenScanner`. Throws when a
    /// property's change signal cannot reach its slot.
    LinkLoss(const PropertyQt<bool>& connected,
             const PropertyQt<Qt::ApplicationState>& applicationState, QString chosenScanner,
             QObject* parent = nullptr);
    ~LinkLoss() override;

signals:
    /// The link to the chosen scanner was lost; the application holds imaging (the user's
    /// freeze), so that the user's unfreeze releases it.
    void lost();

public slots:
    void onConnectedChanged(bool connected);
    void onChosenScanner(QString serial);
    void applicationStateChanged(Qt::ApplicationState state);

private:
    Qt::ApplicationState applicationState_;
    QString chosen_;
    /// The scanner chosen when the link came up; empty while none is up, so a second report
    /// of the same drop is no second loss.
    QString linked_;
};

} // namespace qov
