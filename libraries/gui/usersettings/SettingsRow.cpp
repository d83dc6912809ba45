/*
 * Binds the settings record to its table by forwarding to the generic SQL row functions, with the
 * user id as the key.
 */
#include "gui/usersettings/SettingsRow.h"

#include "core/metaqt/SqlRow.h"

namespace qov::user {

namespace {
const QString table = QStringLiteral("settings");
} // namespace

void createSettingsTable(QSqlDatabase& database) {
    sql::createTable<Settings>(database, table);
}

void writeSettingsRow(const Settings& settings, QSqlDatabase& database, std::int32_t userId) {
    // Compact style omits live settings fields at their defaults, so a stored {} means flag false
    // and limit 5.
    sql::writeRow(settings, database, table, QVariant(userId), json::WriteStyle::compact);
}

Settings readSettingsRow(QSqlDatabase& database, std::int32_t userId) {
    return sql::readRow<Settings>(database, table, QVariant(userId));
}

Settings readSettingsColumns(QSqlDatabase& database, std::int32_t userId,
                             const UnreadableColumn& unreadable) {
    return sql::readRowByField<Settings>(database, table, QVariant(userId), unreadable);
}

} // namespace qov::user
