/*
 * Finds, checks and installs the application's translation table. A throwaway translator locates
 * the file, its bytes are read and checked, and those same bytes are loaded into the translator
 * that gets installed. Translation then holds it in a pointer whose deleter takes it out of the
 * application again. The constructor tries the given languages in order, and selectLanguage can
 * later swap in the dummy table.
 */
#include "gui/translation/Translation.h"

#include "core/log/Log.h"
#include "gui/translation/TableCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <utility>

namespace qov::translation {

namespace {

const QString resourceFolder = QStringLiteral(":/translations");

/// The bytes a translator reads, which must live as long as it: a child of the translator.
class TableBytes : public QObject {
public:
    // QTranslator does not copy data loaded from memory. As a child, this object is deleted by the
    // QObject base destructor, after the translator's own destructor has run.
    TableBytes(QByteArray bytes, QObject* translator)
        : QObject(translator), bytes_(std::move(bytes)) {}
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

/// The table's bytes when its structure is sound, else nothing.
std::optional<QByteArray> soundTable(const QString& path) {
    QFile file(path);
    // The size is tested before reading, so an oversized file is never brought into memory. A file
    // of exactly maxTableSize still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(maxTableSize)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (!isSoundTable(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                      static_cast<std::size_t>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

/// Loads the table that `find` makes a translator find, once its bytes pass the check.
bool loadSoundTable(QTranslator& translator, const std::function<bool(QTranslator&)>& find) {
    QString path;
    {
        // Used only to learn which file Qt's name matching settles on; it is never installed or
        // asked for a text.
        QTranslator finder;
        if (!find(finder)) {
            return false;
        }
        path = finder.filePath();
    }
    const std::optional<QByteArray> bytes = soundTable(path);
    if (!bytes) {
        QOV_LOG(warn) << "The translation table " << path.toStdString()
                      << " is damaged and is not loaded";
        return false;
    }
    const auto* held = new TableBytes(*bytes, &translator);
    // Loads the bytes that were checked instead of opening the file again, so a file replaced in
    // the meantime cannot slip in unchecked.
    return translator.load(reinterpret_cast<const uchar*>(held->bytes().constData()),
                           held->bytes().size(), QFileInfo(path).absolutePath());
}

} // namespace

// Runs when translator_ is replaced or its owner is destroyed.
void Translation::Release::operator()(QTranslator* translator) const {
    // Never destroyed while installed: out of the application first, deleted later.
    QCoreApplication::removeTranslator(translator);
    translator->deleteLater();
}

bool loadTranslationFrom(QTranslator& translator, const QLocale& locale, const QString& folder,
                         const char* label) {
    const bool loaded = loadSoundTable(translator, [&](QTranslator& finder) {
        // Qt tries less specific names too: for de_DE it can find translations.de_DE.qm or fall
        // back to translations.de.qm.
        return finder.load(locale, "translations", ".", folder);
    });
    if (loaded) {
        QOV_LOG(info) << "Loading from the " << label << " path a translation table for "
                      << locale.name().toStdString();
    } else {
        QOV_LOG(warn) << "Failed to load from the " << label << " path a translation table for "
                      << locale.name().toStdString();
    }
    return loaded;
}

// createTranslator reads downloadFolder_, so that member must be declared before translator_ in
// the class.
Translation::Translation(QString downloadFolder, QObject* parent, QStringList languages)
    : QObject(parent), downloadFolder_(std::move(downloadFolder)),
      translator_(createTranslator(languages)) {}

Translation::~Translation() = default;

Translation::TranslatorPtr Translation::createTranslator(const QStringList& languages) const {
    auto translator = std::make_unique<QTranslator>();
    bool loaded = false;
    for (const QString& language : languages) {
        const QLocale locale(language);
        // The download wins over the built-in table, but only within one language. For "de", "fr"
        // the order is de download, de built-in, fr download, fr built-in.
        loaded =
            loadTranslationFrom(*translator, locale, downloadFolder_, "translation download") ||
            loadTranslationFrom(*translator, locale, resourceFolder, "QRC translation");
        if (loaded) {
            break;
        }
    }
    // An empty language list also ends here, with no translator held.
    if (!loaded || !QCoreApplication::installTranslator(translator.get())) {
        QOV_LOG(warn) << "Failed to install the translation table.";
        return nullptr;
    }
    // Looked up after installing, so the logged code comes from the new table, or is "lang" if the
    // table has no entry.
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
    const auto findDummy = [](QTranslator& finder) {
        return finder.load("translations.dummy", resourceFolder);
    };
    // On failure the current translator stays in place and no signal is sent.
    if (!loadSoundTable(*translator, findDummy) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return;
    }
    // The new translator is already installed when this assignment releases the old one, so there
    // is no moment without a translation. The signal comes last, so listeners fetch the new texts.
    translator_ = TranslatorPtr(translator.release());
    emit languageChanged();
}

} // namespace qov::translation

#include "moc_Translation.cpp"
