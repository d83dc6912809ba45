// The host application's helper classes, reached by JNI.

#include "gui/system/BluetoothService.h"
#include "gui/system/Host.h"
#include "gui/system/LocationService.h"
#include "gui/system/PeerServices.h"
#include "gui/system/ServiceRegistry.h"

#include <QAndroidJniEnvironment>
#include <QAndroidJniExceptionCleaner>
#include <QAndroidJniObject>
#include <QtAndroid>

#include <jni.h>

#include <mutex>

namespace qov::system {

namespace {

// Slash-separated JNI class names. JniPeer keeps such a pointer without copying the text, which
// works because literals live for the whole run.
constexpr const char* helperClass = "com/quorvel/app/Helper";
constexpr const char* contactsClass = "com/quorvel/app/Contacts";
constexpr const char* activityClass = "com/quorvel/app/QuorvelActivity";
constexpr const char* bluetoothClass = "com/quorvel/app/Bluetooth";
constexpr const char* locationClass = "com/quorvel/app/Location";

/// Clears a pending exception, verbosely; answers whether there was one.
bool exceptionCleared() {
    QAndroidJniEnvironment env;
    if (!env->ExceptionCheck()) {
        return false;
    }
    // The cleaner clears the exception in its destructor, on return; verbose mode prints it first.
    // JNI allows few calls while an exception is pending, so this runs right after a call that may
    // throw.
    QAndroidJniExceptionCleaner cleaner(QAndroidJniExceptionCleaner::OutputMode::Verbose);
    return true;
}

// Copies a Java array into strings. An invalid array gives none, while an empty one gives an empty
// vector, so callers can tell the two apart.
boost::optional<std::vector<QString>> strings(const QAndroidJniObject& array) {
    if (!array.isValid()) {
        return boost::none;
    }
    QAndroidJniEnvironment env;
    const auto jarray = static_cast<jobjectArray>(array.object());
    const jsize length = env->GetArrayLength(jarray);
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(length > 0 ? length : 0));
    for (jsize i = 0; i < length; ++i) {
        jobject element = env->GetObjectArrayElement(jarray, i);
        texts.push_back(QAndroidJniObject(element).toString());
        // Each fetched element takes a slot in the local reference table; releasing it in the loop
        // keeps long arrays from filling that table. The QAndroidJniObject temporary had its own
        // reference and is gone by now.
        env->DeleteLocalRef(element);
    }
    return texts;
}

// Reads contacts from the Java array on demand, fetching the element again for each field.
// QAndroidJniObject keeps a global reference, so the array stays alive as long as this object.
class JniContacts : public ContactSource {
public:
    explicit JniContacts(QAndroidJniObject array) : array_(std::move(array)) {}

    int size() override {
        QAndroidJniEnvironment env;
        return env->GetArrayLength(static_cast<jobjectArray>(array_.object()));
    }
    Answer<boost::optional<QString>> displayName(int index) override {
        const QAndroidJniObject name =
            element(index).callObjectMethod("getDisplayName", "()Ljava/lang/String;");
        Answer<boost::optional<QString>> answer;
        answer.exception = exceptionCleared();
        // The value stays none for an exception and for a null name; only the flag differs.
        if (!answer.exception && name.isValid()) {
            answer.value = name.toString();
        }
        return answer;
    }
    Answer<boost::optional<std::vector<QString>>> emailAddresses(int index) override {
        return list(index, "getEmailAddresses");
    }
    Answer<boost::optional<std::vector<QString>>> phoneNumbers(int index) override {
        return list(index, "getPhoneNumbers");
    }

private:
    QAndroidJniObject element(int index) {
        QAndroidJniEnvironment env;
        jobject local =
            env->GetObjectArrayElement(static_cast<jobjectArray>(array_.object()), index);
        // Takes its own reference, so the local one can be deleted before the object is returned.
        QAndroidJniObject object(local);
        env->DeleteLocalRef(local);
        return object;
    }
    // Calls a no-argument method that returns an object array, clears any exception, and converts
    // the array only if none was raised. A null array without an exception leaves the value none.
    Answer<boost::optional<std::vector<QString>>> list(int index, const char* method) {
        const QAndroidJniObject array =
            element(index).callObjectMethod(method, "()[Ljava/lang/Object;");
        Answer<boost::optional<std::vector<QString>>> answer;
        answer.exception = exceptionCleared();
        if (!answer.exception) {
            answer.value = strings(array);
        }
        return answer;
    }

    QAndroidJniObject array_;
};

// Java calls this through RegisterNatives, so the parameters after the first two must match the
// "(JZ)V" signature: a long handle and a boolean. It runs on the calling Java thread; the registry
// finds the service.
void JNICALL nativeStateChangedJni(JNIEnv*, jobject, jlong handle, jboolean on) {
    nativeStateChanged(static_cast<std::int64_t>(handle), on == JNI_TRUE);
}

class JniPeer : public Peer {
public:
    JniPeer(const char* className, QAndroidJniObject object)
        : className_(className), object_(std::move(object)) {}
    // Tells the Java object to shut down while its native method is still bound, then unbinds it.
    // makePeer binds it again for each new peer.
    ~JniPeer() override {
        object_.callMethod<void>("destruct");
        // A pending exception from destruct would bar the class lookup and the calls after it.
        exceptionCleared();
        QAndroidJniEnvironment env;
        jclass type = env.findClass(className_);
        if (type != nullptr) {
            env->UnregisterNatives(type);
        }
    }
    bool isPoweredOn() override { return object_.callMethod<jboolean>("isPoweredOn"); }
    bool isValid() override { return object_.callMethod<jboolean>("isValid"); }
    void powerOn() override { object_.callMethod<void>("powerOn"); }

private:
    const char* className_;
    QAndroidJniObject object_;
};

// Keeps no state; simple calls go to static Java methods, and permissions to QtAndroid. A
// signature such as "(F)V" names the argument and return types, and the casts to jfloat or jint
// make the arguments match it.
class AndroidHost : public Host {
public:
    void enableSleep() override {
        QAndroidJniObject::callStaticMethod<void>(helperClass, "enableSleep");
    }
    void disableSleep() override {
        QAndroidJniObject::callStaticMethod<void>(helperClass, "disableSleep");
    }
    void setScreenBrightness(float value) override {
        QAndroidJniObject::callStaticMethod<void>(helperClass, "setScreenBrightness", "(F)V",
                                                  static_cast<jfloat>(value));
    }
    float getScreenBrightness() override {
        return QAndroidJniObject::callStaticMethod<jfloat>(helperClass, "getScreenBrightness");
    }
    bool is5GHzBandSupported() override {
        return QAndroidJniObject::callStaticMethod<jboolean>(helperClass, "is5GHzBandSupported");
    }
    bool supportsVibration() override {
        return QAndroidJniObject::callStaticMethod<jboolean>(helperClass, "supportsVibration");
    }
    QString getPackageId() override {
        return QAndroidJniObject::callStaticObjectMethod<jstring>(helperClass, "getPackageId")
            .toString();
    }
    void vibrate(int milliseconds) override {
        QAndroidJniObject::callStaticMethod<void>(helperClass, "vibrate", "(I)V",
                                                  static_cast<jint>(milliseconds));
    }
    void askToOpenApplicationSettings(const QString& title, const QString& message,
                                      const QString& accept, const QString& cancel) override {
        // The lambda may run after this call has returned, so the strings are captured by value.
        QtAndroid::runOnAndroidThread([title, message, accept, cancel] {
            // The fromString temporaries live until the end of the statement, so the jstrings they
            // lend stay valid through the call.
            QAndroidJniObject::callStaticMethod<void>(
                helperClass, "askToOpenApplicationSettings",
                "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                QAndroidJniObject::fromString(title).object<jstring>(),
                QAndroidJniObject::fromString(message).object<jstring>(),
                QAndroidJniObject::fromString(accept).object<jstring>(),
                QAndroidJniObject::fromString(cancel).object<jstring>());
        });
    }
    bool checkPermission(const QString& permission) override {
        return QtAndroid::checkPermission(permission) == QtAndroid::PermissionResult::Granted;
    }
    bool shouldShowRequestPermissionRationale(const QString& permission) override {
        return QtAndroid::shouldShowRequestPermissionRationale(permission);
    }
    void requestPermissions(const QStringList& permissions,
                            std::function<void(const QHash<QString, bool>&)> done) override {
        QtAndroid::requestPermissions(
            permissions, [done = std::move(done)](const QtAndroid::PermissionResultMap& results) {
                QHash<QString, bool> granted;
                // Turns Qt's result type into plain flags, so a camera permission answered Denied
                // becomes false under its name.
                for (auto it = results.begin(); it != results.end(); ++it) {
                    granted.insert(it.key(), it.value() == QtAndroid::PermissionResult::Granted);
                }
                done(granted);
            });
    }
    Answer<std::unique_ptr<ContactSource>> importContacts() override {
        const QAndroidJniObject array = QAndroidJniObject::callStaticObjectMethod(
            contactsClass, "importContacts", "()[Ljava/lang/Object;");
        Answer<std::unique_ptr<ContactSource>> answer;
        answer.exception = exceptionCleared();
        // An exception or a null array leaves the value null; an empty array still gives a source,
        // of size 0.
        if (!answer.exception && array.isValid()) {
            answer.value = std::make_unique<JniContacts>(array);
        }
        return answer;
    }
    Answer<std::unique_ptr<Peer>> makePeer(PeerKind kind, std::int64_t handle) override {
        const char* className = kind == PeerKind::bluetooth ? bluetoothClass : locationClass;
        {
            QAndroidJniEnvironment env;
            // Qt's findClass uses the application's class loader, which also works on threads
            // where plain JNI FindClass sees system classes only.
            jclass type = env.findClass(className);
            const JNINativeMethod methods[] = {{const_cast<char*>("nativeStateChanged"),
                                                const_cast<char*>("(JZ)V"),
                                                reinterpret_cast<void*>(nativeStateChangedJni)}};
            // Bound before the object is constructed, so a report from Java has its native
            // function from the start.
            if (type != nullptr) {
                env->RegisterNatives(type, methods, 1);
            }
        }
        // The arguments are variadic, so the cast makes this one exactly the 64-bit long that
        // "(J)V" expects.
        QAndroidJniObject object(className, "(J)V", static_cast<jlong>(handle));
        Answer<std::unique_ptr<Peer>> answer;
        answer.exception = exceptionCleared();
        if (!answer.exception && object.isValid()) {
            answer.value = std::make_unique<JniPeer>(className, object);
        }
        return answer;
    }
    int sdkVersion() override { return QtAndroid::androidSdkVersion(); }
    std::int64_t currentNetworkID() override {
        return QAndroidJniObject::callStaticMethod<jlong>(activityClass, "currentNetworkID");
    }
    boost::optional<QString> currentSSID() override {
        const QAndroidJniObject ssid = QAndroidJniObject::callStaticObjectMethod(
            activityClass, "currentSSID", "()Ljava/lang/String;");
        // None means Java returned no string; a returned empty string remains a value.
        if (!ssid.isValid()) {
            return boost::none;
        }
        return ssid.toString();
    }
};

} // namespace

std::shared_ptr<Host> platformHost() {
    // Built on first use, once even with concurrent callers, and shared from then on.
    static const std::shared_ptr<Host> instance = std::make_shared<AndroidHost>();
    return instance;
}

std::unique_ptr<BluetoothService> makeBluetoothService(QObject* parent) {
    // Answers a service even when its peer could not be made.
    return std::make_unique<PeerBluetoothService>(host(), parent);
}

std::unique_ptr<LocationService> makeLocationService(QObject* parent) {
    return std::make_unique<PeerLocationService>(host(), parent);
}

} // namespace qov::system
