#include "tools/cloudpeer/CloudPeer.h"

#include "tools/peer/Identity.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace qov::cloudpeer {

namespace {

// The first match wins. A missing header gives an empty value, the same as a header that is there
// but empty.
QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

// From form-data; name="file"; filename="a" the name "name" gives file: the pieces are trimmed,
// and filename= does not start with name=. A missing parameter gives an empty value.
QByteArray parameter(const QByteArray& value, const QByteArray& name) {
    for (const QByteArray& piece : value.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.startsWith(name + "=")) {
            QByteArray result = trimmed.mid(name.size() + 1);
            // The size check is for a value that is one lone quote, which both starts and ends
            // with it.
            if (result.startsWith('"') && result.endsWith('"') && result.size() >= 2) {
                result = result.mid(1, result.size() - 2);
            }
            return result;
        }
    }
    return {};
}

// Splits at the first colon, so "Host: a:1" keeps a:1 as its value. Lines without a colon or
// without a name are skipped; repeated names stay, in order.
QList<QPair<QByteArray, QByteArray>> parseHeaders(const QByteArray& block) {
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.left(line.size() - 1) : line;
        const int colon = trimmed.indexOf(':');
        if (colon > 0) {
            headers.append({trimmed.left(colon), trimmed.mid(colon + 1).trimmed()});
        }
    }
    return headers;
}

// With the boundary b, `at` starts at the first --b. What follows it is either -- for the end of
// the form, or a line break and a part that reaches to the next line break followed by --b.
std::vector<FormPart> parseForm(const QByteArray& body, const QByteArray& boundary) {
    std::vector<FormPart> parts;
    const QByteArray delimiter = "--" + boundary;
    int at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") {
            break;
        }
        at += 2; // CRLF
        // The line break before a delimiter belongs to the delimiter. Left in the part, it would
        // add two bytes to the file and spoil the MD5 comparison in `pump`.
        const int next = body.indexOf("\r\n" + delimiter, at);
        // A part without a closing delimiter is dropped, and the parts before it are kept.
        if (next < 0) {
            break;
        }
        const QByteArray whole = body.mid(at, next - at);
        const int split = whole.indexOf("\r\n\r\n");
        FormPart part;
        if (split >= 0) {
            part.headers = parseHeaders(whole.left(split));
            part.body = whole.mid(split + 4);
        } else {
            // Without a blank line there are no headers to split off, so the whole part counts as
            // its body.
            part.body = whole;
        }
        parts.push_back(std::move(part));
        // Skips the line break, so that `at` stands on the delimiter again, as the loop expects.
        at = next + 2;
    }
    return parts;
}

// Other codes get a neutral word, since HTTP clients go by the number.
const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

QByteArray FormPart::name() const {
    return parameter(headerOf(headers, "Content-Disposition"), "name");
}

QByteArray Request::header(const QByteArray& name) const {
    return headerOf(headers, name);
}

// The body is sent as given, without a check that it is JSON; the remaining fields keep their
// defaults.
Answer Answer::json(int status, const QByteArray& body) {
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = "application/json";
    return answer;
}

// The mutex guards the answers, the requests and the two counters, which callers and the server's
// thread share. The certificate and the key are set before that thread starts, and the port before
// the constructor stops waiting, so they are read without it.
struct CloudPeer::Impl {
    mutable std::mutex mutex;
    std::deque<Answer> answers;
    Answer fallback;
    std::map<QByteArray, std::deque<Answer>> pathAnswers;
    std::map<QByteArray, Answer> pathFallbacks;
    std::map<QByteArray, Responder> pathResponders;
    std::vector<Request> requests;
    // Raised when a head has been read, while `requests` grows later, so the two differ for a
    // request whose body is still arriving. One answered with stopReading is never recorded.
    std::size_t started = 0;
    // Summed over all connections as the bytes are read, so the progress of an unfinished upload
    // shows.
    std::int64_t bodyBytes = 0;

    peer::Identity authority;
    QSslCertificate certificate;
    QSslKey key;
    std::unique_ptr<QThread> thread; ///< runs the server and its connections
    std::future<void> finished;      ///< set once the server is gone, on its thread
    // Stays 0 if the server could not listen, which the constructor turns into an exception.
    quint16 port = 0;

    // Picks in this order: the path's queue, its responder, its fallback, the general queue, the
    // general fallback. So with a fallback set for /user, a request for /user leaves the general
    // queue untouched for other paths. Queued answers are used up, fallbacks are copied.
    Answer next(const QByteArray& path) {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        auto queued = pathAnswers.find(path);
        if (queued != pathAnswers.end() && !queued->second.empty()) {
            Answer answer = std::move(queued->second.front());
            queued->second.pop_front();
            return answer;
        }
        if (const auto responder = pathResponders.find(path); responder != pathResponders.end()) {
            // Made outside the lock: the responder may read this peer or another one.
            const Responder make = responder->second;
            // `make` is a copy, so the responder survives being replaced by another thread while
            // it runs.
            lock.unlock();
            return make();
        }
        const auto fallbackFor = pathFallbacks.find(path);
        if (fallbackFor != pathFallbacks.end()) {
            return fallbackFor->second;
        }
        if (answers.empty()) {
            return fallback;
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    void record(Request request) {
        const std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(std::move(request));
    }
    void countBody(std::int64_t n) {
        const std::lock_guard<std::mutex> lock(mutex);
        bodyBytes += n;
    }
};

namespace {

/// One client connection; reads requests one after the other (keep-alive).
class Connection : public QObject {
public:
    // Lives on the server's thread and owns its socket; once the client disconnects, both are
    // deleted. `pump` is driven by arriving data and, for slow reading, by `tick_`.
    Connection(CloudPeer::Impl& peer, QSslSocket* socket) : peer_(peer), socket_(socket) {
        socket_->setParent(this);
        connect(socket_, &QSslSocket::readyRead, this, [this] { pump(); });
        connect(socket_, &QSslSocket::disconnected, this, &QObject::deleteLater);
        tick_.setInterval(5);
        connect(&tick_, &QTimer::timeout, this, [this] { pump(); });
        held_.setInterval(5);
        connect(&held_, &QTimer::timeout, this, [this] { answerHeld(); });
    }

private:
    // One step of reading: first the head, then the body over as many calls as it takes, then the
    // answer. What is not yet complete waits in `buffer_` for the next call.
    void pump() {
        if (held_.isActive()) {
            return; // the next request waits for this one's answer
        }
        if (!head_) {
            buffer_ += socket_->readAll();
            const int end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = buffer_.left(end);
            // What came after the head is the start of the body.
            buffer_ = buffer_.mid(end + 4);
            const int lineEnd = head.indexOf("\r\n");
            // "GET /user HTTP/1.1" gives the method GET and the path /user. value() returns an
            // empty text for a missing piece, so a malformed line does no harm here.
            const QList<QByteArray> line =
                head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
            request_ = Request();
            request_.method = line.value(0);
            request_.path = line.value(1);
            request_.headers = parseHeaders(lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2));
            // Without the header this is 0, so a GET is complete as soon as its head is.
            length_ = request_.header("Content-Length").toLongLong();
            // Asked before the body is read, since the mode decides about that reading. A
            // responder therefore runs at this point, before its request has been recorded.
            answer_ = peer_.next(request_.path);
            head_ = true;
            peer_.countBody(buffer_.size());
            if (answer_.mode == Answer::Mode::slowRead) {
                // Without a limit the socket would go on taking data in by itself, and the sender
                // would not notice how slowly it is read here.
                socket_->setReadBufferSize(1024);
                // Data may already wait in the socket with no further signal to come, so the timer
                // keeps the reading going.
                tick_.start();
            }
            if (answer_.mode == Answer::Mode::stopReading) {
                // Once this small buffer and the system's are full, the client's upload stands
                // still while the connection stays open.
                socket_->setReadBufferSize(1024);
                return;
            }
        } else if (answer_.mode == Answer::Mode::stopReading) {
            return;
        } else {
            const qint64 limit = answer_.mode == Answer::Mode::slowRead ? 1024 : -1;
            const QByteArray more = limit > 0 ? socket_->read(limit) : socket_->readAll();
            peer_.countBody(more.size());
            buffer_ += more;
        }
        // Checked before the length, so that the connection can break in the middle of a body:
        // with 5000 bytes announced and closeAfterBytes at 1000, the first 1000 are recorded and
        // no answer is sent. A body shorter than closeAfterBytes is answered normally.
        if (answer_.mode == Answer::Mode::closeAfter && buffer_.size() >= answer_.closeAfterBytes) {
            request_.body = buffer_.left(static_cast<int>(answer_.closeAfterBytes));
            peer_.record(request_);
            head_ = false;
            socket_->abort();
            return;
        }
        if (buffer_.size() < length_) {
            return;
        }
        tick_.stop();
        request_.body = buffer_.left(static_cast<int>(length_));
        // Anything behind this body already belongs to the next request.
        buffer_ = buffer_.mid(static_cast<int>(length_));
        head_ = false;
        const QByteArray type = request_.header("Content-Type");
        if (type.startsWith("multipart/form-data")) {
            request_.parts = parseForm(request_.body, parameter(type, "boundary"));
            const FormPart* md5 = nullptr;
            const FormPart* file = nullptr;
            // If a name occurs twice, the last part with it counts. The pointers stay valid
            // because the parts are not changed after this.
            for (const FormPart& part : request_.parts) {
                md5 = part.name() == "Content-MD5" ? &part : md5;
                file = part.name() == "file" ? &part : file;
            }
            // The part holds the Base64 text of the 16-byte digest, so the file's digest is
            // encoded before they are compared. If either part is missing, md5Matches keeps its
            // default.
            if (md5 && file) {
                request_.md5Matches =
                    QCryptographicHash::hash(file->body, QCryptographicHash::Md5).toBase64() ==
                    md5->body;
            }
        }
        // Recorded before the answer goes out, so a client that has its answer can rely on the
        // request being in `requests`.
        peer_.record(request_);
        // The request is complete and recorded, but gets no answer; the connection stays open
        // until the client gives up.
        if (answer_.mode == Answer::Mode::stall) {
            return;
        }
        if (answer_.hold && !answer_.hold->released()) {
            held_.start();
            return;
        }
        respond();
        // These bytes have left the socket, so no signal would announce them again.
        if (!buffer_.isEmpty()) {
            pump();
        }
    }

    void answerHeld() {
        if (!answer_.hold->released()) {
            return;
        }
        // Stopped before `pump` is called, which returns at once while this timer is active.
        held_.stop();
        respond();
        pump(); // what came meanwhile
    }

    // Content-Length names the whole body even when it goes out in pieces, so the client knows
    // from the start how much is to come.
    void respond() {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer_.status) + ' ' +
                          reason(answer_.status) + "\r\nContent-Type: " + answer_.contentType +
                          "\r\nContent-Length: " + QByteArray::number(answer_.body.size()) + "\r\n";
        for (const auto& header : answer_.headers) {
            head += header.first + ": " + header.second + "\r\n";
        }
        head += "\r\n";
        if (answer_.chunkBytes <= 0) {
            socket_->write(head + answer_.body);
            return;
        }
        socket_->write(head);
        auto* timer = new QTimer(this);
        auto remaining = std::make_shared<QByteArray>(answer_.body);
        const int chunk = answer_.chunkBytes;
        // A body of 10 bytes with pieces of 4 goes out as 4, 4 and 2, the first one interval after
        // the head; then the timer removes itself.
        connect(timer, &QTimer::timeout, this, [this, timer, remaining, chunk] {
            socket_->write(remaining->left(chunk));
            remaining->remove(0, chunk);
            if (remaining->isEmpty()) {
                timer->deleteLater();
            }
        });
        timer->start(answer_.chunkIntervalMs);
    }

    CloudPeer::Impl& peer_;
    QSslSocket* socket_;
    QTimer tick_;
    QTimer held_; ///< polls the hold of the answer held back
    // Bytes read from the socket and not used yet: the start of a head while `head_` is false,
    // otherwise the body so far.
    QByteArray buffer_;
    // True from the moment a head has been read until its body is complete or cut off.
    bool head_ = false;
    qint64 length_ = 0;
    Request request_;
    Answer answer_;
};

class Server : public QTcpServer {
public:
    explicit Server(CloudPeer::Impl& peer) : peer_(peer) {}

protected:
    // Overridden so that the connection gets a TLS socket instead of QTcpServer's plain one. The
    // certificate and the key must be set before the encryption starts.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(peer_.certificate);
        socket->setPrivateKey(peer_.key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
        // Owned by the server, so connections still open when the peer goes are freed too.
        (new Connection(peer_, socket))->setParent(this);
        socket->startServerEncryption();
    }

private:
    CloudPeer::Impl& peer_;
};

// The server lives and dies on its own thread. Start and end are handed over through
// promises rather than Qt's blocking calls, so that ThreadSanitizer sees both hand-offs.
class PeerThread final : public QThread {
public:
    explicit PeerThread(CloudPeer::Impl& peer) : peer_(peer) {}

    // Also set when listening failed, so that the constructor does not wait for ever; the port
    // then tells the outcome.
    std::promise<void> listening;
    std::promise<void> finished;

private:
    // The inner block destroys the server and its connections on the thread they live on, before
    // `finished` is set.
    void run() override {
        {
            Server server(peer_);
            // Port 0 lets the system choose a free one, so several peers can run side by side.
            if (server.listen(QHostAddress::LocalHost, 0)) {
                peer_.port = server.serverPort();
            }
            listening.set_value();
            exec();
        }
        // OpenSSL frees this thread's random generators when the thread exits, which comes
        // after QThread::wait returns; freed here, a process ending at once leaks none.
        OPENSSL_thread_stop();
        finished.set_value();
    }

    CloudPeer::Impl& peer_;
};

} // namespace

namespace {

// Shared with the constructor, which needs it when listening fails: the destructor does not run
// for an object whose constructor throws.
void stopPeer(CloudPeer::Impl& impl) {
    impl.thread->quit();
    impl.finished.wait();
    impl.thread->wait();
}

} // namespace

CloudPeer::CloudPeer() : impl_(std::make_unique<Impl>()) {
    // Each peer's CA has a name of its own: CAs trusted by earlier peers stay trusted, and
    // a shared name would make the verifier pick the wrong one.
    static std::atomic<int> peers{0};
    impl_->authority = peer::makeAuthority("cloud peer test authority " + std::to_string(++peers));
    peer::LeafOptions options;
    // The certificate covers both spellings of the host, so a client that checks names may use
    // either.
    options.ipAddresses = {"127.0.0.1"};
    options.dnsNames = {"localhost"};
    const peer::Identity leaf = peer::makeLeaf(impl_->authority, "127.0.0.1", options);
    impl_->certificate = QSslCertificate(QByteArray::fromStdString(leaf.certificatePem));
    // The algorithm is named because QSslKey has to be told which kind of key the PEM text holds.
    impl_->key = QSslKey(QByteArray::fromStdString(leaf.keyPem), QSsl::Ec);
    auto thread = std::make_unique<PeerThread>(*impl_);
    // Both futures are taken before the thread is stored as a plain QThread, which does not show
    // the promises.
    std::future<void> listening = thread->listening.get_future();
    impl_->finished = thread->finished.get_future();
    thread->start();
    listening.wait();
    impl_->thread = std::move(thread);
    if (impl_->port == 0) {
        stopPeer(*impl_);
        throw std::runtime_error("Cannot listen on 127.0.0.1");
    }
}

CloudPeer::~CloudPeer() {
    stopPeer(*impl_);
}

quint16 CloudPeer::port() const {
    return impl_->port;
}

QString CloudPeer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(impl_->port).arg(path);
}

QByteArray CloudPeer::caPem() const {
    return QByteArray::fromStdString(impl_->authority.certificatePem);
}

// Changes the default of the whole process and is not undone when the peer goes. Connections that
// took their configuration earlier do not see it, so call this before the client makes its
// requests.
void CloudPeer::trustAuthority() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    auto authorities = configuration.caCertificates();
    authorities.append(QSslCertificate(caPem()));
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Used once, by the next request whose path has no answer of its own.
void CloudPeer::enqueue(Answer answer) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->answers.push_back(std::move(answer));
}

void CloudPeer::setDefault(Answer answer) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->fallback = std::move(answer);
}

// The path is compared exactly with the one in the request line, so a query string is part of it.
void CloudPeer::enqueueFor(const QByteArray& path, Answer answer) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pathAnswers[path].push_back(std::move(answer));
}

// The path's responder is removed because `next` looks for one first and would go on using it.
// Answers queued for the path stay and still come before this one.
void CloudPeer::setDefaultFor(const QByteArray& path, Answer answer) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pathResponders.erase(path);
    impl_->pathFallbacks[path] = std::move(answer);
}

// Removes the path's fallback in turn, so that whichever of the two was set last is the only one
// in force. The responder is called on the server's thread.
void CloudPeer::setResponderFor(const QByteArray& path, Responder responder) {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pathFallbacks.erase(path);
    impl_->pathResponders[path] = std::move(responder);
}

// A copy, so the caller can go through it while further requests arrive.
std::vector<Request> CloudPeer::requests() const {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::size_t CloudPeer::requestCount() const {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.size();
}

// Counts requests from their head on, so a test can wait for this to learn that an upload has
// begun, before `requestCount` changes.
std::size_t CloudPeer::startedCount() const {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->started;
}

std::int64_t CloudPeer::bodyBytesReceived() const {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->bodyBytes;
}

// The item's id is worked into the credential, signature, key and policy, so a recorded upload
// form shows which item its slot was made for.
QJsonObject uploadSlot(const QUuid& item, const QString& url) {
    const QString id = item.toString(QUuid::WithoutBraces);
    return QJsonObject{{"url", url},
                       {"date", "20260101T000000Z"},
                       {"credential", "CRED-" + id},
                       {"algorithm", "AWS4-HMAC-SHA256"},
                       {"signature", "SIG-" + id},
                       {"key", "exams/" + id},
                       {"policy", "POLICY-" + id}};
}

} // namespace qov::cloudpeer
