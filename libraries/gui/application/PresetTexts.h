#pragma once

// The texts of the preset files that a control's script selections, its probe and its
// streams name, read in a fixed order, and the test that tells block-form sequences from
// table-form ones. Nothing is cached: each call reads its files again.

#include "gui/application/Paths.h"
#include "gui/application/Script.h"
#include "gui/application/Stream.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <boost/optional/optional.hpp>

#include <functional>
#include <vector>

namespace qov::application {

using StreamFilter = std::function<bool(const Stream&)>;

/// The file's bytes as stored; throws "Failed to open script with ID '<id>' from path:
/// <path>" when it cannot be opened, whatever kind of file it is.
QByteArray loadText(const QString& path, const QString& id);

/// The texts of the names in list order, a name listed twice read twice; the first failure
/// ends the reading.
QList<QByteArray> loadTexts(const QDir& base, const std::vector<QString>& names,
                            const PathFunction& path);

QList<QByteArray> loadScriptTexts(const QDir& base, const Script& selection);
QList<QByteArray> loadSequencesTexts(const QDir& base, const Script& selection);
QList<QByteArray> loadParametersTexts(const QDir& base, const Script& selection);

/// The model's definition, then the adapter's file when one is given. A model or adapter
/// name that is not a single path component is not opened: it fails like a missing file.
QList<QByteArray> loadProbeTexts(const QDir& base, const QString& model,
                                 const boost::optional<QString>& adapter);

/// The script (or sequences) names of the accepted streams (an empty filter accepts all),
/// each once, read in name order.
QList<QByteArray> loadStreamScriptTexts(const QDir& base, const std::vector<Stream>& streams,
                                        const StreamFilter& accept);
QList<QByteArray> loadStreamSequencesTexts(const QDir& base, const std::vector<Stream>& streams,
                                           const StreamFilter& accept);
/// The parameter names of all the streams, each once, read in name order.
QList<QByteArray> loadStreamParametersTexts(const QDir& base, const std::vector<Stream>& streams);

/// True when the text holds both "blocks:" and "frames:" anywhere (comments included).
bool isBlocksText(const QByteArray& text);
bool isBlocksText(const QString& text);
/// True when any of the texts is in block form.
bool hasBlocksText(const QList<QByteArray>& texts);

} // namespace qov::application
