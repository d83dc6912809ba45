#pragma once

// Ties one label of a label model to a text: a non-empty text adds or updates the label, an
// empty one removes it. Destroying the tracker leaves its label in the model.

#include "core/qt/PropertyQt.h"
#include "gui/capturemodels/GlobalLabels.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>

namespace qov::model {

class LabelTracker : public QObject {
    Q_OBJECT
public:
    LabelTracker(GlobalLabels* target, LabelType type, QObject* parent = nullptr);
    LabelTracker(GlobalLabels* target, LabelType type, const PropertyQt<QString>& text,
                 QObject* parent = nullptr);

    QUuid labelID() const { return id_; }

public slots:
    void setInputText(QString text);

signals:
    void trackedItemRemoved();

private slots:
    void onModelReset();
    void onRowsRemoved(QModelIndex parent, int first, int last);

private:
    void synchronise();

    QUuid id_ = QUuid::createUuid();
    QPointer<GlobalLabels> target_;
    LabelType type_;
    QString text_;
};

} // namespace qov::model
