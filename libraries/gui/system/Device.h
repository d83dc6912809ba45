#pragma once

// Small device services of the host: sleep, brightness, vibration and a few queries.

#include <QString>
#include <QUrl>

namespace qov::system {

void enableSleep();
void disableSleep();
/// Full brightness for 1.0; any other value hands the brightness back to the system.
void setScreenBrightness(float value);
float screenBrightness();
bool is5GHzBandSupported();
QString packageId();
/// Temperatures are shown in degrees Celsius.
bool usesCelsius();
bool supportsVibration();
/// One short vibration.
void vibrate();
/// The application's page in the platform's store.
QUrl storePageUrl();
inline QUrl appStoreUrl() {
    return storePageUrl();
}

} // namespace qov::system
