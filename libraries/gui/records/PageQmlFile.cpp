#include "gui/records/PageQmlFile.h"

#include <array>
#include <cstdint>

namespace qov::workflow {

QString pageQmlFile(Page page) {
    // Static texts: the result shares them and nothing is allocated.
    static const std::array<QString, 4> files{
        QStringLiteral("worksheet/patient"), QStringLiteral("worksheet/indications"),
        QStringLiteral("worksheet/review"), QStringLiteral("worksheet/impressions")};
    const auto index = static_cast<std::uint32_t>(page);
    return index < files.size() ? files[index] : QString();
}

} // namespace qov::workflow
