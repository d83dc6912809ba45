/*
 * Builds the list of Wi-Fi channel settings a user can choose from and takes the country code out
 * of a locale name. channelChoices() asks once whether 5 GHz is available, puts the automatic
 * choices first, then walks a constant channel table and keeps the rows whose rule fits the band
 * answer and the country. The keys are plain strings while the texts are translated and formatted
 * for the locale, so code should compare keys.
 */
#include "gui/bluetooth/probe/Channels.h"
#include "gui/system/Device.h"

#include "core/log/Log.h"

#include <QCoreApplication>
#include <QLocale>

namespace qov::bluetooth {

namespace {

enum class Offered { always, fiveGHz, japan, fiveGHzOutside };

struct Channel {
    int number;
    double ghz;
    Offered when;
};

constexpr Channel channels[] = {
    {1, 2.412, Offered::always},           {6, 2.437, Offered::always},
    {11, 2.462, Offered::always},          {14, 2.484, Offered::japan},
    {36, 5.180, Offered::fiveGHz},         {40, 5.200, Offered::fiveGHz},
    {44, 5.220, Offered::fiveGHz},         {48, 5.240, Offered::fiveGHz},
    {149, 5.745, Offered::fiveGHzOutside}, {153, 5.765, Offered::fiveGHzOutside},
    {157, 5.785, Offered::fiveGHzOutside}, {161, 5.805, Offered::fiveGHzOutside},
    {165, 5.825, Offered::fiveGHzOutside}};

// The switch has no default, so a new rule can draw a compiler warning here; a value outside the
// enum is not offered.
bool offered(Offered when, bool fiveGHz, const QString& country) {
    switch (when) {
    case Offered::always:
        return true;
    case Offered::fiveGHz:
        return fiveGHz;
    case Offered::japan:
        return country == QLatin1String("JP");
    case Offered::fiveGHzOutside:
        return fiveGHz && country != QLatin1String("JP") && country != QLatin1String("IL") &&
               country != QLatin1String("TR") && country != QLatin1String("ZA");
    }
    return false;
}

} // namespace

bool phoneSupports5GHz() {
    return system::is5GHzBandSupported();
}

std::vector<ChannelChoice> channelChoices(const QString& country, const BandQuery& supports5GHz) {
    // An empty std::function tests false, and calling one would throw, hence the test before the
    // call.
    const bool fiveGHz = supports5GHz ? supports5GHz() : phoneSupports5GHz();
    QOV_LOG(info) << (fiveGHz ? "device supports 5ghz wifi" : "device doesn't support 5ghz wifi");
    const QString autoText = QCoreApplication::translate(
        "wifi", "Auto (%L1 GHz)",
        "Auto selection setting for Wi-Fi channel band. e.g. Auto (2.4 GHz) and Auto (5.0 GHz)");
    // The first arg() fills the lowest-numbered marker, so the channel number lands in the
    // brackets: channel 36 reads "5.180 GHz (36)" in an English locale.
    const QString channelText = QCoreApplication::translate(
        "wifi", "%L2 GHz (%L1)",
        "Wi-Fi channel selection. e.g. '2.4 GHz (2.412)' or '5.0 GHz (5.180)'");

    std::vector<ChannelChoice> out;
    if (fiveGHz) {
        out.emplace_back(QStringLiteral("pref5"), autoText.arg(5.0));
    }
    out.emplace_back(QStringLiteral("pref2"), autoText.arg(2.4));
    for (const Channel& c : channels) {
        if (offered(c.when, fiveGHz, country)) {
            out.emplace_back(QString::number(c.number),
                             channelText.arg(c.number).arg(c.ghz, 0, 'f', 3));
        }
    }
    return out;
}

QString countryCodeOf(const QString& localeName) {
    // Skips a two-letter language and its separator. "C" leaves nothing, and "zh_Hans_CN" leaves
    // "Hans_CN", which is longer than two characters and so gives an empty code.
    const QString rest = localeName.mid(3);
    return rest.size() <= 2 ? rest : QString();
}

QString countryCode() {
    return countryCodeOf(QLocale::system().name());
}

} // namespace qov::bluetooth
