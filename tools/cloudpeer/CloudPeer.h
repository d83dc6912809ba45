#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qov::cloudpeer {

/// One part of a multipart/form-data body.
struct FormPart {
    QList<QPair<QByteArray, QByteArray>> headers; ///< in wire order
    QByteArray body;
    QByteArray name() const; ///< the Content-Disposition name
};

/// A request as the peer received it.
struct Request {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; ///< in wire order, names as sent
    QByteArray body;
    std::vector<FormPart> parts; ///< filled for multipart/form-data bodies
    /// For a form with "Content-MD5" and "file" parts: whether the digest matches the file.
    std::optional<bool> md5Matches;
    QByteArray header(const QByteArray& name) const; ///< case-insensitive; empty if absent
};

/// Holds back the answers that carry it until it is released, from any thread.
class Hold {
public:
    void release() { released_ = true; }
    bool released() const { return released_; }

private:
    std::atomic<bool> released_{false};
};

/// What the peer does with one request.
struct Answer {
    enum class Mode {
        reply,       ///< read the whole request, then answer
        stall,       ///< read the whole request, never answer
        slowRead,    ///< read the request a few bytes per tick, then answer
        closeAfter,  ///< close the connection after `closeAfterBytes` body bytes
        stopReading, ///< read the head, then nothing more: the client's send window closes
    };
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    QList<QPair<QByteArray, QByteArray>> headers;
    Mode mode = Mode::reply;
    std::int64_t closeAfterBytes = 0;
    /// The answer body in chunks of this many bytes, one per `chunkIntervalMs` (0: at once).
    int chunkBytes = 0;
    int chunkIntervalMs = 0;
    /// When set, the request is read whole and recorded, and answered once this is released.
    std::shared_ptr<const Hold> hold;

    static Answer json(int status, const QByteArray& body);
};

/// An HTTPS server on 127.0.0.1 for tests of the cloud link, with its own thread. Its
/// certificate is signed by a CA made at construction; `caPem` is that CA, which a test
/// adds to Qt's default SSL configuration (`trustAuthority`).
class CloudPeer {
public:
    CloudPeer();
    ~CloudPeer();
    CloudPeer(const CloudPeer&) = delete;
    CloudPeer& operator=(const CloudPeer&) = delete;

    quint16 port() const;
    /// "https://127.0.0.1:<port>" followed by the path.
    QString url(const QString& path) const;
    QByteArray caPem() const;
    /// Adds the peer's CA to the CAs of Qt's default SSL configuration.
    void trustAuthority() const;

    /// Answers are used in order; when none is queued the default answers.
    void enqueue(Answer answer);
    void setDefault(Answer answer);
    /// Answers for requests to one path (the request line's target), used before the
    /// others: those queued for it in order, then its default if one is set.
    void enqueueFor(const QByteArray& path, Answer answer);
    void setDefaultFor(const QByteArray& path, Answer answer);
    /// A path's default made when each request's head arrives, on the peer's thread, so that
    /// it can tell what happened meanwhile; it replaces the path's default, and a later
    /// `setDefaultFor` replaces it.
    using Responder = std::function<Answer()>;
    void setResponderFor(const QByteArray& path, Responder responder);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    /// Requests whose head arrived, finished or not.
    std::size_t startedCount() const;
    /// Bytes of request bodies received so far, over all connections.
    std::int64_t bodyBytesReceived() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// The upload slot the cloud hands out for an item: where to send it and the signed form
/// fields, each made from the item's id.
QJsonObject uploadSlot(const QUuid& item, const QString& url);

} // namespace qov::cloudpeer
