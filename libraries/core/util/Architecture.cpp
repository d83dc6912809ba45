#include "core/util/Architecture.h"

#include <QString>
#include <QStringList>

#include <array>

namespace qov::version {

namespace {

/// Boot image by the first number of the version.
constexpr std::array<ArchType, 3> archByFirstNumber{ArchType::bit32, ArchType::bit32,
                                                    ArchType::bit64};

} // namespace

boost::optional<ArchType> archOfVersion(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return boost::none;
    }
    bool ok = false;
    const int first = parts.front().toInt(&ok, 10);
    // Unsigned, so that negative numbers fall outside the table.
    const auto index = static_cast<unsigned>(first);
    if (!ok || index >= archByFirstNumber.size()) {
        return boost::none;
    }
    return archByFirstNumber[index];
}

} // namespace qov::version
