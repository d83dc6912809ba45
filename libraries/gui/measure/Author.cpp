// The only place where the table file's codec is instantiated.

#include "gui/measure/Author.h"

#include "core/metaqt/QtCodec.h"
#include "core/probe/Registry.h"

#include <yaml-cpp/yaml.h>

#include <QFile>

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
    Author author;
    meta::decodeRecord(author, YAML::Load(file.readAll().toStdString()));
    return author;
}

} // namespace qov::measure
