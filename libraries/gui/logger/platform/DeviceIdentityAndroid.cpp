#include "gui/logger/platform/DeviceIdentity.h"

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>

namespace qov::log::platform {

namespace {
/// A static String field of android.os.Build; a field that cannot be read is empty.
QString buildField(const char* name) {
    const QAndroidJniObject value =
        QAndroidJniObject::getStaticObjectField("android/os/Build", name, "Ljava/lang/String;");
    QAndroidJniEnvironment env;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    return value.isValid() ? value.toString() : QString();
}
} // namespace

DeviceIdentity deviceIdentity() {
    return {buildField("MANUFACTURER"), buildField("MODEL"), buildField("SERIAL")};
}

} // namespace qov::log::platform
