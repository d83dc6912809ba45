#pragma once

// The developers' test probes: entries that exist only in the settings, each shown like a
// scanner status, and written back to the settings at every change.

#include "gui/probe/Status.h"
#include "gui/settingsmodels/Settings.h"

#include <QAbstractListModel>
#include <QSettings>
#include <QStringList>

#include <map>
#include <vector>

namespace qov::model {

class Settings::ProbeEntries : public QAbstractListModel {
public:
    enum Roles : int { ipRole = 257, probeModelRole, listenRole, batteryRole };

    /// Loads the entries stored under consecutive row numbers, from 0 to the first gap. An
    /// entry whose address holds "|" is dropped with a warning, and the stored rows after it
    /// move up.
    ProbeEntries(QSettings& settings, QObject* parent, bool loadStored = true);
    ~ProbeEntries() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Each returns true when it changed the list. An address holding "|" is refused.
    bool setIP(int index, const QString& ip);
    bool setModel(int index, const QString& model);
    bool toggleListen(int index);
    /// The level is kept within 0..100.
    bool setBattery(int index, int level);
    bool remove(int index);
    void add();

    QStringList serials() const;
    /// The entry with that serial, or a default status.
    probe::Status status(const QString& serial) const;
    QStringList modelCodes() const;

private:
    bool isRow(int index) const;
    void changed(int index, int role);
    void write(int row) const;

    QSettings& settings_;
    std::vector<probe::Status> entries_;
    std::map<QString, QString> models_;
};

} // namespace qov::model
