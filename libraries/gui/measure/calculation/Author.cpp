// The only place where the table file's codec is instantiated.

#include "gui/measure/calculation/Author.h"

#include "core/metaqt/QtCodec.h"
#include "core/probe/Registry.h"

#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

QOV_META_INSTANTIATE_RECORD(qov::measure::Author);

namespace qov::measure {

Author loadAuthor(const QString& name) {
    const QString path = QStringLiteral(":/tables/") + name + QStringLiteral(".yml");
    QFile file(path);
    // A workflow names its tables: a name that is no plain file name must not reach other
    // resources.
    if (!probe::isPlainName(name) || !file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not open descriptor: " + path.toStdString());
    }
    return parseAuthor(YAML::Load(file.readAll().toStdString()));
}

Author parseAuthor(const YAML::Node& document, meta::Walker<Author>* walker) {
    Author author;
    meta::decodeRecord(author, document, walker);
    return author;
}

std::vector<QString> listAuthors() {
    std::vector<QString> names;
    const QFileInfoList entries =
        QDir(QStringLiteral(":/tables")).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1String("yml")) {
            names.push_back(entry.completeBaseName());
        }
    }
    return names;
}

} // namespace qov::measure
