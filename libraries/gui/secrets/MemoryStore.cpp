/*
 * Keeps secrets in a map guarded by one mutex; each call checks the name before locking, so
 * invalid names fail just as they do in the file store, and reads return a copy.
 */
#include "gui/secrets/MemoryStore.h"

namespace qov::secrets {

boost::optional<QByteArray> MemoryStore::read(const QString& name) const {
    checkName(name);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = secrets_.find(name);
    return it == secrets_.end() ? boost::none : boost::optional<QByteArray>(it->second);
}

void MemoryStore::write(const QString& name, const QByteArray& secret) {
    checkName(name);
    const std::lock_guard<std::mutex> lock(mutex_);
    secrets_[name] = secret;
}

void MemoryStore::remove(const QString& name) {
    checkName(name);
    const std::lock_guard<std::mutex> lock(mutex_);
    secrets_.erase(name);
}

} // namespace qov::secrets
