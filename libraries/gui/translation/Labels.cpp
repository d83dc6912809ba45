/*
 * Turns option values into display texts. Each list is a constant table of English source texts in
 * the numeric order of its enum, and each public function passes its value to one table. The
 * translation is looked up on every call and nothing is cached, so a text fetched again after a
 * language change follows the translator then installed.
 */
#include "gui/translation/Labels.h"

#include <QCoreApplication>

#include <array>
#include <cstddef>

namespace qov::translation {

namespace {

// A context and N source texts, indexed by enum value. Too many texts for N fail to compile, but
// too few leave null pointers at the end, so N must match the list exactly.
template <std::size_t N>
struct LabelTable {
    // Must equal the context in the QT_TRANSLATE_NOOP entries beside it. The macro only marks a
    // text for extraction and yields the plain literal; the lookup uses this field, and falls back
    // to the English text when nothing matches.
    const char* context;
    std::array<const char*, N> texts;

    template <class E>
    QString operator()(E value) const {
        // Going through unsigned makes a negative value large, so one comparison covers both ends.
        // With N = 4, value 3 gives the last text, 4 gives an empty string, and -1 becomes
        // 4294967295 and is empty too.
        const auto index = static_cast<std::size_t>(static_cast<unsigned>(value));
        return index < N ? QCoreApplication::translate(context, texts[index]) : QString();
    }
};

// The contexts are the translation tables' own, spelling included.
const LabelTable<4> exportFormats{
    "export format",
    {QT_TRANSLATE_NOOP("export format", "DICOM"), QT_TRANSLATE_NOOP("export format", "JPEG"),
     QT_TRANSLATE_NOOP("export format", "PNG"), QT_TRANSLATE_NOOP("export format", "BMP")}};
const LabelTable<3> buttonFunctions{"button functions",
                                    {QT_TRANSLATE_NOOP("button functions", "Disabled"),
                                     QT_TRANSLATE_NOOP("button functions", "Freeze"),
                                     QT_TRANSLATE_NOOP("button functions", "User Defined")}};
// Separate from the table above although two texts are the same: each context can have its own
// translation of "Disabled".
const LabelTable<3> buttonHoldFunctions{
    "button hold functions",
    {QT_TRANSLATE_NOOP("button hold functions", "Disabled"),
     QT_TRANSLATE_NOOP("button hold functions", "Shutdown"),
     QT_TRANSLATE_NOOP("button hold functions", "User Defined")}};
// Position is meaning: 0 is "Disabled", 9 is "Zoom" and 17 is "Elastography". Inserting or moving
// an entry without the same change in the enum shifts the labels after it.
const LabelTable<18> userFunctions{"button user functions",
                                   {QT_TRANSLATE_NOOP("button user functions", "Disabled"),
                                    QT_TRANSLATE_NOOP("button user functions", "Freeze"),
                                    QT_TRANSLATE_NOOP("button user functions", "Capture Image"),
                                    QT_TRANSLATE_NOOP("button user functions", "Capture Cine"),
                                    QT_TRANSLATE_NOOP("button user functions", "Decrease Depth"),
                                    QT_TRANSLATE_NOOP("button user functions", "Increase Depth"),
                                    QT_TRANSLATE_NOOP("button user functions", "Decrease Gain"),
                                    QT_TRANSLATE_NOOP("button user functions", "Increase Gain"),
                                    QT_TRANSLATE_NOOP("button user functions", "Auto-Gain Toggle"),
                                    QT_TRANSLATE_NOOP("button user functions", "Zoom"),
                                    QT_TRANSLATE_NOOP("button user functions", "Flip Image"),
                                    QT_TRANSLATE_NOOP("button user functions", "Play/Stop Cine"),
                                    QT_TRANSLATE_NOOP("button user functions", "B Mode"),
                                    QT_TRANSLATE_NOOP("button user functions", "M Mode"),
                                    QT_TRANSLATE_NOOP("button user functions", "Color Doppler"),
                                    QT_TRANSLATE_NOOP("button user functions", "Power Doppler"),
                                    QT_TRANSLATE_NOOP("button user functions", "PW Doppler"),
                                    QT_TRANSLATE_NOOP("button user functions", "Elastography")}};
const LabelTable<3> wifiOptimizations{"wifi opimizations",
                                      {QT_TRANSLATE_NOOP("wifi opimizations", "Quick Resolve"),
                                       QT_TRANSLATE_NOOP("wifi opimizations", "Simple Search"),
                                       QT_TRANSLATE_NOOP("wifi opimizations", "Advanced Search")}};
// The whole string is the lookup key, including the number in brackets, so editing it here
// detaches it from existing translations.
const LabelTable<4> listenPolicies{"listen policy",
                                   {QT_TRANSLATE_NOOP("listen policy", "Disabled"),
                                    QT_TRANSLATE_NOOP("listen policy", "Institution"),
                                    QT_TRANSLATE_NOOP("listen policy", "Anyone"),
                                    QT_TRANSLATE_NOOP("listen policy", "Research (5828)")}};

} // namespace

// The tables accept a value of any enum type. These typed functions are what keeps an enum from
// being looked up in another list's table.
QString exportFormatName(process::ExportFormat value) {
    return exportFormats(value);
}
QString buttonFunctionName(comm::Button value) {
    return buttonFunctions(value);
}
QString buttonHoldFunctionName(comm::ButtonHold value) {
    return buttonHoldFunctions(value);
}
QString userFunctionName(driver::UserFunction value) {
    return userFunctions(value);
}
QString wifiOptimizationName(connectivity::Optimization value) {
    return wifiOptimizations(value);
}
QString listenPolicyName(comm::ListenPolicy value) {
    return listenPolicies(value);
}

} // namespace qov::translation
