#pragma once

// The start of a reply's body, kept as it arrives while the rest is dropped, so that a
// peer's long body never sits whole in memory.

#include <QByteArray>
#include <QObject>

class QNetworkReply;

namespace qov::cloud {

/// What a failed reply's error can show of its body: 1 KiB, and the byte after it that
/// tells whether and where it is cut.
constexpr int errorBodyBytes = 1024 + 1;
/// A cloud error document (HTTP 400 or 500) is decoded when it holds at most this.
constexpr int errorDocumentBytes = 64 * 1024;

/// Takes in a reply's body as it arrives: the start is kept, up to the document limit and a
/// byte for a 400 or 500 reply and up to `errorBodyBytes` otherwise; the rest is read and
/// dropped, logged once at warn for a reply outside 2xx. Optionally leaves a 2xx body in the
/// reply for its reader.
class BodyKeeper : public QObject {
    Q_OBJECT

public:
    BodyKeeper(QNetworkReply* reply, bool leaveSuccessBodies);
    ~BodyKeeper() override;

    /// Takes in what has arrived; false when the body is left in the reply.
    bool keeps();
    /// Hands over up to `limit` kept bytes, which are then no longer held (as a read).
    QByteArray take(int limit);

private:
    enum class Mode { undecided, leave, keep };

    void takeIn();

    QNetworkReply* reply_;
    bool leaveSuccessBodies_;
    Mode mode_ = Mode::undecided;
    int limit_ = 0;
    int status_ = 0;
    int keptCount_ = 0; ///< taken in so far, handed over or not
    bool dropped_ = false;
    QByteArray kept_;
};

/// Gives the reply a keeper (a child of the reply) unless it has one.
void keepBodyStart(QNetworkReply* reply, bool leaveSuccessBodies = false);

/// Reads at most `limit` bytes of the body's start: from the kept ones, or from a reply
/// without a keeper (or whose keeper leaves its body). Bytes read are not read again.
QByteArray bodyStart(QNetworkReply* reply, int limit);

} // namespace qov::cloud
