#pragma once

#include "gui/secrets/Store.h"

namespace qov::secrets {

/// One file per secret, mode 0600, in a folder of mode 0700 that is created when missing
/// (an existing folder is narrowed to 0700). A secret is written to a temporary file made
/// with those modes and renamed over its file.
class FileStore : public Store {
public:
    explicit FileStore(QString folder);

    boost::optional<QByteArray> read(const QString& name) const override;
    void write(const QString& name, const QByteArray& secret) override;
    void remove(const QString& name) override;

    const QString& folder() const noexcept { return folder_; }

private:
    QString pathOf(const QString& name) const;

    QString folder_;
};

} // namespace qov::secrets
