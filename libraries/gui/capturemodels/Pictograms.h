/*
 * Declares a Qt list model with four roles per row, plus three properties that repeat the id, icon
 * and marker flag of the chosen row. A view can therefore bind to the choice without searching the
 * rows. Activating a row by index drives both.
 */
#pragma once

// The body pictograms the current workflow offers, and the chosen one.

#include "gui/listmodel/Vector.h"
#include "gui/workflow/PictogramRecords.h"

#include <QString>

#include <vector>

namespace qov::model {

// One row; `icon` is the resource path derived from the same file name that `id` holds.
struct PictogramItem {
    QString icon;
    QString id;
    bool allowUserMarker = false;
    bool activated = false;
};

// Numbering starts just above Qt::UserRole, which is 256, so no role collides with Qt's own.
enum class PictogramRole : int { icon = 257, id, allowUserMarker, activated };

class Pictograms : public Vector<PictogramItem, PictogramRole> {
    Q_OBJECT
    Q_PROPERTY(QString currentID READ currentID NOTIFY currentIDChanged)
    Q_PROPERTY(QString currentIcon READ currentIcon NOTIFY currentIconChanged)
    Q_PROPERTY(bool allowUserMarker READ allowUserMarker NOTIFY allowUserMarkerChanged)
public:
    explicit Pictograms(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QString currentID() const { return currentID_; }
    Q_INVOKABLE QString currentIcon() const { return currentIcon_; }
    Q_INVOKABLE bool allowUserMarker() const { return allowUserMarker_; }

public slots:
    void activate(int index);
    void setPictograms(std::vector<qov::workflow::Pictogram> pictograms);

signals:
    void currentIDChanged(QString pictogramID);
    void currentIconChanged(QString pictogramIcon);
    void allowUserMarkerChanged(bool allowUserMarker);
    void isProbeSelectedChanged(bool probeSelected);
    void pictogramsChanged();

protected:
    QVariant roleData(const PictogramItem& item, PictogramRole role) const override;

private:
    // The last announced choice, against which activate compares to decide which signals to emit.
    QString currentID_;
    QString currentIcon_;
    bool allowUserMarker_ = false;
};

} // namespace qov::model
