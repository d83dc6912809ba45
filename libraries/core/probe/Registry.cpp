/*
 * Finds probe models in a folder tree and loads their files. Each model has a folder below "probe"
 * with a description, a definition and optional adapters. findModel decodes the description;
 * loadDefinition merges the definition with a chosen adapter and has parseProbe check the result.
 * Failures surface as exceptions.
 */
#include "core/probe/Registry.h"

#include "core/meta/Codec.h"
#include "core/probe/Parse.h"
#include "core/util/YamlMerge.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

#include <stdexcept>
#include <string>

namespace qov::probe {

namespace {

[[noreturn]] void unknownModel(const QString& code) {
    throw std::runtime_error("Cannot find probe model '" + code.toStdString() + "'");
}

std::string readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not open descriptor: " + path.toStdString());
    }
    return file.readAll().toStdString();
}

QString modelFolder(const QDir& base, const QString& model) {
    return base.filePath(QStringLiteral("probe/") + model);
}

} // namespace

QDir resourceRoot() {
    return QDir(QStringLiteral(":/"));
}

QStringList modelFolders(const QDir& base) {
    QStringList names = QDir(base.filePath(QStringLiteral("probe")))
                            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    names.sort();
    return names;
}

QStringList modelNames() {
    // Listed on the first call and kept for the process, so the resources must be registered
    // before then.
    static const QStringList names = modelFolders(resourceRoot());
    return names;
}

// Accepts only a name that adds exactly one path level: "a/b", "." and ".." are refused. The path
// builders do not check this themselves, so the loaders call it first.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QString definitionPath(const QDir& base, const QString& model) {
    return modelFolder(base, model) + QStringLiteral("/definition.yml");
}

QString adapterPath(const QDir& base, const QString& model, const QString& adapter) {
    return modelFolder(base, model) + QStringLiteral("/adapters/") + adapter +
           QStringLiteral(".yml");
}

Description findModel(const QString& code, const QDir& base) {
    if (!isPlainName(code)) {
        unknownModel(code);
    }
    QFile file(modelFolder(base, code) + QStringLiteral("/description.yml"));
    // A folder without a readable description is reported as an unknown model, the same as a
    // missing folder.
    if (!file.open(QIODevice::ReadOnly)) {
        unknownModel(code);
    }
    Description description;
    meta::decodeRecord(description, YAML::Load(file.readAll().toStdString()));
    return description;
}

Probe loadDefinition(const QString& code, const boost::optional<QString>& adapter,
                     const QDir& base) {
    // A bad adapter name also raises the unknown-model error, which names the model code and not
    // the adapter.
    if (!isPlainName(code) || (adapter && !isPlainName(*adapter))) {
        unknownModel(code);
    }
    std::vector<std::string> texts{readText(definitionPath(base, code))};
    if (adapter) {
        texts.push_back(readText(adapterPath(base, code, *adapter)));
    }
    // Range checks run on the merged document only, so neither file has to be complete by itself.
    return parseProbe(parseAndMergeYaml(texts));
}

} // namespace qov::probe
