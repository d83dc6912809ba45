/*
 * Bounds how much of a network reply's body stays in memory. A keeper, attached as a child of the
 * reply, stores the start of what arrives and skips the rest, or leaves a success body in the
 * reply if asked to. That choice is made once, at the first intake, from the HTTP status. Later
 * reads find the keeper by searching the reply's direct children and otherwise go to the reply
 * itself.
 */
#include "gui/cloud/link/ReplyBody.h"

#include "core/log/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace qov::cloud {

BodyKeeper::BodyKeeper(QNetworkReply* reply, bool leaveSuccessBodies)
    : QObject(reply), reply_(reply), leaveSuccessBodies_(leaveSuccessBodies) {
    // Direct: each piece is taken in before anything else can let the buffer grow.
    connect(reply, &QIODevice::readyRead, this, &BodyKeeper::takeIn, Qt::DirectConnection);
}

BodyKeeper::~BodyKeeper() = default;

bool BodyKeeper::keeps() {
    // Takes in bytes not yet collected and settles the mode, so the answer is never given while
    // undecided.
    takeIn();
    return mode_ == Mode::keep;
}

QByteArray BodyKeeper::take(int limit) {
    const QByteArray bytes = kept_.left(limit);
    kept_.remove(0, bytes.size());
    return bytes;
}

void BodyKeeper::takeIn() {
    if (mode_ == Mode::undecided) {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A reply without an HTTP status counts as 0, which is no success, so its body is kept.
        status_ = status.isValid() ? status.toInt() : 0;
        const bool success = status_ >= 200 && status_ <= 299;
        if (success && leaveSuccessBodies_) {
            mode_ = Mode::leave;
        } else {
            mode_ = Mode::keep;
            // A 400 reply gets 65536 + 1 = 65537 bytes, a 404 reply 1025; the extra byte shows
            // that a body exceeds the limit.
            limit_ = status_ == 400 || status_ == 500 ? errorDocumentBytes + 1 : errorBodyBytes;
        }
    }
    if (mode_ != Mode::keep) {
        return;
    }
    if (keptCount_ < limit_) {
        // The count covers bytes already handed over, so take() makes no room for later parts of
        // the body.
        const QByteArray more = reply_->read(limit_ - keptCount_);
        keptCount_ += more.size();
        kept_ += more;
    }
    if (reply_->bytesAvailable() <= 0) {
        return;
    }
    // Ends as soon as skip() makes no progress, so a failing reply cannot spin here.
    for (qint64 rest = reply_->bytesAvailable(); rest > 0 && reply_->skip(rest) > 0;) {
        rest = reply_->bytesAvailable();
    }
    if (!dropped_) {
        dropped_ = true;
        if (status_ < 200 || status_ > 299) {
            QOV_LOG(warn) << "Reply body of HTTP status " << status_ << " longer than " << limit_
                          << " bytes: the rest is dropped";
        }
    }
}

void keepBodyStart(QNetworkReply* reply, bool leaveSuccessBodies) {
    if (reply->findChild<BodyKeeper*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        new BodyKeeper(reply, leaveSuccessBodies);
    }
}

QByteArray bodyStart(QNetworkReply* reply, int limit) {
    auto* keeper = reply->findChild<BodyKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (keeper != nullptr && keeper->keeps()) {
        return keeper->take(limit);
    }
    return reply->read(limit);
}

} // namespace qov::cloud

#include "moc_ReplyBody.cpp"
