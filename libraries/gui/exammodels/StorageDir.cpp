/*
 * Relays patient directories from a slot to an optional consumer and then to a property; the
 * constructor's directory seeds the property without reaching the consumer.
 */
#include "gui/exammodels/StorageDir.h"

namespace qov::patient {

StorageDir::StorageDir(const QString& dir, Consumer consumer, QObject* parent)
    : QObject(parent), consumer_(std::move(consumer)),
      dir_(this, &StorageDir::patientDirChanged, dir) {}

void StorageDir::onPatientDirChanged(QString patientDir) {
    if (consumer_) {
        consumer_(patientDir);
    }
    dir_.set(patientDir);
}

} // namespace qov::patient

#include "moc_StorageDir.cpp"
