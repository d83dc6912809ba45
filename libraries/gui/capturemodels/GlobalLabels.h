#pragma once

// The text labels placed on the image: new ones fill a grid over the image area from the
// bottom-left cell upwards, then column by column; every label is kept inside the area.

#include "core/enums/types/ModelEnums.h"
#include "core/exam/TextBox.h"
#include "gui/listmodel/Vector.h"

#include <QMetaType>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <vector>

Q_DECLARE_METATYPE(qov::model::LabelType)

namespace qov::model {

struct GlobalLabel {
    GlobalLabel(QString text, QPointF position, LabelType type, QUuid id)
        : id(id), label(std::move(text)), position(position), type(type) {}

    QUuid id;
    QString label;
    QPointF position;
    QSizeF size{-1.0, -1.0}; ///< unknown until the user interface reports it
    LabelType type = LabelType::type0;
};

enum class GlobalLabelRole : int { labelID = 257, label, position, type };

class GlobalLabels : public Vector<GlobalLabel, GlobalLabelRole> {
    Q_OBJECT
    Q_PROPERTY(QSizeF imageArea READ imageArea WRITE setImageArea NOTIFY imageAreaChanged)
    Q_PROPERTY(QSizeF defaultLabelSize READ defaultLabelSize WRITE setDefaultLabelSize NOTIFY
                   defaultLabelSizeChanged)
public:
    explicit GlobalLabels(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QSizeF imageArea() const { return imageArea_; }
    Q_INVOKABLE QSizeF defaultLabelSize() const { return defaultLabelSize_; }
    Q_INVOKABLE void clear();
    Q_INVOKABLE QUuid newLabel(QString text, qov::model::LabelType type);
    Q_INVOKABLE QUuid newLabel(QString text);
    Q_INVOKABLE void resizeLabel(QUuid id, QSizeF size);
    Q_INVOKABLE void removeLabel(QUuid id);
    Q_INVOKABLE void moveLabel(QUuid id, QPointF pos);
    Q_INVOKABLE void updateLabel(QUuid id, QString text);
    Q_INVOKABLE bool exists(QUuid id) const;
    Q_INVOKABLE void addOrUpdateLabel(QUuid id, QString text, qov::model::LabelType type);
    Q_INVOKABLE void addOrUpdateLabel(QUuid id, QString text);

    /// The labels in row order, as stored with a capture.
    std::vector<TextBox> captureLabels() const;
    const std::vector<GlobalLabel>& labels() const { return items; }

public slots:
    void setImageArea(QSizeF imageArea);
    void setDefaultLabelSize(QSizeF size);

signals:
    void imageAreaChanged(QSizeF imageArea);
    void defaultLabelSizeChanged(QSizeF size);

protected:
    QVariant roleData(const GlobalLabel& item, GlobalLabelRole role) const override;

private:
    QPointF placeNew() const;
    int rowOf(const QUuid& id) const;
    void keepInside(int row, QPointF wanted);
    void keepAllInside();

    QSizeF imageArea_{0.0, 0.0};
    QSizeF defaultLabelSize_{0.0, 0.0};
};

} // namespace qov::model
