#pragma once

// An exam protocol as a checklist: passes of the institution's required views, the current
// step whose text labels the images captured for it, and the progress restored from the
// labels of the captures already taken.

#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/Protocol.h"

#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QStringList>

#include <boost/optional/optional.hpp>

namespace qov::model {

enum class ProtocolItemsRole : int { LabelRole = 0, ShortLabelRole = 257, IsCompletedRole };

/// Passes and their steps.
class ProtocolItems : public QStandardItemModel {
    Q_OBJECT
public:
    explicit ProtocolItems(QObject* parent = nullptr);

    bool hasPrototype() const { return prototype_.has_value(); }
    const boost::optional<cloud::Protocol>& prototype() const { return prototype_; }

public slots:
    QModelIndex setRowPrototype(boost::optional<cloud::Protocol> rowPrototype);
    QModelIndex next(QModelIndex index);
    QModelIndex skip(QModelIndex index);
    /// Labels naming a pass above `passLimit` are ignored (a stored number must not make
    /// passes without end); without a limit the number of labels is the limit.
    QModelIndex restoreProgressionFromLabels(QStringList labels, int passLimit);
    QModelIndex restoreProgressionFromLabels(QStringList labels);

private:
    QModelIndex appendPass();
    QModelIndex advance(const QModelIndex& index, bool done);

    boost::optional<cloud::Protocol> prototype_;
};

class Protocol : public QIdentityProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY currentLabelChanged)
    Q_PROPERTY(QModelIndex currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
    Q_PROPERTY(QStringList shortLabels READ shortLabels NOTIFY shortLabelsChanged)
public:
    Protocol(const PropertyQt<cloud::ProtocolsPtr>& protocols, QObject* parent = nullptr);

    QString currentLabel() const { return currentLabel_; }
    QModelIndex currentIndex() const { return selection_->currentIndex(); }
    bool isReady() const { return items_->hasPrototype(); }
    bool isActive() const { return active_; }
    QStringList shortLabels() const;
    ProtocolItems* items() const { return items_; }

public slots:
    void setActive(bool active);
    void setInactive();
    void toggleActive();
    void next();
    void skip();
    void setCurrentIndex(QModelIndex index);
    void examSessionStarted(ExamPtr examPtr, cloud::MaybeID institutionID);

signals:
    void currentLabelChanged(QString text);
    void currentIndexChanged(QModelIndex index);
    void readyChanged(bool isReady);
    void activeChanged(bool isActive);
    void shortLabelsChanged(QStringList shortLabels);

private slots:
    void setProtocols(cloud::ProtocolsPtr protocols);
    void onCurrentIndexChanged(QModelIndex index);

private:
    void select(const QModelIndex& sourceIndex);

    ProtocolItems* items_;
    cloud::ProtocolsPtr protocols_;
    bool active_ = false;
    QItemSelectionModel* selection_;
    QString currentLabel_;
};

} // namespace qov::model
