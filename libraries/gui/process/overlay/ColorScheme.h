/*
 * Holds a fixed palette in which each colour is a static getter that builds its QColor on the
 * call. The same getters back the Qt properties, so C++ code can take a colour without an object
 * while the user interface reads it by property name from an instance. An instance keeps no colour
 * data of its own, and only the elevation tint is worked out from an argument.
 */
#pragma once

// The application's colour scheme; pictograms, needles and highlights of capture pictures
// take their colours from it, and the user interface reads it as an object.

#include <QColor>
#include <QObject>

namespace qov {

// The properties are CONSTANT and have no change signal, so a binding that has read one is not
// told of a new value. A getter must therefore return the same colour for the object's whole life.
// A new colour needs both a getter and a property line, or it stays visible to C++ only.
class ColorScheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor darkestGrey READ darkestGrey CONSTANT)
    Q_PROPERTY(QColor darkestOffset READ darkestOffset CONSTANT)
    Q_PROPERTY(QColor darkerOffset READ darkerOffset CONSTANT)
    Q_PROPERTY(QColor darkerGrey READ darkerGrey CONSTANT)
    Q_PROPERTY(QColor mediumGrey READ mediumGrey CONSTANT)
    Q_PROPERTY(QColor lightGrey READ lightGrey CONSTANT)
    Q_PROPERTY(QColor lighterGrey READ lighterGrey CONSTANT)
    Q_PROPERTY(QColor lightestGrey READ lightestGrey CONSTANT)
    Q_PROPERTY(QColor extraLightestGrey READ extraLightestGrey CONSTANT)
    Q_PROPERTY(QColor highlightDark READ highlightDark CONSTANT)
    Q_PROPERTY(QColor highlightStrong READ highlightStrong CONSTANT)
    Q_PROPERTY(QColor highlightMedium READ highlightMedium CONSTANT)
    Q_PROPERTY(QColor highlightLight READ highlightLight CONSTANT)
    Q_PROPERTY(QColor highlightSecondary READ highlightSecondary CONSTANT)
    Q_PROPERTY(QColor darkestRed READ darkestRed CONSTANT)
    Q_PROPERTY(QColor mediumRed READ mediumRed CONSTANT)
    Q_PROPERTY(QColor lightRed READ lightRed CONSTANT)
    Q_PROPERTY(QColor lightestRed READ lightestRed CONSTANT)
    Q_PROPERTY(QColor mediumGreen READ mediumGreen CONSTANT)
    Q_PROPERTY(QColor pictogram READ pictogram CONSTANT)
    Q_PROPERTY(QColor needle READ needle CONSTANT)
    Q_PROPERTY(QColor darkOverlay READ darkOverlay CONSTANT)
public:
    explicit ColorScheme(QObject* parent = nullptr);

    /// White whose alpha shows an elevation: none at 0, then growing by 0.01383 a step
    /// (kept within 0 and 1).
    Q_INVOKABLE QColor calcTint(int elevation) const;

    // The four numbers are red, green, blue and alpha from 0 to 255, and 255 is opaque.
    static QColor darkestGrey() { return {20, 20, 20, 255}; }
    static QColor darkestOffset() { return {48, 48, 48, 255}; }
    static QColor darkerOffset() { return {40, 90, 100, 255}; }
    static QColor darkerGrey() { return {59, 113, 127, 255}; }
    static QColor mediumGrey() { return {85, 131, 144, 255}; }
    static QColor lightGrey() { return {148, 177, 187, 255}; }
    static QColor lighterGrey() { return {212, 224, 230, 255}; }
    static QColor lightestGrey() { return {233, 239, 241, 255}; }
    static QColor extraLightestGrey() { return {247, 253, 255, 255}; }
    static QColor highlightDark() { return {105, 42, 0, 255}; }
    static QColor highlightStrong() { return {244, 119, 33, 255}; }
    static QColor highlightMedium() { return {245, 147, 36, 255}; }
    static QColor highlightLight() { return {247, 152, 47, 255}; }
    static QColor highlightSecondary() { return {0, 167, 127, 255}; }
    static QColor darkestRed() { return {204, 0, 0, 255}; }
    static QColor mediumRed() { return {255, 51, 51, 255}; }
    static QColor lightRed() { return {235, 77, 92, 255}; }
    static QColor lightestRed() { return {255, 153, 153, 255}; }
    static QColor mediumGreen() { return {56, 151, 141, 255}; }
    // Built from an SVG colour name, which Qt resolves to red 0, green 191, blue 255, opaque.
    static QColor pictogram() { return QColor("deepskyblue"); }
    static QColor needle() { return QColor("deepskyblue"); }
    // Black at alpha 187 of 255, so about 27 % of what lies beneath still shows.
    static QColor darkOverlay() { return {0, 0, 0, 187}; }
};

} // namespace qov
