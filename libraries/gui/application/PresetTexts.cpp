/*
 * Reads preset files into lists of byte texts and recognises the block form by searching for two
 * markers. The script, sequences and parameters loaders pair a name list with its path rule and
 * end in loadTexts, which calls loadText per name. Stream loaders first merge the names of the
 * accepted streams, and probe loaders first check the name. A file that cannot be opened ends the
 * call with an exception, so a caller gets the complete list or none.
 */
#include "gui/application/PresetTexts.h"

#include "core/probe/Registry.h"

#include <QFile>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace qov::application {

namespace {

[[noreturn]] void throwCannotOpen(const QString& path, const QString& id) {
    throw std::runtime_error("Failed to open script with ID '" + id.toStdString() +
                             "' from path: " + path.toStdString());
}

/// A name that could leave the model's folder is refused before anything is opened.
QByteArray loadProbeFile(const QString& path, const QString& id) {
    // The caller has already composed the path, so a refused name gives the same message as a
    // missing file, showing a path that was never opened.
    if (!probe::isPlainName(id)) {
        throwCannotOpen(path, id);
    }
    return loadText(path, id);
}

QList<QByteArray> loadStreamTexts(const QDir& base, const std::vector<Stream>& streams,
                                  const StreamFilter& accept, std::vector<QString> Stream::*list,
                                  const PathFunction& path) {
    // The set both drops duplicates and fixes the order: streams naming {b, a} and {b, c} give a,
    // b, c, so a preset shared by two streams is read once.
    std::set<QString> names;
    for (const Stream& stream : streams) {
        // An empty std::function throws when called, so it has to be tested before the call.
        if (!accept || accept(stream)) {
            names.insert((stream.*list).begin(), (stream.*list).end());
        }
    }
    return loadTexts(base, std::vector<QString>(names.begin(), names.end()), path);
}

} // namespace

QByteArray loadText(const QString& path, const QString& id) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throwCannotOpen(path, id);
    }
    return file.readAll();
}

QList<QByteArray> loadTexts(const QDir& base, const std::vector<QString>& names,
                            const PathFunction& path) {
    QList<QByteArray> texts;
    texts.reserve(static_cast<int>(names.size()));
    for (const QString& name : names) {
        // The name doubles as the id in the error message, next to the full path.
        texts.append(loadText(path(base, name), name));
    }
    return texts;
}

QList<QByteArray> loadScriptTexts(const QDir& base, const Script& selection) {
    return loadTexts(base, selection.script, scriptPath);
}

QList<QByteArray> loadSequencesTexts(const QDir& base, const Script& selection) {
    return loadTexts(base, selection.sequences, sequencesPath);
}

QList<QByteArray> loadParametersTexts(const QDir& base, const Script& selection) {
    return loadTexts(base, selection.parameters, parametersPath);
}

QList<QByteArray> loadProbeTexts(const QDir& base, const QString& model,
                                 const boost::optional<QString>& adapter) {
    // The definition has to stay first, since the adapter is read after it; a bad model name
    // therefore fails before the adapter is looked at.
    QList<QByteArray> texts{loadProbeFile(probe::definitionPath(base, model), model)};
    if (adapter) {
        texts.append(loadProbeFile(probe::adapterPath(base, model, *adapter), *adapter));
    }
    return texts;
}

QList<QByteArray> loadStreamScriptTexts(const QDir& base, const std::vector<Stream>& streams,
                                        const StreamFilter& accept) {
    return loadStreamTexts(base, streams, accept, &Stream::script, scriptPath);
}

QList<QByteArray> loadStreamSequencesTexts(const QDir& base, const std::vector<Stream>& streams,
                                           const StreamFilter& accept) {
    return loadStreamTexts(base, streams, accept, &Stream::sequences, sequencesPath);
}

QList<QByteArray> loadStreamParametersTexts(const QDir& base, const std::vector<Stream>& streams) {
    // The nullptr becomes an empty filter, which accepts every stream.
    return loadStreamTexts(base, streams, nullptr, &Stream::parameters, parametersPath);
}

bool isBlocksText(const QByteArray& text) {
    return text.contains("blocks:") && text.contains("frames:");
}

bool isBlocksText(const QString& text) {
    return text.contains(QLatin1String("blocks:")) && text.contains(QLatin1String("frames:"));
}

bool hasBlocksText(const QList<QByteArray>& texts) {
    // isBlocksText is overloaded, so its bare name could not be passed here; the lambda picks the
    // QByteArray version.
    return std::any_of(texts.begin(), texts.end(),
                       [](const QByteArray& text) { return isBlocksText(text); });
}

} // namespace qov::application
