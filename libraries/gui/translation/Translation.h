#pragma once

// Installs the translation table of the user's languages: from the download folder first,
// from the resources second.

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace qov::translation {

class Translation : public QObject {
    Q_OBJECT
public:
    /// `languages` are the user's interface languages in their order.
    Translation(QString downloadFolder, QObject* parent = nullptr,
                QStringList languages = QLocale::system().uiLanguages());
    ~Translation() override;

    /// Only "dummy" does anything: the test table from the resources.
    Q_INVOKABLE void selectLanguage(QString language);

    /// Whether a table is installed.
    bool installed() const { return translator_ != nullptr; }

signals:
    void languageChanged();

private:
    struct Release {
        void operator()(QTranslator* translator) const;
    };
    using TranslatorPtr = std::unique_ptr<QTranslator, Release>;

    TranslatorPtr createTranslator(const QStringList& languages) const;

    QString downloadFolder_;
    TranslatorPtr translator_;
};

/// Loads "translations.<language>.qm" for `locale` from `folder` and logs the outcome
/// under `label`.
bool loadTranslationFrom(QTranslator& translator, const QLocale& locale, const QString& folder,
                         const char* label);

} // namespace qov::translation
