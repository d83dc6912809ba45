#pragma once

// The current patient data directory: every new directory goes to the consumer first,
// then models following the folder hear of a change.

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

#include <functional>

namespace qov::patient {

class StorageDir : public QObject {
    Q_OBJECT
public:
    /// The consumer takes every directory handed to onPatientDirChanged.
    using Consumer = std::function<void(const QString& dir)>;

    StorageDir(const QString& dir, Consumer consumer, QObject* parent = nullptr);

    const PropertyQt<QString>& patientDir() const { return dir_; }

public slots:
    void onPatientDirChanged(QString patientDir);

signals:
    void patientDirChanged(QString patientDir);

private:
    Consumer consumer_;
    PropertyQt<QString> dir_;
};

} // namespace qov::patient
