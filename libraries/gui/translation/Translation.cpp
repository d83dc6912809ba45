#include "gui/translation/Translation.h"

#include "core/log/Log.h"

#include <QCoreApplication>

#include <utility>

namespace qov::translation {

namespace {
const QString resourceFolder = QStringLiteral(":/translations");
} // namespace

void Translation::Release::operator()(QTranslator* translator) const {
    // Never destroyed while installed: out of the application first, deleted later.
    QCoreApplication::removeTranslator(translator);
    translator->deleteLater();
}

bool loadTranslationFrom(QTranslator& translator, const QLocale& locale, const QString& folder,
                         const char* label) {
    const bool loaded = translator.load(locale, "translations", ".", folder);
    if (loaded) {
        QOV_LOG(info) << "Loading from the " << label << " path a translation table for "
                      << locale.name().toStdString();
    } else {
        QOV_LOG(warn) << "Failed to load from the " << label << " path a translation table for "
                      << locale.name().toStdString();
    }
    return loaded;
}

Translation::Translation(QString downloadFolder, QObject* parent, QStringList languages)
    : QObject(parent), downloadFolder_(std::move(downloadFolder)),
      translator_(createTranslator(languages)) {}

Translation::~Translation() = default;

Translation::TranslatorPtr Translation::createTranslator(const QStringList& languages) const {
    auto translator = std::make_unique<QTranslator>();
    bool loaded = false;
    for (const QString& language : languages) {
        const QLocale locale(language);
        loaded =
            loadTranslationFrom(*translator, locale, downloadFolder_, "translation download") ||
            loadTranslationFrom(*translator, locale, resourceFolder, "QRC translation");
        if (loaded) {
            break;
        }
    }
    if (!loaded || !QCoreApplication::installTranslator(translator.get())) {
        QOV_LOG(warn) << "Failed to install the translation table.";
        return nullptr;
    }
    QOV_LOG(info)
        << "Loaded translation table: "
        << QCoreApplication::translate("Translation_Table_Language_Code", "lang").toStdString();
    return TranslatorPtr(translator.release());
}

void Translation::selectLanguage(QString language) {
    if (language != "dummy") {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load("translations.dummy", resourceFolder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return;
    }
    translator_ = TranslatorPtr(translator.release());
    emit languageChanged();
}

} // namespace qov::translation
