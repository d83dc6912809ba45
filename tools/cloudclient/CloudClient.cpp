/*
 * Turns cloud operations into HTTPS requests and hands the values of each reply, or an error, to a
 * completion. A public method fills a Call and gives it with a callback to Impl::call, which posts
 * it to the client's own thread; there Impl::send builds the request, watches it with an
 * inactivity timer and completes the shared result. Most callbacks come from `reading`, which
 * parses the body into a tuple and spreads it over the completion's arguments. The API address and
 * the token are read at sending time, and sign-in and sign-out change them from their callbacks on
 * that same thread. The constructor returns once the thread's queue exists; the destructor waits
 * until running calls have ended.
 */
#include "tools/cloudclient/CloudClient.h"

#include "core/exam/Share.h"
#include "core/metaqt/JsonRecord.h"
#include "core/thread/AsyncResult.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/link/ReplyBody.h"
#include "gui/cloud/records/CloudJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace qov::cloudclient {

namespace {

// QUuid's default text has braces around it, which would end up in the URL paths and the JSON ids
// alike.
QString plain(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// Keeps the order and any duplicates. An empty list gives [], so uploadExam's "cines" and "raws"
// keys are present even with nothing to name.
QJsonArray ids(const std::vector<QUuid>& list) {
    QJsonArray array;
    for (const QUuid& id : list) {
        array.append(plain(id));
    }
    return array;
}

// An unset video or public message leaves its key out instead of writing null; "captures" is
// written even when it is empty.
QJsonObject shareObject(const exam::Share& share) {
    QJsonObject object;
    QJsonArray captures;
    for (const QString& capture : share.captures) {
        captures.append(capture);
    }
    object.insert("captures", captures);
    if (share.video) {
        object.insert("video",
                      QJsonObject{{"email", share.video->email}, {"title", share.video->title}});
    }
    if (share.publicMessage) {
        object.insert("publicMessage", *share.publicMessage);
    }
    return object;
}

/// The S3 infos of a reply body, read strictly.
std::vector<cloud::S3Info> readInfos(const QByteArray& body) {
    // A body that is not JSON, an empty one included, ends in an exception, which `reading` turns
    // into the completion's error.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error("Invalid JSON: " + parseError.errorString().toStdString());
    }
    std::vector<cloud::S3Info> infos;
    // A body holding a single object is passed on as an object, so readAny decides whether it can
    // stand for the list.
    json::readAny(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
                  infos, boost::none, true);
    return infos;
}

/// A reply's body, read once the call has succeeded.
using Raw = AsyncResult<void(const boost::optional<cloud::Error>&, const QByteArray&)>;
using RawCallback = std::function<void(const boost::optional<cloud::Error>&, const QByteArray&)>;

// One request as the caller's thread describes it, before any network object exists. The defaults
// stand for a signed-in GET without a body, so getReviewers sets the path alone, while signIn
// replaces nearly everything.
struct Call {
    QByteArray verb = "GET";
    // Starts with a slash: `send` strips the slashes at the end of the base and joins the two as
    // they are.
    QString path; ///< appended to the base's path
    // Unset, neither a body nor a content type is sent; an empty object still sends {}, as signOut
    // does.
    boost::optional<QJsonObject> body;
    QUrl base;              ///< empty: the API address of the sign-in
    bool authorised = true; ///< sends the token, and needs one
    QStringList hidden;     ///< texts never to appear in an error (a password)
};

// Callers look their keys up in the result without checking that they exist: a missing key yields
// an undefined value, which the isObject, isString and isArray checks that follow refuse.
QJsonObject objectOf(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw std::runtime_error("Expected a JSON object");
    }
    return document.object();
}

// `what` only names the list in the error, as in "Expected a JSON array of probes". A missing key
// arrives here as an undefined value and fails the same way.
QJsonArray arrayOf(const QJsonValue& value, const char* what) {
    if (!value.isArray()) {
        throw std::runtime_error(std::string("Expected a JSON array of ") + what);
    }
    return value.toArray();
}

// The shared const vector lets a completion keep the records after it returns without copying
// them.
template <class R>
std::shared_ptr<const std::vector<R>> listOf(const QJsonValue& value, const char* what) {
    return std::make_shared<const std::vector<R>>(
        cloud::listFromJson<R>(arrayOf(value, what), false));
}

// For replies whose body is the array itself. The parse error is not asked for: a malformed body
// gives a document that is no array, so a null value reaches arrayOf and throws there.
template <class R>
std::shared_ptr<const std::vector<R>> listReply(const QByteArray& body, const char* what) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return listOf<R>(document.isArray() ? QJsonValue(document.array()) : QJsonValue(), what);
}

// Throws instead of returning null, so a reply that reads well brings the completion a user it can
// dereference.
cloud::UserPtr userOf(const QJsonValue& value) {
    if (!value.isObject()) {
        throw std::runtime_error("Expected a user object");
    }
    return std::make_shared<const cloud::UserInfo>(
        cloud::fromJson<cloud::UserInfo>(value.toObject(), false));
}

/// Hands the values that `parse` reads from a successful reply to the completion, or the
/// error with empty values; a reply that cannot be read is an error too.
template <class Completion, class Parse>
RawCallback reading(Completion completion, Parse parse) {
    // `parse` must return a tuple whose elements fit the completion's arguments after the error,
    // in order. The tuple must also be default-constructible, since a failure passes its empty
    // values: null pointers, empty texts, an id of 0.
    return [completion = std::move(completion), parse = std::move(parse)](
               const boost::optional<cloud::Error>& error, const QByteArray& body) {
        using Values = decltype(parse(body));
        Values values{};
        boost::optional<cloud::Error> failure = error;
        if (!failure) {
            try {
                values = parse(body);
            } catch (const std::exception& e) {
                failure = cloud::Error{cloud::ErrorType::exceptionOcurred,
                                       QStringLiteral("Unreadable reply: ") +
                                           QString::fromUtf8(e.what())};
                values = Values{};
            }
        }
        // A tuple (token, user, probes) becomes completion(failure, token, user, probes). The call
        // stands outside the try block, so an exception thrown by the completion is not mistaken
        // for an unreadable reply and does not lead to a second call.
        std::apply([&](const auto&... v) { completion(failure, v...); }, values);
    };
}

/// The text itself and, when it differs, the form it takes inside this client's JSON
/// bodies, so that a peer echoing a body back cannot bring it into an error text.
QStringList secretForms(const QString& text) {
    QStringList forms{text};
    // The text is written as an array of one element, and the two characters at each end are cut
    // off. The password a"b gives ["a\"b"], 8 bytes, of which the 4 from index 2 remain: a\"b. For
    // abc the written form equals the text, so the list keeps one entry.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    const QString written = QString::fromUtf8(array.mid(2, array.size() - 4));
    if (written != text) {
        forms.append(written);
    }
    return forms;
}

bool usable(const QUrl& url) {
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

} // namespace

// After construction the public calls touch just `queue` and `accountChanges` from the caller's
// thread; the address, the token and the network object belong to the client's thread, which is
// why they need no lock.
struct CloudClient::Impl {
    // Read and written on the client's thread only, once it runs.
    QUrl api;
    // Empty means that nobody is signed in; `send` then refuses authorised calls.
    QString token;
    /// The account change (a sign-in or a sign-out, counted by `accountChanges`) that set
    /// `api` and `token`; 0: the constructor's.
    std::uint64_t tokenSetBy = 0;
    /// Raised by each sign-in and sign-out asked, on the caller's thread: only the one asked
    /// last may set the token, so an earlier sign-in answered late sets nothing.
    std::atomic<std::uint64_t> accountChanges{0};
    // Set before the thread starts and not changed afterwards, so the client's thread reads it
    // without a lock.
    int inactivityMs;
    std::unique_ptr<QThread> thread;
    /// Made on the client's thread; requests go there through it, so that ThreadSanitizer
    /// sees each hand-over (Qt's own queued calls are invisible to it).
    std::unique_ptr<FunctionQueue> queue;
    std::future<void> finished; ///< set once the client's thread has closed its network
    // Made by the first request that passes the checks in `send`, because a Qt object must be used
    // on the thread it lives on. ClientThread::run deletes it there as well.
    QNetworkAccessManager* network = nullptr;

    // The result is shared because the posted function, the time-out handler and the finished
    // handler all hold it, and whichever of them ends the call completes it. The raw `this` stays
    // valid, as the destructor waits for the thread before the Impl goes.
    void call(Call request, RawCallback done) {
        auto result = std::make_shared<Raw>(std::move(done));
        queue->post([this, request = std::move(request), result] { send(request, result); });
    }

    // Both upload calls get their S3 infos through here; the one-element tuple becomes the single
    // value after the error in UploadCallback.
    void post(const QString& path, const QJsonObject& body, UploadCallback completion) {
        Call request;
        request.verb = "POST";
        request.path = path;
        request.body = body;
        call(std::move(request), reading(std::move(completion), [](const QByteArray& reply) {
                 return std::make_tuple(readInfos(reply));
             }));
    }

    // Runs on the client's thread. A refused call completes at once, without a network request; an
    // accepted one completes later, from the time-out or from the reply's finished signal.
    void send(const Call& request, const std::shared_ptr<Raw>& result) {
        // The address is looked up now, not when the call was asked. signIn and createAccount
        // bring their own base, since `api` changes only after a sign-in has succeeded.
        const QUrl base = request.base.isEmpty() ? api : request.base;
        if (!usable(base)) {
            result->setError(
                cloud::Error{cloud::ErrorType::exceptionOcurred,
                             QStringLiteral("Refusing to call a URL that is not HTTPS")});
            return;
        }
        // The token is also the one of this moment: a call sent before a sign-in's reply has been
        // handled goes out with the previous token, or ends here if there is none.
        if (request.authorised && token.isEmpty()) {
            result->setError(cloud::notSignedIn(QString()));
            return;
        }
        if (!network) {
            network = new QNetworkAccessManager;
        }
        QUrl url = base;
        QString basePath = base.path();
        // Avoids a double slash. With the base path /v1/ and the request path /user the result is
        // /v1/user; a base path of / shrinks to nothing and gives /user.
        while (basePath.endsWith('/')) {
            basePath.chop(1);
        }
        url.setPath(basePath + request.path);
        QNetworkRequest httpRequest(url);
        // A redirect is answered as a failure: followed, it would carry the token or the
        // password to whatever host it names.
        httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
        if (request.authorised) {
            httpRequest.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        }
        QNetworkReply* reply = nullptr;
        if (request.body) {
            httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            reply = network->sendCustomRequest(
                httpRequest, request.verb,
                QJsonDocument(*request.body).toJson(QJsonDocument::Compact));
        } else {
            reply = network->sendCustomRequest(httpRequest, request.verb);
        }
        // A child of the reply, so it goes away with it and cannot fire for a reply already
        // deleted.
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        // Divided as a floating-point number for the message: 30000 reads as 30 seconds, 1500 as
        // 1.5.
        const int limit = inactivityMs;
        QObject::connect(timer, &QTimer::timeout, reply, [reply, result, limit] {
            // The error is set before the abort, because aborting emits `finished`: its handler
            // then finds the result done and leaves it alone. The other way round, the caller
            // would see a cancelled request instead of a time-out.
            result->setError(cloud::Error{
                cloud::ErrorType::operationTimedOut,
                QStringLiteral("No data transferred for %1 seconds").arg(limit / 1000.0)});
            reply->abort();
        });
        // start() without an argument uses the interval given by start(limit) below. Each progress
        // signal moves the deadline, so the limit is on silence and not on the whole duration: a
        // long upload may run far beyond it as long as data moves.
        const auto restart = [timer] { timer->start(); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
        timer->start(limit);
        // A failed call's body is kept only as far as its error shows it.
        cloud::keepBodyStart(reply, true);
        // The token is copied while the request is being sent. A sign-in or sign-out handled
        // before the reply may replace it, and the error text must still leave out the one this
        // request carried.
        QStringList hidden = request.hidden;
        hidden.append(token);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, result, hidden] {
            // Deleted later, not now, since this runs inside one of the reply's own signals.
            reply->deleteLater();
            // The time-out has already completed the call.
            if (result->isDone()) {
                return;
            }
            // Without an HTTP response the attribute is missing and reads as 0, which lies outside
            // the successful range.
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The network error alone is not enough: a redirect that is not followed can finish
            // without one, and its status, 307 for example, is what marks it as failed.
            const bool ok = reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299;
            if (!ok) {
                if (auto error = cloud::parsePostError(reply, hidden)) {
                    result->setError(error);
                    return;
                }
            }
            (*result)(boost::none, reply->readAll());
        });
    }
};

namespace {

// The client's thread: its queue is made there, its event loop runs the requests, and on
// the way out every call still running completes, with the cancelled request's error.
class ClientThread final : public QThread {
public:
    explicit ClientThread(CloudClient::Impl& client) : client_(client) {}

    // Set once `queue` is assigned; the constructor waits for it, because Impl::call posts to that
    // queue without checking it.
    std::promise<void> ready;
    std::promise<void> finished;

private:
    void run() override {
        {
            // Gives the queue an object that lives on this thread. The inner block destroys it
            // before `finished` is set, so the destructor goes on only after that.
            QObject anchor;
            client_.queue = FunctionQueue::create(&anchor);
            ready.set_value();
            exec();
            if (client_.network) {
                // Replies are children of their manager. findChildren returns a list of its own,
                // so handlers run by abort() do not disturb the loop. Those handlers complete the
                // pending calls while the Impl still exists.
                for (QNetworkReply* reply : client_.network->findChildren<QNetworkReply*>()) {
                    reply->abort();
                }
            }
            // The event loop has ended, so deleting the manager is what frees the replies whose
            // handlers asked for deleteLater.
            delete client_.network;
            client_.network = nullptr;
        }
        finished.set_value();
    }

    CloudClient::Impl& client_;
};

} // namespace

// The address, token and limit are set before the thread starts, so the thread sees them without
// further synchronisation. Waiting for `ready` does the same in the other direction for the queue.
CloudClient::CloudClient(const QUrl& api, const QString& token, int inactivityMs)
    : impl_(std::make_unique<Impl>()) {
    impl_->api = api;
    impl_->token = token;
    impl_->inactivityMs = inactivityMs;
    auto thread = std::make_unique<ClientThread>(*impl_);
    // Both futures are taken while the thread still has its own type; `impl_->thread` holds it as
    // a plain QThread, which knows nothing of the promises.
    std::future<void> ready = thread->ready.get_future();
    impl_->finished = thread->finished.get_future();
    thread->start();
    ready.wait();
    impl_->thread = std::move(thread);
}

// Calls still running complete with an error on the client's thread before this returns, so
// whatever their completions refer to must live until then. Must not run on the client's thread,
// for instance inside a completion: it would wait for itself.
CloudClient::~CloudClient() {
    impl_->thread->quit();
    impl_->finished.wait();
    // The future covers the thread's work; this covers the end of the thread itself, as a QThread
    // must not be destroyed while it runs.
    impl_->thread->wait();
}

// The ids are turned into text before this returns, so the series need not outlive the call. A 404
// reaches the completion as an error.
void CloudClient::checkUpload(const exam::Series& series, UploadCallback completion) {
    impl_->post("/series/" + plain(series.sessionId) + "/check",
                QJsonObject{{"exam", plain(series.examId)}}, std::move(completion));
}

// Sends a description of the exam, not its pictures: the body names cines and raw data by id, and
// the reply brings the S3 infos.
void CloudClient::uploadExam(const std::shared_ptr<const exam::Series>& series,
                             const std::vector<exam::CineRef>& cines,
                             const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                             const std::shared_ptr<const exam::Share>& share,
                             UploadCallback completion) {
    std::vector<QUuid> cineIDs;
    for (const exam::CineRef& cine : cines) {
        cineIDs.push_back(cine.id);
    }
    // Only captures that have raw data are named: of three captures where just the second has
    // some, "raws" holds that one id.
    std::vector<QUuid> raws;
    for (const exam::Capture& capture : series->captures) {
        if (capture.rawData) {
            raws.push_back(capture.id);
        }
    }
    QJsonObject body{{"exam", plain(series->examId)},
                     {"application", series->application},
                     {"probeModel", series->probeModel},
                     {"cines", ids(cineIDs)},
                     {"raws", ids(raws)}};
    // Without a share the key holds {}, which differs from a real share, whose object has at least
    // "captures".
    body.insert("share", share ? shareObject(*share) : QJsonObject());
    impl_->post("/series/" + plain(series->sessionId), body, std::move(completion));
}

// Goes to `apiUrl`, not to the current address, and sends no token. Until the reply has been read
// well, the previous user's address and token stay in force.
void CloudClient::signIn(const QUrl& apiUrl, const QString& userName, const QString& password,
                         SignInCallback completion) {
    Call request;
    request.verb = "POST";
    request.path = "/auth/signin";
    request.body = QJsonObject{{"username", userName}, {"password", password}};
    request.base = apiUrl;
    request.authorised = false;
    request.hidden = secretForms(password);
    Impl* impl = impl_.get();
    // Numbered when asked, not when answered. If sign-in 1 is answered after sign-in 2 was asked,
    // 1 no longer equals the counter and sets nothing, though its own completion still receives
    // its token and user.
    const std::uint64_t asked = ++impl->accountChanges;
    // Runs on the client's thread: the calls that follow act for the new user, unless another
    // sign-in or a sign-out was asked since.
    auto signedIn = [impl, apiUrl, asked, completion = std::move(completion)](
                        const boost::optional<cloud::Error>& error, const QByteArray& token,
                        const cloud::UserPtr& user, const cloud::ProbesPtr& probes) {
        if (!error && asked == impl->accountChanges.load()) {
            // Set before the completion runs, so that calls made from inside it are already sent
            // as the new user.
            impl->api = apiUrl;
            impl->token = QString::fromUtf8(token);
            impl->tokenSetBy = asked;
        }
        completion(error, token, user, probes);
    };
    impl_->call(std::move(request), reading(std::move(signedIn), [](const QByteArray& body) {
                    const QJsonObject object = objectOf(body);
                    const QJsonValue token = object.value("token");
                    // An empty token is refused because `send` takes it to mean that nobody is
                    // signed in.
                    if (!token.isString() || token.toString().isEmpty()) {
                        throw std::runtime_error("Missing token");
                    }
                    return std::make_tuple(
                        token.toString().toUtf8(), userOf(object.value("user")),
                        listOf<cloud::ProbeInfo>(object.value("probes"), "probes"));
                }));
}

// Without a user the completion runs at once, on the caller's thread, and nothing is sent.
void CloudClient::getUserImage(const cloud::UserPtr& userInfo, UserImageCallback completion) {
    if (!userInfo) {
        completion(cloud::notSignedIn(QString()), 0, QByteArray());
        return;
    }
    // Captured so that the completion can tell whose picture arrived; the body is passed on
    // unparsed. On an error the id is 0, from the empty values of `reading`.
    const int id = userInfo->id;
    Call request;
    request.path = QStringLiteral("/users/%1/image").arg(id);
    impl_->call(std::move(request), reading(std::move(completion), [id](const QByteArray& body) {
                    return std::make_tuple(id, body);
                }));
}

void CloudClient::signOut(Completion completion) {
    Call request;
    request.verb = "POST";
    request.path = "/auth/signout";
    request.body = QJsonObject();
    Impl* impl = impl_.get();
    // Taking a number also cancels sign-ins that are still unanswered: theirs no longer equals the
    // counter.
    const std::uint64_t asked = ++impl->accountChanges;
    impl_->call(std::move(request),
                [impl, asked, completion = std::move(completion)](
                    const boost::optional<cloud::Error>& error, const QByteArray&) {
                    // A sign-in asked after it and answered first keeps its token.
                    if (impl->tokenSetBy < asked) {
                        // The error is not looked at: the token is forgotten even when the service
                        // could not be reached. `api` stays as it is.
                        impl->token.clear();
                        impl->tokenSetBy = asked;
                    }
                    completion(error);
                });
}

// Does not sign in: the address and the token keep their values, and the reply's body is ignored.
void CloudClient::createAccount(const QUrl& apiUrl, const QString& userName,
                                const QString& password, bool acceptedNewsLetter,
                                Completion completion) {
    Call request;
    request.verb = "POST";
    request.path = "/accounts";
    request.body = QJsonObject{
        {"username", userName}, {"password", password}, {"newsletter", acceptedNewsLetter}};
    request.base = apiUrl;
    request.authorised = false;
    request.hidden = secretForms(password);
    impl_->call(std::move(request),
                [completion = std::move(completion)](const boost::optional<cloud::Error>& error,
                                                     const QByteArray&) { completion(error); });
}

// The reply has the form of a sign-in's without the token, and reading it changes nothing in the
// client.
void CloudClient::getUserSettings(UserSettingsCallback completion) {
    Call request;
    request.path = "/user";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    const QJsonObject object = objectOf(body);
                    return std::make_tuple(
                        userOf(object.value("user")),
                        listOf<cloud::ProbeInfo>(object.value("probes"), "probes"));
                }));
}

// Both lists must be there: if "pictures" is missing, the whole reply counts as unreadable and the
// reviewers are not delivered either.
void CloudClient::getReviewers(ReviewersCallback completion) {
    Call request;
    request.path = "/reviewers";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    const QJsonObject object = objectOf(body);
                    return std::make_tuple(
                        listOf<cloud::Reviewer>(object.value("reviewers"), "reviewers"),
                        listOf<cloud::UserPictureLink>(object.value("pictures"), "pictures"));
                }));
}

// An empty array gives an empty list, while an error gives a null pointer, so the completion has
// to look at the error before the list.
void CloudClient::getDicomServers(DicomServersCallback completion) {
    Call request;
    request.path = "/dicomservers";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    return std::make_tuple(listReply<cloud::DicomServer>(body, "DICOM servers"));
                }));
}

void CloudClient::getAnnotationBundles(AnnotationBundlesCallback completion) {
    Call request;
    request.path = "/annotationbundles";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    return std::make_tuple(
                        listReply<cloud::AnnotationBundle>(body, "annotation bundles"));
                }));
}

void CloudClient::getProtocols(ProtocolsCallback completion) {
    Call request;
    request.path = "/protocols";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    return std::make_tuple(listReply<cloud::Protocol>(body, "protocols"));
                }));
}

// The token goes to the completion alone; the client's own token is untouched.
void CloudClient::getSingleUseToken(int userId, SingleUseTokenCallback completion) {
    Call request;
    request.verb = "POST";
    request.path = QStringLiteral("/users/%1/singleusetoken").arg(userId);
    request.body = QJsonObject();
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    const QJsonValue token = objectOf(body).value("token");
                    if (!token.isString()) {
                        throw std::runtime_error("Missing token");
                    }
                    return std::make_tuple(token.toString());
                }));
}

void CloudClient::getUploadRegions(UploadRegionsCallback completion) {
    Call request;
    request.path = "/uploadregions";
    impl_->call(std::move(request), reading(std::move(completion), [](const QByteArray& body) {
                    const QJsonValue regions = objectOf(body).value("regions");
                    if (!regions.isObject()) {
                        throw std::runtime_error("Expected an object of regions");
                    }
                    auto record = std::make_shared<cloud::DataUploadRegion>();
                    const QJsonObject object = regions.toObject();
                    // One region that is not a string fails the whole reply, with its name in the
                    // error, so no partial record is delivered.
                    for (auto it = object.begin(); it != object.end(); ++it) {
                        if (!it.value().isString()) {
                            throw std::runtime_error("Node '" + it.key().toStdString() +
                                                     "': expected a string");
                        }
                        record->regions.emplace(it.key().toStdString(), it.value().toString());
                    }
                    // Filled while still mutable, then converted, so that the tuple holds the
                    // pointer type the callback takes.
                    return std::make_tuple(cloud::DataUploadRegionPtr(std::move(record)));
                }));
}

} // namespace qov::cloudclient
