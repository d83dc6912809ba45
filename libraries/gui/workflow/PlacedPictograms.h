/*
 * Offers the placed pictograms to the user interface as a list model with invokable commands. The
 * interface reports its geometry through the two property setters and the drawn size through
 * resizePictogram(), and the model answers with corrected positions in the position role. The rows
 * themselves live in the base class, and storedPictograms() converts them for saving.
 */
#pragma once

// The pictograms placed on the live image (at most one after each new placement), each kept
// inside the image area clear of the buttons along its edges.

#include "core/exam/Pictogram.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/PlacedPictogram.h"

#include <vector>

namespace qov {

class Pictograms : public model::Vector<Pictogram, int> {
    Q_OBJECT
    Q_PROPERTY(QSizeF imageArea READ imageArea WRITE setImageArea NOTIFY imageAreaChanged)
    Q_PROPERTY(
        double buttonHeight READ buttonHeight WRITE setButtonHeight NOTIFY buttonHeightChanged)
public:
    explicit Pictograms(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    QSizeF imageArea() const { return imageArea_; }
    double buttonHeight() const { return buttonHeight_; }

    Q_INVOKABLE void clear();
    // Places a pictogram without probe or markers; the longer overloads always set a probe.
    Q_INVOKABLE void newPictogram(QString id, int flip);
    Q_INVOKABLE void newPictogram(QString id, int flip, double rotation, QPointF position,
                                  QSizeF size, QPointF marker1, QPointF marker2, QSizeF markerSize);
    Q_INVOKABLE void newPictogram(QString id, int flip, double rotation, QPointF position,
                                  QSizeF size, QPointF marker1, QPointF marker2);
    Q_INVOKABLE void newPictogram(QString id, int flip, double rotation, QPointF position,
                                  QSizeF size, QPointF marker1);
    Q_INVOKABLE void newPictogram(QString id, int flip, double rotation, QPointF position,
                                  QSizeF size);
    // Reports the drawn size, which may shift the position. An unknown ID is ignored, as it is in
    // the two commands below.
    Q_INVOKABLE void resizePictogram(QString id, QSizeF size);
    Q_INVOKABLE void removePictogram(QString id);
    Q_INVOKABLE void movePictogram(QString id, QPointF position);

    /// The placements as kept with a capture, in row order.
    std::vector<exam::CapturePictogram> storedPictograms() const;

public slots:
    // Both setters return early on an equal value; otherwise they emit their signal and then clamp
    // the existing rows again.
    void setImageArea(QSizeF imageArea);
    void setButtonHeight(double buttonHeight);

signals:
    void imageAreaChanged(QSizeF imageArea);
    void buttonHeightChanged(double buttonHeight);

protected:
    QVariant roleData(const Pictogram& item, int role) const override;

private:
    void place(Pictogram pictogram);
    int rowOf(const QString& id) const;
    void keepInside(int row, QPointF wanted);
    // Clamps every row at its present position; it replaces no pictogram.
    void replaceAll();

    // Zero means not reported yet. Until area and button height are positive, geometry changes
    // leave the rows alone.
    QSizeF imageArea_{0.0, 0.0};
    double buttonHeight_ = 0.0;
};

} // namespace qov
