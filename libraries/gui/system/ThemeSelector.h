#pragma once

// The chosen font and theme of the user interface.

#include <QObject>
#include <QString>

namespace qov {

class ThemeSelector : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
public:
    explicit ThemeSelector(QObject* parent = nullptr);

    QString font() const { return font_; }
    QString theme() const { return theme_; }
    /// "Light" after "Dark", "Dark" after anything else; answers the new theme.
    Q_INVOKABLE QString toggleTheme();

signals:
    void fontChanged(QString font);
    void themeChanged(QString theme);

public slots:
    void setFont(QString font);
    void setTheme(QString theme);

private:
    QString font_ = "Roboto";
    QString theme_ = "Dark";
};

} // namespace qov
