#pragma once

#include "gui/logger/Repository.h"

#include <QDateTime>
#include <QDir>

namespace qov::log {

/// The session folder that every stream of a repository writes into.
class Repository::SessionFolder {
public:
    /// Moves to a new "yyyy-MM/dd/Session NNN" folder below root when the time falls on a
    /// later date than the current folder's (or there is none yet); answers whether it moved.
    bool update(const QDir& root, const QDateTime& time);

    const QDir& dir() const noexcept { return dir_; }
    /// When the folder was chosen; invalid before the first choice.
    const QDateTime& time() const noexcept { return time_; }

private:
    QDir dir_;
    QDateTime time_;
};

} // namespace qov::log
