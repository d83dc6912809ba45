#pragma once

#include "gui/secrets/Store.h"

#include <map>
#include <mutex>

namespace qov::secrets {

/// Secrets held in memory only, for tests; safe from any thread.
class MemoryStore : public Store {
public:
    boost::optional<QByteArray> read(const QString& name) const override;
    void write(const QString& name, const QByteArray& secret) override;
    void remove(const QString& name) override;

private:
    mutable std::mutex mutex_;
    std::map<QString, QByteArray> secrets_;
};

} // namespace qov::secrets
