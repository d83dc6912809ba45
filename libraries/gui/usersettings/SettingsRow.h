#pragma once

// The settings record as one row of the table "settings", keyed by the user id; each
// column holds compact JSON or NULL.

#include "gui/usersettings/Settings.h"

#include <QSqlDatabase>

#include <cstdint>

namespace qov::user {

/// Creates the table, or adds its missing columns.
void createSettingsTable(QSqlDatabase& database);

/// INSERT OR REPLACE of the user's row; failures throw std::runtime_error.
void writeSettingsRow(const Settings& settings, QSqlDatabase& database, std::int32_t userId);

/// The user's row; no row, a malformed column or a database error throws std::runtime_error.
Settings readSettingsRow(QSqlDatabase& database, std::int32_t userId);

} // namespace qov::user
