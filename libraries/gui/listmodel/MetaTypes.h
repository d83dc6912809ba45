#pragma once

namespace qov::model {

/// Declares "QVector<int>" (with its sequential-container converter) to Qt's meta types, so
/// that role lists reach slots from QML and through queued connections. Safe to call often.
void registerListModelTypes();

} // namespace qov::model
