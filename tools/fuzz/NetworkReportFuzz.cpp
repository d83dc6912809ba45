// libFuzzer entry for the network report a scanner sends (decrypted) over Bluetooth: the
// input is the report's UTF-8 text. It is parsed, and masked as the log shows it: the
// masked text keeps every line and field but the password, which reads "***".

#include "core/probe/NetworkReport.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qov::probe;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const auto report = parseNetworkReport(text);
    const QString masked = reportTextWithoutPassword(text);

    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList maskedLines = masked.split(QLatin1Char('\n'));
    check(maskedLines.size() == lines.size());
    check(maskedLines.mid(1) == lines.mid(1));
    const QStringList fields = lines.first().split(QLatin1Char(','));
    const QStringList maskedFields = maskedLines.first().split(QLatin1Char(','));
    check(maskedFields.size() == fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        check(maskedFields.at(i) == (i == 3 ? QStringLiteral("***") : fields.at(i)));
    }
    if (report && !report->password.isEmpty()) {
        const auto shown = parseNetworkReport(masked);
        check(shown && shown->password == QStringLiteral("***"));
    }
    return 0;
}
