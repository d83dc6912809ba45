#pragma once

// Tells a lost scanner link from one the application let go. A loss is the connected state
// left while the same scanner stays chosen and the application is in the foreground: a
// close, a reset, a scanner gone silent, its network withdrawn, its power-down. A change of
// scanner, none chosen, or the application in the background is no loss. At a loss the cine
// freezes at once, without waiting for a scanner that may never report again: what it holds
// stays reviewable, and a recording in progress ends with the frames recorded up to the loss.

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

namespace qov {

class Cine;

class LinkLoss : public QObject {
    Q_OBJECT

public:
    /// `connected` is the connection controller's connected state; `chosenScanner` the serial
    /// of the scanner the user chose, followed through `onChosenScanner`. The cine may be null
    /// (nothing to freeze). Throws when a property's change signal cannot reach its slot.
    LinkLoss(const PropertyQt<bool>& connected,
             const PropertyQt<Qt::ApplicationState>& applicationState, QString chosenScanner,
             Cine* cine, QObject* parent = nullptr);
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
    Cine* cine_;
    Qt::ApplicationState applicationState_;
    QString chosen_;
    /// The scanner chosen when the link came up; empty while none is up, so a second report
    /// of the same drop is no second loss.
    QString linked_;
};

} // namespace qov
