#pragma once

// A fixed list of (value, text) choices for the settings page; it also decides which stored
// values of an enumerated setting are acceptable.

#include "core/enums/Names.h"
#include "gui/listmodel/Vector.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <vector>

namespace qov::model {

struct SettingsData {
    std::int32_t data = 0;
    QString text;
};

enum class SettingsDataRole : int { data = 257, text = 258 };

class SettingsDataModel : public Vector<SettingsData, SettingsDataRole> {
public:
    SettingsDataModel(std::vector<SettingsData> rows, QObject* parent);
    ~SettingsDataModel() override;

    /// The value when a row holds it, else the first row's value (0 without rows).
    int coerce(int value) const;

    /// The value named under `key`, or `fallback` for a missing or unknown name, coerced.
    template <class E>
    int readChoice(const QSettings& settings, const QString& key, E fallback) const {
        const QString text = settings.value(key, QString()).toString();
        const auto value = enums::tryFromString<E>(text.toStdString());
        return coerce(static_cast<int>(value ? *value : fallback));
    }

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const SettingsData& item, SettingsDataRole role) const override;
};

} // namespace qov::model
