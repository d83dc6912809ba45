/*
 * Holds the font and theme names and signals a change only when the new value differs.
 */
#include "gui/system/ThemeSelector.h"

#include <utility>

namespace qov {

ThemeSelector::ThemeSelector(QObject* parent) : QObject(parent) {}

QString ThemeSelector::toggleTheme() {
    setTheme(theme_ == "Dark" ? QStringLiteral("Light") : QStringLiteral("Dark"));
    return theme_;
}

void ThemeSelector::setFont(QString font) {
    if (font != font_) {
        font_ = std::move(font);
        // Sends the member because the parameter has been moved from.
        emit fontChanged(font_);
    }
}

void ThemeSelector::setTheme(QString theme) {
    if (theme != theme_) {
        theme_ = std::move(theme);
        emit themeChanged(theme_);
    }
}

} // namespace qov

#include "moc_ThemeSelector.cpp"
