/*
 * Holds the application's settings in memory, loads them from QSettings at construction and stores
 * changes as the setters make them. One table ties a key to its member, default and choice list;
 * the constructor walks it to read, and write() finds a member's row in it to store. Most setters
 * go through change(), changeChoice(), changeTimeout() or changeFlags(), which write only when the
 * value differs. Gamma and performance mode also feed parameter collections, attached in
 * newParameters() and updated by refreshScanOptions(). Test probe edits go to ProbeEntries and are
 * announced from here.
 */
#include "gui/settingsmodels/Settings.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/MakeProducer.h"
#include "core/qt/WholeFile.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/screenmodels/AppNotification.h"
#include "gui/settingsmodels/ProbeEntries.h"
#include "gui/settingsmodels/SettingsDataModel.h"
#include "gui/translation/Labels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <type_traits>

namespace qov::model {

namespace {

constexpr double ln4 = 1.3862943611198906;

using connectivity::Optimization;
using driver::UserFunction;
using process::ExportFormat;
using process::HeaderDemographic;
using process::OnScreenDisplay;
using process::OverlayChoice;

// Queued connections find an argument's type by the name written in the signal, so the names must
// match that spelling exactly. The static initializer runs the registrations once, however many
// Settings objects are made.
void registerSettingsTypes() {
    static const bool registered = [] {
        // The names the change signals spell.
        qRegisterMetaType<Optimization>("connectivity::Optimization");
        qRegisterMetaType<comm::ListenPolicy>("comm::ListenPolicy");
        qRegisterMetaType<ExportFormat>("process::ExportFormat");
        qRegisterMetaType<comm::Button>("comm::Button");
        qRegisterMetaType<comm::ButtonHold>("comm::ButtonHold");
        qRegisterMetaType<UserFunction>("driver::UserFunction");
        qRegisterMetaType<std::uint32_t>("std::uint32_t");
        qRegisterMetaType<process::OverlayChoices>("process::OverlayChoices");
        qRegisterMetaType<process::OnScreenDisplays>("process::OnScreenDisplays");
        qRegisterMetaType<process::HeaderDemographics>("process::HeaderDemographics");
        qRegisterMetaType<probe::Status>("qov::probe::Status");
        registerNotificationType();
        return true;
    }();
    (void)registered;
}

/// How one stored type is read and written. A value that cannot be read as its type gives
/// the fallback.
template <class T, class = void>
struct Codec;

// An INI file hands values back as text, so text is parsed as well: "TRUE" and " 1 " give true,
// "0" gives false, and "yes" or empty text gives the fallback.
template <>
struct Codec<bool> {
    static bool read(const QVariant& stored, bool fallback) {
        if (stored.type() == QVariant::Bool) {
            return stored.toBool();
        }
        const QString text = stored.toString().trimmed().toLower();
        if (text == "true" || text == "1") {
            return true;
        }
        return text == "false" || text == "0" ? false : fallback;
    }
    static QVariant write(bool value) { return value; }
};

// The ok flag tells a stored 0 from text that is no number: "0" gives 0, "abc" gives the fallback.
template <>
struct Codec<int> {
    static int read(const QVariant& stored, int fallback) {
        bool ok = false;
        const int value = stored.toInt(&ok);
        return ok ? value : fallback;
    }
    static QVariant write(int value) { return value; }
};

template <>
struct Codec<std::uint32_t> {
    static std::uint32_t read(const QVariant& stored, std::uint32_t fallback) {
        bool ok = false;
        const uint value = stored.toUInt(&ok);
        return ok ? value : fallback;
    }
    static QVariant write(std::uint32_t value) { return uint(value); }
};

template <>
struct Codec<QString> {
    static QString read(const QVariant& stored, const QString& fallback) {
        return stored.canConvert<QString>() ? stored.toString() : fallback;
    }
    static QVariant write(const QString& value) { return value; }
};

/// The one double setting, "gamma": the exponent is stored, the slider position is held.
template <>
struct Codec<double> {
    static double read(const QVariant& stored, double) {
        bool ok = false;
        const double exponent = stored.toDouble(&ok);
        if (!ok || !std::isfinite(exponent) || exponent <= 0.0) {
            return 1.0;
        }
        // Undoes write(): exponent 2 gives position 0, and 0.5 gives 1. An exponent of 8 would
        // give -1 and is held at 0. The logarithm needs the positive, finite number checked above.
        return std::clamp(0.5 - std::log(exponent) / ln4, 0.0, 1.0);
    }
    static QVariant write(double position) { return std::pow(4.0, 0.5 - position); }
};

// Enumerations are stored by name, not by number, so renumbering the values keeps stored settings
// valid, while renaming one loses them. A value without a name is stored as empty text.
template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static E read(const QVariant& stored, E fallback) {
        const auto value = enums::tryFromString<E>(stored.toString().toStdString());
        return value ? *value : fallback;
    }
    static QVariant write(E value) {
        const auto name = enums::tryToString(value);
        return name ? QString::fromUtf8(*name) : QString();
    }
};

// Flags are stored as a list of names. Names that are not known are passed over, and an empty list
// means no flags rather than the defaults, so switching everything off survives a restart.
template <class E>
struct Codec<QFlags<E>> {
    static QFlags<E> read(const QVariant& stored, QFlags<E>) {
        QFlags<E> flags;
        for (const QString& name : stored.toStringList()) {
            if (const auto flag = enums::tryFromString<E>(name.toStdString())) {
                flags |= *flag;
            }
        }
        return flags;
    }
    static QVariant write(QFlags<E> flags) {
        QStringList names;
        for (const E flag : enums::values<E>()) {
            // "scales" is on after every start, so it is never stored.
            if constexpr (std::is_same_v<E, OverlayChoice>) {
                if (flag == OverlayChoice::scales) {
                    continue;
                }
            }
            if (flags.testFlag(flag)) {
                names << QString::fromStdString(enums::toString(flag));
            }
        }
        return names;
    }
};

// The value type behind a member: int for both a bare int and a PropertyQt<int>. Where it equals
// the member's own type, the member is held without a property around it.
template <class T>
struct HeldType {
    using type = T;
};
template <class T>
struct HeldType<PropertyQt<T>> {
    using type = T;
};

// Without a list of values, the rows cover the whole enumeration in the order of enums::values().
// A list limits and orders them, as for the Wi-Fi optimization. The row's number is the
// enumerator's, which is what coerce() is later given.
template <class E, class Label>
std::vector<SettingsData> enumRows(Label label, std::initializer_list<E> values = {}) {
    std::vector<SettingsData> rows;
    const auto add = [&](E value) { rows.push_back({int(value), label(value)}); };
    if (values.size() == 0) {
        for (const E value : enums::values<E>()) {
            add(value);
        }
    } else {
        std::for_each(values.begin(), values.end(), add);
    }
    return rows;
}

/// Rows of numbers shown as digits, with named rows given by value.
std::vector<SettingsData> numberRows(const char* context, std::initializer_list<int> values,
                                     const std::map<int, const char*>& named = {}) {
    std::vector<SettingsData> rows;
    for (const int value : values) {
        // A value in the named map shows its translated text, so 0 can read "Forever" while 15
        // stays "15".
        const auto name = named.find(value);
        rows.push_back({value, name == named.end()
                                   ? QString::number(value)
                                   : QCoreApplication::translate(context, name->second)});
    }
    return rows;
}

// Samples x^exponent at 25 points, x running from 0 to 0.96 in steps of 0.04. The exponent is the
// one the codec stores. Position 0 gives exponent 2, so the point at i = 10, x = 0.4, is 0.16;
// position 0.5 gives a straight line.
QVariantList grayscaleCurve(double position) {
    const double exponent = std::exp((0.5 - position) * ln4);
    QVariantList curve;
    for (int i = 0; i < 25; ++i) {
        curve << std::pow(0.04 * i, exponent);
    }
    return curve;
}

// The heading is what stands before the first "{"; a text without one is returned whole.
QString headingOf(const QString& text) {
    const int brace = text.indexOf('{');
    return brace < 0 ? text : text.left(brace);
}

// Turns the Markdown files in the resource folder into one HTML text. The map sorts them by
// lower-case heading, and of two files with the same heading the one read later replaces the
// other. Files that cannot be opened are left out.
QString buildAcknowledgements() {
    const QDir folder(":/licenses");
    std::map<QString, QString> texts;
    for (const QString& entry : folder.entryList()) {
        if (QFileInfo(entry).suffix() != "md") {
            continue;
        }
        QFile file(folder.filePath(entry));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray bytes = file.readAll();
        // The text ends at the first zero byte; anything behind it is cut off.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
        }
        const QString text = QString::fromUtf8(bytes);
        texts[headingOf(text).toLower()] = text;
    }
    // Removes the first line, and the second if there is one, from the body only. The heading is
    // still taken from the full text. Without the multiline option "^" matches just the start of
    // the text, so later lines stay.
    static const QRegularExpression firstLines("^(?:.*\n){1,2}");
    QString result;
    for (const auto& entry : texts) {
        QString body = entry.second;
        body.replace(firstLines, QString());
        result += "<h2>" + headingOf(entry.second) + "</h2><tt><pre>" + body + "</pre></tt>";
    }
    return result;
}

// Taking the base class pointer gives the choice lists and the probe entries the same variant
// type.
QVariant asVariant(QAbstractListModel* model) {
    return QVariant::fromValue(model);
}

// A file that cannot be opened gives the same empty result as an empty one; keepBeside() treats
// both as nothing to copy.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Copies a file that QSettings could not read wholly beside it, since its next write keeps
/// only what it could read. The copy takes the first free name of "<file>.unreadable",
/// "<file>.unreadable-2", ...; a copy with the same bytes is reused. Its path, or empty.
QString keepBeside(const QString& path) {
    const QByteArray bytes = contentOf(path);
    if (bytes.isEmpty()) {
        return {};
    }
    // After twenty taken names, none with the same bytes, it gives up and returns an empty path,
    // which the caller logs as no copy kept.
    for (int n = 1; n <= 20; ++n) {
        const QString copy = path + QStringLiteral(".unreadable") +
                             (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFile::exists(copy)) {
            // Without this reuse, every start with the same damaged file would add another copy.
            if (contentOf(copy) == bytes) {
                return copy;
            }
            continue;
        }
        // The bytes just compared are written, so the copy holds exactly what was checked.
        return saveWhole(copy, bytes.constData(), bytes.size()) ? QString() : copy;
    }
    return {};
}

} // namespace

/// One setting: its key, where it is held, its default and, for enumerated settings, the
/// choice list that decides which values are acceptable.
template <class Member, class T>
struct Settings::Row {
    const char* key;
    Member Settings::*member;
    // The value held when the key is absent or cannot be read.
    T fallback;
    // Null for settings without a list of choices. changeChoice() follows this pointer without
    // checking it.
    SettingsDataModel* Settings::*choices = nullptr;
    // When false, every start begins with the default, although the setter still writes the key.
    bool readAtStart = true;
};

namespace {

// For settings held in a PropertyQt. T is deduced from both the member and the fallback, so the
// two must agree exactly; that is why the table spells out std::uint32_t(0) and QString() instead
// of 0 and "".
template <class T>
auto row(const char* key, PropertyQt<T> Settings::*member, T fallback,
         SettingsDataModel* Settings::*choices = nullptr, bool readAtStart = true) {
    return Settings::Row<PropertyQt<T>, T>{key, member, std::move(fallback), choices, readAtStart};
}

// For settings held as bare members. No property compares or signals for them, so their setters,
// or changeFlags(), do both.
template <class T>
auto plain(const char* key, T Settings::*member, T fallback) {
    return Settings::Row<T, T>{key, member, std::move(fallback)};
}

} // namespace

// The settings table: keys in reading order, with their holders and defaults.
auto Settings::table() {
    using S = Settings;
    using B = comm::Button;
    using H = comm::ButtonHold;
    using F = UserFunction;
    // A tuple, since the rows differ in type. A setting missing here is neither loaded nor stored,
    // and changing a key abandons the values already stored under it.
    return std::make_tuple(
        row("wifi direct", &S::wifiDirect_, true), row("wifi search", &S::wifiSearch_, false),
        row("wifi 24g", &S::wifi24g_, false),
        row("wifi optimization", &S::wifiOptimization_, Optimization::nextBand,
            &S::wifiOptimizations_),
        row("controls on left", &S::controlsOnLeft_, true),
        // Never read: the application connects to the scanner directly after every start.
        row("direct to scanner", &S::autoConnect_, true, nullptr, false),
        row("direct to imaging", &S::quickScan_, true),
        row("show patient info cast", &S::showPatientInfoCast_, false),
        row("auto boot", &S::autoBoot_, false), row("power button", &S::powerButton_, true),
        row("sound enabled", &S::soundEnabled_, true),
        row("wake on shake", &S::wakeOnShake_, false),
        row("listen policy", &S::listenPolicy_, comm::ListenPolicy::institution,
            &S::listenPolicyChoices_),
        row("test probe", &S::testProbe_, false),
        // The slider position 0.5, stored as the exponent 1.0.
        plain("gamma", &S::gamma_, 0.5), row("freezeOnCaptureKey", &S::freezeOnCapture_, true),
        row("auto capture measurements", &S::autoCaptureMeasurements_, false),
        plain("performance mode", &S::performanceMode_, true),
        row("retrospectiveCineLengthSecs", &S::retrospectiveCineLengthSecs_, 20),
        row("prospectiveCineLengthSecs", &S::prospectiveCineLengthSecs_, 3),
        row("demoVisibility", &S::demoVisibility_, false),
        row("export format", &S::exportFormat_, ExportFormat::jpeg, &S::exportFormats_),
        row("Export Clean Image", &S::exportCleanImage_, false),
        row("hapticFeedback", &S::hapticFeedback_, false),
        row("shutdowntimeout", &S::shutdownTimeout_, 15), row("auto freeze", &S::autoFreeze_, 30),
        row("stationarytimeout", &S::stationaryTimeout_, 0),
        row("blescantimeout", &S::bleScanTimeout_, 3), row("blescanretry", &S::bleScanRetry_, 10),
        row("multicast address", &S::multicastAddress_, QString()),
        row("quorvel cast", &S::quorvelCast_, true),
        row("pedal function 1", &S::pedalFunctionLeft_, F::freeze, &S::buttonUserFunctions_),
        row("pedal function 2", &S::pedalFunctionRight_, F::captureImage, &S::buttonUserFunctions_),
        row("button up", &S::buttonUp_, B::userDefined, &S::buttonFunctions_),
        row("button down", &S::buttonDown_, B::freeze, &S::buttonFunctions_),
        row("button up hold", &S::buttonUpHold_, H::disabled, &S::buttonHoldFunctions_),
        row("button down hold", &S::buttonDownHold_, H::shutdown, &S::buttonHoldFunctions_),
        row("button up user 1", &S::buttonUpUser1_, F::captureImage, &S::buttonUserFunctions_),
        row("button up user 2", &S::buttonUpUser2_, F::disabled, &S::buttonUserFunctions_),
        row("button up user 3", &S::buttonUpUser3_, F::disabled, &S::buttonUserFunctions_),
        row("button up user 4", &S::buttonUpUser4_, F::disabled, &S::buttonUserFunctions_),
        row("button down user 1", &S::buttonDownUser1_, F::freeze, &S::buttonUserFunctions_),
        row("button down user 2", &S::buttonDownUser2_, F::disabled, &S::buttonUserFunctions_),
        row("button down user 3", &S::buttonDownUser3_, F::disabled, &S::buttonUserFunctions_),
        row("button down user 4", &S::buttonDownUser4_, F::disabled, &S::buttonUserFunctions_),
        row("button up hold user", &S::buttonUpHoldUser_, F::disabled, &S::buttonUserFunctions_),
        row("button down hold user", &S::buttonDownHoldUser_, F::disabled,
            &S::buttonUserFunctions_),
        plain("header demographics", &S::headerDemographics_, process::HeaderDemographics()),
        plain("overlay options", &S::overlayOptions_,
              process::OverlayChoices(OverlayChoice::annotations | OverlayChoice::pictograms |
                                      OverlayChoice::measureTools | OverlayChoice::measureValues)),
        plain("display options", &S::displayOptions_,
              process::OnScreenDisplays(OnScreenDisplay::depth)),
        plain("purgeTimeInterval", &S::purgeTimeInterval_, 864000),
        row("cloud export", &S::cloudExport_, true), row("media export", &S::mediaExport_, false),
        row("save exam location", &S::saveExamLocation_, true),
        row("show developer info", &S::showDeveloperInfo_, false),
        row("dicom worklist show today only", &S::dicomWorklistShowTodayOnly_, true),
        row("dicom worklist show us only", &S::dicomWorklistShowUSOnly_, true),
        row("quick exam upload", &S::quickExamUpload_, false),
        row("userfeedback/suppressed", &S::userFeedbackSuppressed_, false),
        row("userfeedback/lastprompt", &S::userFeedbackLastPrompt_, std::uint32_t(0)),
        row("total exam count", &S::totalExamCount_, std::uint32_t(0)));
}

// Calls f with the row of the given member. Pointers to members of different types cannot be
// compared, so the compile-time test first discards rows of other types; the comparison at run
// time then picks one among, say, all the bool properties. A member without a row calls nothing
// and raises no error.
template <class Member, class F>
void Settings::withRow(Member Settings::*member, F&& f) {
    std::apply(
        [&](const auto&... rows) {
            const auto visit = [&](const auto& r) {
                if constexpr (std::is_same_v<std::decay_t<decltype(r.member)>,
                                             Member Settings::*>) {
                    if (r.member == member) {
                        f(r);
                    }
                }
            };
            (visit(rows), ...);
        },
        table());
}

// Stores what the member holds now, so the new value must be assigned before the call.
template <class Member>
void Settings::write(Member Settings::*member) {
    withRow(member, [&](const auto& r) {
        using T = typename HeldType<Member>::type;
        // Equal types mean a bare member; otherwise the value is taken out of the property.
        if constexpr (std::is_same_v<Member, T>) {
            settings_.setValue(r.key, Codec<T>::write(this->*member));
        } else {
            settings_.setValue(r.key, Codec<T>::write((this->*member).get()));
        }
    });
}

Settings::Settings(QSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    registerSettingsTypes();
    const auto list = [this](std::vector<SettingsData> rows) {
        return new SettingsDataModel(std::move(rows), this);
    };
    using translation::buttonFunctionName;
    // The choice lists come before the table is read, because loading an enumerated setting runs
    // its value through its list.
    wifiOptimizations_ = list(enumRows<Optimization>(
        &translation::wifiOptimizationName,
        {Optimization::nextBand, Optimization::bandSearch, Optimization::dfs}));
    listenPolicyChoices_ = list(enumRows<comm::ListenPolicy>(&translation::listenPolicyName));
    exportFormats_ = list(enumRows<ExportFormat>(&translation::exportFormatName));
    shutdownChoices_ = list(numberRows(
        "keep alive", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 45, 60, 90, 120},
        {{0, "Forever"}}));
    automatedFreezeChoices_ = list(numberRows("keep alive", {0, 10, 30, 60, 120}, {{0, "Never"}}));
    bleScanChoices_ = list(numberRows("", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30}));
    buttonUserFunctions_ = list(enumRows<UserFunction>(&translation::userFunctionName));
    buttonFunctions_ = list(enumRows<comm::Button>(&buttonFunctionName));
    buttonHoldFunctions_ = list(enumRows<comm::ButtonHold>(&translation::buttonHoldFunctionName));
    purgeTimeChoices_ = list(numberRows("ExamPurgeInterval", {-1, 60, 30, 10, 2, 1, 0},
                                        {{-1, "Never"}, {0, "Immediately"}}));
    cineLengthChoices_ = list(numberRows("", {30, 20, 10, 5, 3, 2, 1}));

    // Taken before the sections are parsed, so it tells only whether the file could be opened and
    // read at all. An error that allKeys() brings up leaves it true, and the settings that did
    // parse are still used.
    const bool readable = settings_.status() == QSettings::NoError;
    // QSettings parses a section when it is first read: parse them all now, so that a line it
    // cannot read is found before a write drops it.
    settings_.allKeys();
    if (settings_.status() != QSettings::NoError) {
        // The copy must be made before anything is written. The first write can come as early as
        // this constructor, when the probe entries close up after a dropped row.
        const QString kept = keepBeside(settings_.fileName());
        QOV_LOG(error) << "settings: cannot read " << settings_.fileName().toStdString()
                       << " (status " << int(settings_.status()) << "), "
                       << (readable ? "reading what it can" : "using defaults") << "; "
                       << (kept.isEmpty() ? std::string("no copy of it could be kept")
                                          : "a copy is kept as " + kept.toStdString());
    }
    // Unpacks the table and reads its rows one after another in table order.
    std::apply(
        [&](const auto&... rows) {
            const auto read = [&](const auto& r) {
                using Member = std::decay_t<decltype(this->*r.member)>;
                using T = typename HeldType<Member>::type;
                // The fallback stays when the file was unreadable from the start, the key is
                // absent or the row opts out of reading.
                T value = r.fallback;
                if (readable && r.readAtStart && settings_.contains(r.key)) {
                    value = Codec<T>::read(settings_.value(r.key), r.fallback);
                }
                // A name can be a valid enumerator and still not be offered, so the list has the
                // last word. The default passes through it as well.
                if constexpr (std::is_enum_v<T>) {
                    if (r.choices != nullptr) {
                        value = static_cast<T>((this->*r.choices)->coerce(int(value)));
                    }
                }
                if constexpr (std::is_same_v<Member, T>) {
                    this->*r.member = value;
                } else {
                    auto& holder = this->*r.member;
                    // The property is rebuilt from its own signal and the loaded value, instead of
                    // going through set() as the setters do.
                    holder = Member(holder.signalRef(), value);
                }
            };
            (read(rows), ...);
        },
        table());
    // Neither the stored names nor the default contain this flag, so it has to be added after
    // loading.
    overlayOptions_ |= OverlayChoice::scales;
    // Needs the gamma position that was just loaded.
    grayscale_ = grayscaleCurve(gamma_);
    knownCloudEndpoints_ =
        QStringList{cloud::defaultCloudUrl().toString(), "https://staging.quorvel.invalid/",
                    "https://test.quorvel.invalid/"};
    // If the file was unreadable from the start, no stored entries are loaded, so none of their
    // keys are moved or removed either.
    probeEntries_ = new ProbeEntries(settings_, this, readable);
}

Settings::~Settings() = default;

// Returns whether the property took the value as new. The settings are written only then, so
// setting the same value again costs no write.
template <class T>
bool Settings::change(PropertyQt<T> Settings::*member, T value) {
    if (!(this->*member).set(std::move(value))) {
        return false;
    }
    write(member);
    return true;
}

// The value is corrected by the choice list before it is compared and stored, so what ends up held
// may differ from what was asked. Use it only for members whose row names a choice list.
template <class E>
bool Settings::changeChoice(PropertyQt<E> Settings::*member, E value) {
    withRow(member,
            [&](const auto& r) { value = static_cast<E>((this->*r.choices)->coerce(int(value))); });
    return change(member, value);
}

// Negative values are ignored without a signal. Zero passes, as it is a choice of its own:
// "Forever" for the shutdown and "Never" for the automatic freeze.
void Settings::changeTimeout(PropertyQt<int> Settings::*member, int value) {
    if (value >= 0) {
        change(member, value);
    }
}

// Switches all the given bits on or off together and leaves the others alone. With 0101 held and
// 0011 given, enabling yields 0111 and disabling 0100. If nothing differs there is no signal and
// no write.
template <class Flags>
bool Settings::changeFlags(Flags Settings::*member, int fields, bool enable,
                           void (Settings::*signal)(Flags)) {
    const Flags given = Flags(QFlag(fields));
    const Flags held = this->*member;
    const Flags next = enable ? held | given : held & ~given;
    if (next == held) {
        return false;
    }
    // Assigned before the signal, so that receivers who read the setting back see the new flags;
    // write() takes them from the member too.
    this->*member = next;
    emit(this->*signal)(next);
    write(member);
    return true;
}

void Settings::setWifiDirect(bool en) {
    change(&Settings::wifiDirect_, en);
}
void Settings::setWifiSearch(bool en) {
    change(&Settings::wifiSearch_, en);
}
void Settings::setWifi24g(bool en) {
    change(&Settings::wifi24g_, en);
}
void Settings::setWifiOptimization(connectivity::Optimization value) {
    // The held value is tested and not the argument, since the choice list may have replaced it.
    // Choosing the same option again does not repeat the warning.
    if (changeChoice(&Settings::wifiOptimization_, value) &&
        wifiOptimization_.get() == Optimization::dfs) {
        emit notify(NotificationType::warn,
                    tr("WARNING: Choosing this option will result in an approximate 60 second "
                       "delay when resolving the Wi-Fi band. It should only be used in areas of "
                       "heavy Wi-Fi networks."));
    }
}
void Settings::setControlsOnLeft(bool en) {
    change(&Settings::controlsOnLeft_, en);
}
// Lasts for this run: the key is written, but its table row is not read at start.
void Settings::setAutoConnect(bool en) {
    change(&Settings::autoConnect_, en);
}
void Settings::setQuickScan(bool en) {
    change(&Settings::quickScan_, en);
}
void Settings::setShowPatientInfoCast(bool en) {
    change(&Settings::showPatientInfoCast_, en);
}
void Settings::setAutoBoot(bool en) {
    change(&Settings::autoBoot_, en);
}
void Settings::setPowerButton(bool en) {
    change(&Settings::powerButton_, en);
}
void Settings::setSoundEnabled(bool en) {
    change(&Settings::soundEnabled_, en);
}
void Settings::setWakeOnShake(bool en) {
    change(&Settings::wakeOnShake_, en);
}
void Settings::setListenPolicy(comm::ListenPolicy value) {
    changeChoice(&Settings::listenPolicy_, value);
}
void Settings::setTestProbe(bool en) {
    change(&Settings::testProbe_, en);
}
void Settings::setFreezeOnCapture(bool en) {
    change(&Settings::freezeOnCapture_, en);
}
void Settings::setAutoCaptureMeasurements(bool en) {
    change(&Settings::autoCaptureMeasurements_, en);
}
void Settings::setDemoVisibility(bool en) {
    change(&Settings::demoVisibility_, en);
}
void Settings::setExportFormat(process::ExportFormat value) {
    changeChoice(&Settings::exportFormat_, value);
}
void Settings::setExportCleanImage(bool en) {
    change(&Settings::exportCleanImage_, en);
}
void Settings::setHapticFeedback(bool en) {
    change(&Settings::hapticFeedback_, en);
}
// This setter and the four after it share the rule that a negative number changes nothing.
void Settings::setShutdownTimeout(int tm) {
    changeTimeout(&Settings::shutdownTimeout_, tm);
}
void Settings::setAutoFreeze(int tm) {
    changeTimeout(&Settings::autoFreeze_, tm);
}
void Settings::setStationaryTimeout(int tm) {
    changeTimeout(&Settings::stationaryTimeout_, tm);
}
void Settings::setBleScanTimeout(int tm) {
    changeTimeout(&Settings::bleScanTimeout_, tm);
}
void Settings::setBleScanRetry(int tm) {
    changeTimeout(&Settings::bleScanRetry_, tm);
}
void Settings::setMulticastAddress(const QString& addr) {
    change(&Settings::multicastAddress_, addr);
}
void Settings::setQuorvelCast(bool en) {
    change(&Settings::quorvelCast_, en);
}
void Settings::setPedalFunctionLeft(UserFunction fn) {
    changeChoice(&Settings::pedalFunctionLeft_, fn);
}
void Settings::setPedalFunctionRight(UserFunction fn) {
    changeChoice(&Settings::pedalFunctionRight_, fn);
}
void Settings::setButtonUp(comm::Button fn) {
    changeChoice(&Settings::buttonUp_, fn);
}
void Settings::setButtonDown(comm::Button fn) {
    changeChoice(&Settings::buttonDown_, fn);
}
void Settings::setButtonUpHold(comm::ButtonHold fn) {
    changeChoice(&Settings::buttonUpHold_, fn);
}
void Settings::setButtonDownHold(comm::ButtonHold fn) {
    changeChoice(&Settings::buttonDownHold_, fn);
}
void Settings::setButtonUpUser1(UserFunction fn) {
    changeChoice(&Settings::buttonUpUser1_, fn);
}
void Settings::setButtonUpUser2(UserFunction fn) {
    changeChoice(&Settings::buttonUpUser2_, fn);
}
void Settings::setButtonUpUser3(UserFunction fn) {
    changeChoice(&Settings::buttonUpUser3_, fn);
}
void Settings::setButtonUpUser4(UserFunction fn) {
    changeChoice(&Settings::buttonUpUser4_, fn);
}
void Settings::setButtonDownUser1(UserFunction fn) {
    changeChoice(&Settings::buttonDownUser1_, fn);
}
void Settings::setButtonDownUser2(UserFunction fn) {
    changeChoice(&Settings::buttonDownUser2_, fn);
}
void Settings::setButtonDownUser3(UserFunction fn) {
    changeChoice(&Settings::buttonDownUser3_, fn);
}
void Settings::setButtonDownUser4(UserFunction fn) {
    changeChoice(&Settings::buttonDownUser4_, fn);
}
void Settings::setButtonUpHoldUser(UserFunction fn) {
    changeChoice(&Settings::buttonUpHoldUser_, fn);
}
void Settings::setButtonDownHoldUser(UserFunction fn) {
    changeChoice(&Settings::buttonDownHoldUser_, fn);
}
void Settings::setDicomWorklistShowTodayOnly(bool en) {
    change(&Settings::dicomWorklistShowTodayOnly_, en);
}
void Settings::setDicomWorklistShowUSOnly(bool en) {
    change(&Settings::dicomWorklistShowUSOnly_, en);
}
void Settings::setQuickExamUpload(bool en) {
    change(&Settings::quickExamUpload_, en);
}
// Shorter lengths are raised to 20: asking for 5 holds 20, while 30 is kept.
void Settings::setRetrospectiveCineLengthSecs(int cineLengthSecs) {
    change(&Settings::retrospectiveCineLengthSecs_, std::max(cineLengthSecs, 20));
}
void Settings::setProspectiveCineLengthSecs(int cineLengthSecs) {
    change(&Settings::prospectiveCineLengthSecs_, cineLengthSecs);
}
void Settings::setCloudExport(bool isExport) {
    change(&Settings::cloudExport_, isExport);
}
void Settings::setMediaExport(bool isExport) {
    change(&Settings::mediaExport_, isExport);
}
void Settings::setSaveExamLocation(bool saveExamLocation) {
    change(&Settings::saveExamLocation_, saveExamLocation);
}

// Changes the held value without writing the key.
void Settings::setShowDeveloperInfo(bool en) {
    showDeveloperInfo_.set(en);
}

// Written even if the value is unchanged, so the key exists after the first call, unlike with
// change().
void Settings::setUserFeedbackSuppressed(bool suppressed) {
    userFeedbackSuppressed_.set(suppressed);
    write(&Settings::userFeedbackSuppressed_);
}

void Settings::setUserFeedbackLastPrompt(std::uint32_t lastPrompt) {
    userFeedbackLastPrompt_.set(lastPrompt);
    write(&Settings::userFeedbackLastPrompt_);
}

// Stored at every step, so the count survives an abrupt end. Being unsigned, it would go on from
// 4294967295 to 0.
void Settings::increaseTotalExamCount() {
    totalExamCount_.set(totalExamCount_.get() + 1u);
    write(&Settings::totalExamCount_);
}

// With a bare member the comparison, signal and write are done by hand here. The assignment has to
// precede the refresh, because the producers read the mode back through scanOptions().
void Settings::setPerformanceMode(bool en) {
    if (en == performanceMode_) {
        return;
    }
    performanceMode_ = en;
    emit performanceModeChanged(en);
    write(&Settings::performanceMode_);
    refreshScanOptions();
}

// Works like setPerformanceMode(), but the scan options do not depend on this value, so there is
// nothing to refresh.
void Settings::setPurgeTimeInterval(int seconds) {
    if (seconds == purgeTimeInterval_) {
        return;
    }
    purgeTimeInterval_ = seconds;
    emit purgeTimeIntervalChanged(seconds);
    write(&Settings::purgeTimeInterval_);
}

// Takes the slider position, not the exponent. From it follow the stored exponent, the curve and
// the user gamma of the scan options: 0 gives the exponent 2 in all three.
void Settings::setGamma(double gamma) {
    if (gamma == gamma_) {
        return;
    }
    gamma_ = gamma;
    emit gammaChanged(gamma);
    write(&Settings::gamma_);
    QVariantList curve = grayscaleCurve(gamma);
    // The curve has its own signal, sent only when its points differ.
    if (curve != grayscale_) {
        grayscale_ = std::move(curve);
        emit grayscaleChanged(grayscale_);
    }
    refreshScanOptions();
}

bool Settings::showDepth() const {
    return displayOptions_.testFlag(OnScreenDisplay::depth);
}

bool Settings::showFrameRate() const {
    return displayOptions_.testFlag(OnScreenDisplay::frameRate);
}

// True when all the given bits are on: the mask keeps those asked for but not held. With 0101
// held, 0100 gives true and 0110 false; 0 asks for nothing and gives true. The overlay and display
// options are tested the same way.
bool Settings::isDemographicFieldEnabled(int field) const {
    return (field & ~int(headerDemographics_)) == 0;
}

void Settings::setDemographicField(int field, bool enable) {
    changeFlags(&Settings::headerDemographics_, field, enable,
                &Settings::headerDemographicsChanged);
}

bool Settings::overlayOptionsEnabled(int fields) const {
    return (fields & ~int(overlayOptions_)) == 0;
}

// Scales can be switched off here too, but only until the next start, as the codec leaves that
// flag out.
void Settings::setOverlayOptions(int fields, bool enable) {
    changeFlags(&Settings::overlayOptions_, fields, enable, &Settings::overlayOptionsChanged);
}

bool Settings::displayOptionsEnabled(int fields) const {
    return (fields & ~int(displayOptions_)) == 0;
}

// Depth and frame rate are read from these flags and have no holder of their own, so both signals
// follow any change, even if only one of the two values moved.
void Settings::setDisplayOptions(int fields, bool enable) {
    if (changeFlags(&Settings::displayOptions_, fields, enable, &Settings::displayOptionsChanged)) {
        emit showDepthChanged(showDepth());
        emit showFrameRateChanged(showFrameRate());
    }
}

// Built on the first call and then shared by all instances; the resource files are not read again.
QString Settings::acknowledgements() const {
    static const QString text = buildAcknowledgements();
    return text;
}

// These are the names setProbeModel() expects.
QStringList Settings::probeModels() const {
    return probeEntries_->modelCodes();
}

// The exponent for the held position, by the same formula as the stored value: position 0.5 gives
// 1.
double Settings::userGamma() const {
    return std::pow(4.0, 0.5 - gamma_);
}

// A snapshot of the current values. The producers call it at each evaluation, so a setting added
// here must also call refreshScanOptions() in its setter.
parameter::ScanOptions Settings::scanOptions() const {
    parameter::ScanOptions options;
    options.userGamma = userGamma();
    options.performanceMode = performanceMode_;
    return options;
}

// The known pedals and the known cast address are outside the table: each call reads the settings,
// and no change signal goes with them.
QStringList Settings::knownPedals() const {
    return settings_.value("known foot pedals", QStringList()).toStringList();
}

QString Settings::knownQuorvelCast() const {
    return settings_.value("known quorvel cast", QString()).toString();
}

void Settings::onUpdateKnownPedals(QStringList list) {
    settings_.setValue("known foot pedals", list);
}

// There is room for one address; a new one replaces the last.
void Settings::addKnownQuorvelCast(QString address) {
    settings_.setValue("known quorvel cast", address);
}

void Settings::removeKnownQuorvelCast(QString) {
    settings_.setValue("known quorvel cast", QString());
}

QStringList Settings::probeSerials() const {
    return probeEntries_->serials();
}

probe::Status Settings::probeStatus(const QString& serial) const {
    return probeEntries_->status(serial);
}

// Address, model and listening state are parts of the serial, so those edits pass true, while the
// battery level is not. The new serials are announced before the status that carries one of them,
// so receivers already know the serial when its status arrives.
void Settings::afterProbeChange(int index, bool serialsChanged) {
    if (serialsChanged) {
        emit probeSerialsChanged(probeSerials());
    }
    const QStringList serials = probeSerials();
    if (index >= 0 && index < serials.size()) {
        emit statusChanged(probeEntries_->status(serials.at(index)));
    }
}

bool Settings::setProbeIP(int index, QString ip) {
    const bool changed = probeEntries_->setIP(index, ip);
    if (changed) {
        afterProbeChange(index, true);
    }
    return changed;
}

bool Settings::setProbeModel(int index, QString model) {
    const bool changed = probeEntries_->setModel(index, model);
    if (changed) {
        afterProbeChange(index, true);
    }
    return changed;
}

bool Settings::toggleProbeListen(int index) {
    const bool changed = probeEntries_->toggleListen(index);
    if (changed) {
        afterProbeChange(index, true);
    }
    return changed;
}

// The serial stays the same, so only the status is announced.
bool Settings::setProbeBattery(int index, int level) {
    const bool changed = probeEntries_->setBattery(index, level);
    if (changed) {
        afterProbeChange(index, false);
    }
    return changed;
}

// The row is gone, so there is no status left to send, only the shorter list of serials.
bool Settings::removeProbe(int index) {
    const bool changed = probeEntries_->remove(index);
    if (changed) {
        emit probeSerialsChanged(probeSerials());
    }
    return changed;
}

void Settings::addProbe() {
    probeEntries_->add();
}

// The keys are weak references, so this map does not keep a collection alive; records of those
// that have gone are cleared whenever the map is used.
void Settings::dropGoneCollections() {
    for (auto it = producers_.begin(); it != producers_.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
        it = it->first.expired() ? producers_.erase(it) : std::next(it);
    }
}

// Attaches the scan options to a collection, ignoring an empty wrapper. A collection that comes
// again keeps its producer and only has its assignments made anew.
void Settings::newParameters(qov::CollectionWrapper parameters) {
    if (!parameters.collection) {
        return;
    }
    dropGoneCollections();
    Producers& record = producers_[parameters.collection];
    if (record.producers.empty()) {
        // The producer may be evaluated after this object is gone. The guarded pointer is null by
        // then, and default options are given instead of reading a dead object.
        const QPointer<Settings> self(this);
        record.producers.push_back(parameter::makeProducer(
            parameter::Produce<parameter::ScanOptions>(
                [self] { return self ? self->scanOptions() : parameter::ScanOptions(); }),
            parameter::Consume<parameter::ScanOptions>([](const auto&) {})));
    }
    try {
        // If this throws, the error is logged and the record keeps the assignments it had.
        record.assignments =
            parameter::Assignments::create(*parameters.collection, record.producers, {});
    } catch (const std::exception& e) {
        QOV_LOG(error) << "settings: cannot attach the scan options: " << e.what();
    }
}

// Evaluates the producer of each living collection, which calls scanOptions() again. Exceptions
// are caught inside the loop, so one failing collection does not keep the rest from being updated.
void Settings::refreshScanOptions() {
    dropGoneCollections();
    for (auto& entry : producers_) {
        // The record is added to the map before its producer is made, so it can be left without
        // one if that step throws.
        if (entry.second.producers.empty()) {
            continue;
        }
        try {
            entry.second.producers.front()->evaluate();
        } catch (const std::exception& e) {
            QOV_LOG(error) << "settings: cannot update the scan options: " << e.what();
        }
    }
}

// This getter and those below wrap a pointer to a model that belongs to this object. Receivers
// must not delete it or use it after the settings are gone.
QVariant Settings::wifiOptimizationsModel() const {
    return asVariant(wifiOptimizations_);
}
QVariant Settings::listenPolicyChoicesModel() const {
    return asVariant(listenPolicyChoices_);
}
QVariant Settings::shutdownChoicesModel() const {
    return asVariant(shutdownChoices_);
}
QVariant Settings::automatedFreezeChoicesModel() const {
    return asVariant(automatedFreezeChoices_);
}
QVariant Settings::bleScanChoicesModel() const {
    return asVariant(bleScanChoices_);
}
// The live list, not a copy: edits made through the probe setters reach its views by the model's
// own signals.
QVariant Settings::probeEntriesModel() const {
    return asVariant(probeEntries_);
}
QVariant Settings::purgeTimeChoicesModel() const {
    return asVariant(purgeTimeChoices_);
}
QVariant Settings::buttonFunctionsModel() const {
    return asVariant(buttonFunctions_);
}
QVariant Settings::buttonHoldFunctionsModel() const {
    return asVariant(buttonHoldFunctions_);
}
QVariant Settings::buttonUserFunctionsModel() const {
    return asVariant(buttonUserFunctions_);
}
QVariant Settings::exportFormatsModel() const {
    return asVariant(exportFormats_);
}
QVariant Settings::cineLengthChoicesModel() const {
    return asVariant(cineLengthChoices_);
}

} // namespace qov::model

#include "moc_Settings.cpp"
