/*
 * Reads the preset texts of a load, hands them to a parser and emits the parsed records range by
 * range. loaded() submits script, sequences or blocks, probe and parameters; onStreamsActive()
 * reads the stream texts again and submits script and sequences or blocks. Results come back
 * through the function queue to deliverNew() or deliverUpdate(). A stamp of generation_ and
 * change_, taken at submission, tells those two which results are stale and which belong to a
 * later stream change.
 */
#include "gui/workflow/DoParse.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/thread/Promise.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/application/PresetTexts.h"
#include "gui/workflow/MetaTypes.h"

#include <exception>
#include <map>
#include <string>
#include <tuple>

namespace qov::workflow {
namespace {

using Error = Parser::Error;

// Texts in more follow those in texts, which puts stream texts after the selection's own. Sizes
// are passed along, so a zero byte inside a text does not cut it short.
std::vector<std::string> toStrings(const QList<QByteArray>& texts,
                                   const QList<QByteArray>& more = {}) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(texts.size() + more.size()));
    for (const QList<QByteArray>* list : {&texts, &more}) {
        for (const QByteArray& text : *list) {
            result.emplace_back(text.constData(), static_cast<std::size_t>(text.size()));
        }
    }
    return result;
}

void logFailure(const Error& error) {
    QOV_LOG(error) << "Parsing failed in " << enums::toString(error.first) << ": " << error.second;
}

/// Within one load, a preset named by several selections is read once: the texts share
/// their bytes. A file that cannot be read fails where it is first named, as without it.
class TextCache {
public:
    explicit TextCache(const QDir& root) : root_(root) {}

    QList<QByteArray> read(const std::vector<QString>& names,
                           const application::PathFunction& path) {
        QList<QByteArray> texts;
        texts.reserve(static_cast<int>(names.size()));
        for (const QString& name : names) {
            QString file = path(root_, name);
            // The key is the resolved path, since one name can lead to different files as script,
            // sequences and parameters. If loadText() throws, no entry is left behind.
            auto found = texts_.find(file);
            if (found == texts_.end()) {
                QByteArray text = application::loadText(file, name);
                found = texts_.emplace(std::move(file), std::move(text)).first;
            }
            texts.append(found->second);
        }
        return texts;
    }

private:
    const QDir& root_;
    std::map<QString, QByteArray> texts_;
};

} // namespace

// Both loads use the same filter, so the script texts (first) and the sequences texts (second)
// come from the same streams. Null streams give two empty lists, which lets onStreamsActive() run
// before any load.
std::pair<QList<QByteArray>, QList<QByteArray>>
loadStreamsText(const QDir& root, const StreamsPtr& streams, const QStringList& activeIcons) {
    if (!streams) {
        return {};
    }
    const auto active = [&](const application::Stream& stream) {
        return activeIcons.contains(stream.icon);
    };
    QList<QByteArray> script = application::loadStreamScriptTexts(root, *streams, active);
    QList<QByteArray> sequences = application::loadStreamSequencesTexts(root, *streams, active);
    return {std::move(script), std::move(sequences)};
}

// The directory ":" is the root of the Qt resources.
DoParse::DoParse(std::shared_ptr<FunctionQueue> queue, QObject* parent)
    : DoParse(std::move(queue), makeServiceParser(), QDir(":"), parent) {}

DoParse::DoParse(std::shared_ptr<FunctionQueue> queue, std::unique_ptr<Parser> parser,
                 const QDir& root, QObject* parent)
    : QObject(parent), parser_(std::move(parser)), queue_(std::move(queue)), root_(root) {
    registerTypes();
}

// The explicit reset lets the jobs finish while the other members still exist, whatever their
// order in the class.
DoParse::~DoParse() {
    // Waits for the parser's jobs; what they post finds this object gone.
    parser_.reset();
}

// The three go together, since change numbers compare only within one generation. A record left
// over with change 3 would otherwise beat the first result of a new load, which has change 0.
void DoParse::startGeneration() {
    ++generation_;
    change_ = 0;
    latest_.clear();
}

void DoParse::clear() {
    ranges_.clear();
    streams_.reset();
    // Dropped here but kept by loaded(), which reads the new streams with the icons active at that
    // time.
    activeIcons_.clear();
    startGeneration();
}

void DoParse::loaded(const ControlPtr& control, const StreamsPtr& streams,
                     const QString& probeModel) {
    // Comes first, so that a null control or a file that fails to load leaves no ranges behind,
    // and results of the previous load still on their way are dropped.
    startGeneration();
    ranges_.clear();
    streams_.reset();
    if (!control) {
        return;
    }
    const StreamsPtr held =
        streams ? streams : std::make_shared<const std::vector<application::Stream>>();
    std::vector<ParseRange> ranges;
    QList<QByteArray> streamScript;
    QList<QByteArray> streamSequences;
    {
        // Read without the icon filter, so a change of icons leaves the parameters as they are and
        // an update need not parse them again.
        const QList<QByteArray> streamParameters =
            application::loadStreamParametersTexts(root_, *held);
        const QList<QByteArray> probe =
            application::loadProbeTexts(root_, probeModel, control->adapter);
        ranges.reserve(control->scripts.size());
        TextCache cache(root_);
        for (const application::Script& selection : control->scripts) {
            ParseRange range;
            range.script = cache.read(selection.script, application::scriptPath);
            range.sequences = cache.read(selection.sequences, application::sequencesPath);
            range.parameters = cache.read(selection.parameters, application::parametersPath);
            range.parameters += streamParameters;
            range.probe = probe;
            ranges.push_back(std::move(range));
        }
        std::tie(streamScript, streamSequences) = loadStreamsText(root_, held, activeIcons_);
    }
    // Stored once reading has succeeded: until here an exception passes to the caller with ranges_
    // and streams_ still empty.
    ranges_ = std::move(ranges);
    streams_ = held;
    submitAll(streamScript, streamSequences, true);
}

void DoParse::onStreamsActive(QStringList icons) {
    // Order counts: the icons a, b followed by b, a are a change.
    if (icons == activeIcons_) {
        return;
    }
    std::pair<QList<QByteArray>, QList<QByteArray>> texts;
    try {
        // Read before activeIcons_ and change_ move, so after a failure the old state stands and
        // the same icons can be tried again.
        texts = loadStreamsText(root_, streams_, icons);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Failed to read stream files: " << e.what();
        return;
    }
    activeIcons_ = std::move(icons);
    // submitAll() copies this number into the stamp, so it has to rise first. Before any load
    // ranges_ is empty, nothing is submitted and just the icons are kept.
    ++change_;
    submitAll(texts.first, texts.second, false);
}

void DoParse::submitAll(const QList<QByteArray>& streamScript,
                        const QList<QByteArray>& streamSequences, bool withProbeAndParameters) {
    const Stamp stamp{generation_, change_};
    const std::weak_ptr<const FunctionQueue> queue = queue_;
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const ParseRange& range = ranges_[i];
        // Decided by the range's own sequences and not by those of the streams, so a range keeps
        // the same form in its load and in later updates.
        const bool blockForm = application::hasBlocksText(range.sequences);
        auto script = parser_->script(toStrings(range.script, streamScript));
        if (withProbeAndParameters) {
            auto parameters = parser_->parameters(toStrings(range.parameters));
            auto probe = parser_->probe(toStrings(range.probe));
            if (blockForm) {
                auto blocks = parser_->blocks(toStrings(range.sequences, streamSequences));
                joinFutures(script, blocks, probe, parameters)
                    .then(WeakFunctionPost(
                        queue, this,
                        [stamp, i](DoParse* self, const boost::optional<Error>& error,
                                   const ScriptPrdPtr& s, const BlocksPrdPtr& b, const ProbePtr& p,
                                   const VariablesPtr& v) {
                            // The form not in use is passed as null; deliverNew() picks its signal
                            // by whether blocks is set.
                            self->deliverNew(stamp, i, error, s, nullptr, b, p, v);
                        }));
            } else {
                auto sequences = parser_->sequences(toStrings(range.sequences, streamSequences));
                joinFutures(script, sequences, probe, parameters)
                    .then(WeakFunctionPost(
                        queue, this,
                        [stamp, i](DoParse* self, const boost::optional<Error>& error,
                                   const ScriptPrdPtr& s, const SequencesPrdPtr& q,
                                   const ProbePtr& p, const VariablesPtr& v) {
                            self->deliverNew(stamp, i, error, s, q, nullptr, p, v);
                        }));
            }
        } else if (blockForm) {
            auto blocks = parser_->blocks(toStrings(range.sequences, streamSequences));
            joinFutures(script, blocks)
                .then(
                    WeakFunctionPost(queue, this,
                                     [stamp, i](DoParse* self, const boost::optional<Error>& error,
                                                const ScriptPrdPtr& s, const BlocksPrdPtr& b) {
                                         self->deliverUpdate(stamp, i, error, s, nullptr, b);
                                     }));
        } else {
            auto sequences = parser_->sequences(toStrings(range.sequences, streamSequences));
            joinFutures(script, sequences)
                .then(
                    WeakFunctionPost(queue, this,
                                     [stamp, i](DoParse* self, const boost::optional<Error>& error,
                                                const ScriptPrdPtr& s, const SequencesPrdPtr& q) {
                                         self->deliverUpdate(stamp, i, error, s, q, nullptr);
                                     }));
        }
    }
}

// Gives null while the range has no result in this generation. It also grows latest_ to hold
// index, which the delivery functions rely on when they assign latest_[index] afterwards; the
// pointer is good until the next growth.
DoParse::Latest* DoParse::latestFor(std::size_t index) {
    if (latest_.size() <= index) {
        latest_.resize(index + 1);
    }
    return latest_[index] ? &*latest_[index] : nullptr;
}

void DoParse::deliverNew(Stamp stamp, std::size_t index, const boost::optional<Error>& error,
                         ScriptPrdPtr script, SequencesPrdPtr sequences, BlocksPrdPtr blocks,
                         const ProbePtr& probe, const VariablesPtr& params) {
    if (stamp.generation != generation_) {
        return;
    }
    if (error) {
        logFailure(*error);
        return;
    }
    // Example: a load is submitted with change 0, then the icons change and the update has change
    // 1. If the update arrives first, 1 > 0 holds here, and the load goes out with the update's
    // records but its own probe and parameters, which an update does not bring.
    if (Latest* latest = latestFor(index); latest && latest->change > stamp.change) {
        // A stream change overtook this result: its records are the current ones.
        script = latest->script;
        sequences = latest->sequences;
        blocks = latest->blocks;
    } else {
        latest_[index] = Latest{stamp.change, script, sequences, blocks};
    }
    if (blocks) {
        emit newBlocks(index, script, blocks, probe, params);
    } else {
        emit newSequences(index, script, sequences, probe, params);
    }
}

void DoParse::deliverUpdate(Stamp stamp, std::size_t index, const boost::optional<Error>& error,
                            const ScriptPrdPtr& script, const SequencesPrdPtr& sequences,
                            const BlocksPrdPtr& blocks) {
    if (stamp.generation != generation_) {
        return;
    }
    if (error) {
        logFailure(*error);
        return;
    }
    // An update with change 1 that arrives after the one with change 2 is dropped. One that
    // overtakes its load is emitted at once, so a receiver can get the updated signal for a range
    // before the new one.
    if (const Latest* latest = latestFor(index); latest && latest->change > stamp.change) {
        return;
    }
    latest_[index] = Latest{stamp.change, script, sequences, blocks};
    if (blocks) {
        emit updatedBlocks(index, script, blocks);
    } else {
        emit updatedSequences(index, script, sequences);
    }
}

} // namespace qov::workflow

#include "moc_DoParse.cpp"
