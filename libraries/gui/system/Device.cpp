/*
 * Stateless wrappers that mostly forward to the host, fetched anew on each call, so a newly
 * installed host takes effect at the next call.
 */
#include "gui/system/Device.h"

#include "gui/system/Host.h"

#include <QUrlQuery>

namespace qov::system {

void enableSleep() {
    host()->enableSleep();
}
void disableSleep() {
    host()->disableSleep();
}

void setScreenBrightness(float value) {
    // The comparison is exact: 1.0f is passed on, while 0.99f is sent as -1.0f rather than as a
    // nearly full brightness.
    host()->setScreenBrightness(value == 1.0f ? 1.0f : -1.0f);
}

float screenBrightness() {
    return host()->getScreenBrightness();
}
bool is5GHzBandSupported() {
    return host()->is5GHzBandSupported();
}
QString packageId() {
    return host()->getPackageId();
}
bool usesCelsius() {
    return true;
}
bool supportsVibration() {
    return host()->supportsVibration();
}
void vibrate() {
    host()->vibrate(200);
}

QUrl storePageUrl() {
    QUrl url("https://play.google.com/store/apps/details");
    QUrlQuery query;
    query.addQueryItem("id", packageId());
    url.setQuery(query);
    return url;
}

} // namespace qov::system
