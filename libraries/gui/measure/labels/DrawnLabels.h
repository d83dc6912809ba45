#pragma once

// The text labels the user interface draws over the images, one row per (context, id,
// index), with one filtered view per context.

#include "gui/listmodel/Vector.h"
#include "gui/records/EnumsQt.h"

#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>

namespace qov::model {
class ValueFilter;
} // namespace qov::model

namespace qov::measure {

struct LabelInfo {
    int context = 0; ///< a ContextTypeQt::Enum
    QUuid labelID;
    int index = 0; ///< of the label among those of its id
    QPointer<QObject> guiItem;
    QString label;
    QPointF position; ///< pixels
    QPointF avoid;    ///< pixels
};

enum class LabelsRoles : int {
    labelID = 257,
    context,
    label,
    position,
    avoid,
    guiItem,
};

class DrawnLabels : public model::Vector<LabelInfo, LabelsRoles> {
    Q_OBJECT
    Q_PROPERTY(QVariant bColor READ bColor CONSTANT)
    Q_PROPERTY(QVariant spectrum READ spectrum CONSTANT)
public:
    explicit DrawnLabels(QObject* parent = nullptr);

    QVariant bColor() const;
    QVariant spectrum() const;

    QHash<int, QByteArray> roleNames() const override;

public slots:
    void newLabel(qov::ContextTypeQt::Enum type, QUuid id, int index, QString label,
                  QLineF linePixels);
    void newLabelObject(qov::ContextTypeQt::Enum type, QUuid id, QVariant guiItem, QString label,
                        QPointF posPixels);
    void clear(qov::ContextTypeQt::Enum type);
    void removeLabel(QUuid id);

protected:
    QVariant roleData(const LabelInfo& item, LabelsRoles role) const override;

private:
    void addOrUpdateLabel(LabelInfo info);
    template <class Matches>
    void removeEach(Matches&& matches);

    model::ValueFilter* bColor_;
    model::ValueFilter* spectrum_;
};

} // namespace qov::measure
