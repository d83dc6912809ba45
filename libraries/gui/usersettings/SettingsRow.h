#pragma once

// The settings record as one row of the table "settings", keyed by the user id; each
// column holds compact JSON or NULL.

#include "gui/usersettings/Settings.h"

#include <QSqlDatabase>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace qov::user {

/// Creates the table, or adds its missing columns.
void createSettingsTable(QSqlDatabase& database);

/// INSERT OR REPLACE of the user's row; failures throw std::runtime_error.
void writeSettingsRow(const Settings& settings, QSqlDatabase& database, std::int32_t userId);

/// The user's row; no row, a malformed column or a database error throws std::runtime_error.
Settings readSettingsRow(QSqlDatabase& database, std::int32_t userId);

/// Called with the column's name and its error.
using UnreadableColumn = std::function<void(const QString&, const std::runtime_error&)>;

/// The user's row, column by column: a malformed column is reported and left empty, so that
/// the next write of the row keeps the other columns. No row or a database error throws.
Settings readSettingsColumns(QSqlDatabase& database, std::int32_t userId,
                             const UnreadableColumn& unreadable);

} // namespace qov::user
