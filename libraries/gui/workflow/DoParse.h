#pragma once

// Background parsing of a loaded control: the preset texts of every script selection are read
// on the object's thread, parsed by the parser on its worker threads, and each selection's
// records come back through the function queue, announced by the selection's index. A change
// of the active streams parses the script and sequences of every selection again.
//
// Loads are numbered: outcomes of an earlier load (or of one before `clear`) are dropped, and
// a selection's first result that was overtaken by a stream change carries the records of
// that change.

#include "core/thread/FunctionQueue.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/workflow/Parser.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qov::workflow {

/// The file texts of one script selection, in reading order.
struct ParseRange {
    QList<QByteArray> script;
    QList<QByteArray> sequences;
    /// The model's definition, then the adapter's file.
    QList<QByteArray> probe;
    /// The selection's own parameter texts, then those of every stream.
    QList<QByteArray> parameters;
};

/// The script texts and the sequences texts of the streams whose icon is listed; both empty
/// without streams.
std::pair<QList<QByteArray>, QList<QByteArray>>
loadStreamsText(const QDir& root, const StreamsPtr& streams, const QStringList& activeIcons);

class DoParse : public QObject {
    Q_OBJECT

public:
    /// Results come back through `queue`; the parser service is created here.
    explicit DoParse(std::shared_ptr<FunctionQueue> queue, QObject* parent = nullptr);
    /// The same with the given parser and resource root.
    DoParse(std::shared_ptr<FunctionQueue> queue, std::unique_ptr<Parser> parser,
            const QDir& root = QDir(":"), QObject* parent = nullptr);
    ~DoParse() override;

    /// Reads the texts of every selection and submits their parsing. Throws the reading's
    /// error, leaving nothing loaded (the active streams stay). Null streams count as none;
    /// a null control loads nothing.
    void loaded(const ControlPtr& control, const StreamsPtr& streams, const QString& probeModel);
    /// Forgets the loaded control, its streams and the active streams; outcomes still under
    /// way are dropped.
    void clear();

    const std::vector<ParseRange>& ranges() const noexcept { return ranges_; }
    const QStringList& activeIcons() const noexcept { return activeIcons_; }

signals:
    void newSequences(std::size_t index, ScriptPrdPtr script, SequencesPrdPtr sequences,
                      ProbePtr probe, VariablesPtr params);
    void updatedSequences(std::size_t index, ScriptPrdPtr script, SequencesPrdPtr sequences);
    void newBlocks(std::size_t index, ScriptPrdPtr script, BlocksPrdPtr blocks, ProbePtr probe,
                   VariablesPtr params);
    void updatedBlocks(std::size_t index, ScriptPrdPtr script, BlocksPrdPtr blocks);

public slots:
    /// Parses the script and sequences of every selection again with the streams of these
    /// icons; the same list as before does nothing. A stream file that cannot be read is
    /// logged and the previous list kept.
    void onStreamsActive(QStringList icons);

private:
    /// What a submission was made under: the load and the stream change.
    struct Stamp {
        std::uint64_t generation = 0;
        std::uint64_t change = 0;
    };
    /// The stream-dependent records last announced for one selection.
    struct Latest {
        std::uint64_t change = 0;
        ScriptPrdPtr script;
        SequencesPrdPtr sequences;
        BlocksPrdPtr blocks;
    };

    void submitAll(const QList<QByteArray>& streamScript, const QList<QByteArray>& streamSequences,
                   bool withProbeAndParameters);
    void startGeneration();
    Latest* latestFor(std::size_t index);

    void deliverNew(Stamp stamp, std::size_t index, const boost::optional<Parser::Error>& error,
                    ScriptPrdPtr script, SequencesPrdPtr sequences, BlocksPrdPtr blocks,
                    const ProbePtr& probe, const VariablesPtr& params);
    void deliverUpdate(Stamp stamp, std::size_t index, const boost::optional<Parser::Error>& error,
                       const ScriptPrdPtr& script, const SequencesPrdPtr& sequences,
                       const BlocksPrdPtr& blocks);

    std::vector<ParseRange> ranges_;
    StreamsPtr streams_;
    QStringList activeIcons_;
    std::unique_ptr<Parser> parser_;
    std::shared_ptr<FunctionQueue> queue_;
    QDir root_;
    std::uint64_t generation_ = 0;
    std::uint64_t change_ = 0;
    std::vector<boost::optional<Latest>> latest_;
};

} // namespace qov::workflow
