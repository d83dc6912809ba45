/*
 * Turns sign-in, sign-out, account creation and the fetching of a user's records into asynchronous
 * cloud calls whose answers are reported as signals. A state machine separates signed in from
 * signed out and walks the fetch steps in a fixed order: entering a step sends its request, and
 * operationComplete moves on to the next. Callbacks are wrapped by post and share the state in
 * Impl. Requests that can be overtaken copy a counter when they are sent and compare it when the
 * answer lands, so a late answer cannot overwrite newer state.
 */
#include "gui/validator/Validator.h"

#include "core/log/Log.h"
#include "core/qt/StateMachine.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/cloud/link/CloudEndpoint.h"
#include "gui/cloud/link/CloudError.h"
#include "gui/cloud/link/ICloud.h"
#include "gui/cloud/records/CloudUrl.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QState>
#include <QStateMachine>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace qov {

namespace {

// Folds the cloud's error types into three texts for the user. The detail is lost here, so callers
// log errorText before they show this message.
QString userErrorMessage(cloud::ErrorType type) {
    switch (type) {
    case cloud::ErrorType::accessDenied:
    case cloud::ErrorType::invalidToken:
        return Validator::tr("The username or password is incorrect");
    case cloud::ErrorType::operationTimedOut:
    case cloud::ErrorType::hostNotReachable:
        return Validator::tr(
            "Cannot connect to the Quorvel Cloud. Check your internet connection.");
    // Types without a case of their own land here, including ones added to the enum later.
    default:
        return Validator::tr("An internal error occurred. Check your internet connection.");
    }
}

std::string errorText(const cloud::Error& error) {
    return cloud::errorString(error).toStdString();
}

std::string urlText(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo).toStdString();
}

/// A query value with every delimiter of a query encoded, so that it reads back whole.
QString queryValue(const QString& value) {
    // Only @ and : are exempt from encoding, besides letters, digits and the unreserved marks. For
    // example a&b@c becomes a%26b@c; a bare & would end the value and begin another query item.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "@:"));
}

} // namespace

struct Validator::Impl {
    Confirm confirm;
    bool validating = false;
    bool creatingAccount = false;
    QString resultMessage;
    std::shared_ptr<FunctionQueue> queue;
    cloud::ICloud& cloud;
    // Null once a sign-out is confirmed, which is before the machine leaves signedInState. Code
    // that needs the user must test this pointer, not the state.
    cloud::UserPtr user;
    QUrl mainUrl;
    bool refreshingSettings = false;
    bool invalidToken = false;
    /// Raised by each confirmed sign-out: answers to requests of an earlier sign-in are
    /// dropped.
    std::uint64_t generation = 0;
    /// Raised by each sign-out and each sign-in over a signed-in user: answers to the refresh
    /// chain of the user before are dropped.
    std::uint64_t chain = 0;
    /// Raised by each sign-in asked: the answer of one asked before the last is dropped, so
    /// the account is the last one asked for and the sign-in stays under way until it ends.
    std::uint64_t signIns = 0;
    // Set by buildMachine. Callbacks ask it whether the machine has really arrived in the
    // signed-out state, which happens after the cloud answers the sign-out, not when the user
    // confirms it.
    QState* signedOutState = nullptr;

    Impl(Confirm c, std::shared_ptr<FunctionQueue> q, cloud::ICloud& cl, cloud::UserPtr u,
         const QUrl& url)
        : confirm(std::move(c)), queue(std::move(q)), cloud(cl), user(std::move(u)), mainUrl(url) {}
};

// The wrapped function receives the validator as its first argument. The cast lets the const
// openCloudWebsite use callbacks that take a non-const pointer. The return type is deduced, so
// this definition must stay above the first use.
template <class F>
auto Validator::post(F f) const {
    return WeakFunctionPost<Validator, F>(impl_->queue, const_cast<Validator*>(this), std::move(f));
}

Validator::Validator(Confirm confirm, std::shared_ptr<FunctionQueue> queue, cloud::ICloud& cloud,
                     std::shared_ptr<const cloud::UserInfo> user, const QUrl& mainUrl,
                     QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(std::move(confirm), std::move(queue), cloud,
                                                    std::move(user), mainUrl)) {
    cloud::registerCloudTypes();
    QOV_LOG(info) << "Using " << urlText(impl_->mainUrl) << " as the validation endpoint.";
    // Must come after impl_ is filled, because the initial state depends on whether a user was
    // passed in.
    buildMachine();
}

Validator::~Validator() = default;

void Validator::buildMachine() {
    using statemachine::makeState;
    auto* machine = new QStateMachine(this);
    QState* signedOutState = makeState(machine, "signedOutState", __FILE__, __LINE__, __func__);
    impl_->signedOutState = signedOutState;
    QState* signedInState = makeState(machine, "signedInState", __FILE__, __LINE__, __func__);
    machine->setInitialState(impl_->user ? signedInState : signedOutState);
    signedInState->addTransition(this, &Validator::signedOut, signedOutState);

    // The steps are children of signedInState, so its own transitions apply whichever step is
    // active: a sign-out or a new sign-in can interrupt the chain at any point.
    QState* idleState = makeState(signedInState, "idleState", __FILE__, __LINE__, __func__);
    QState* getUserSettingsState =
        makeState(signedInState, "getUserSettingsState", __FILE__, __LINE__, __func__);
    QState* getReviewersState =
        makeState(signedInState, "getReviewersState", __FILE__, __LINE__, __func__);
    QState* getDicomServersState =
        makeState(signedInState, "getDicomServersState", __FILE__, __LINE__, __func__);
    QState* getAnnotationState =
        makeState(signedInState, "getAnnotationState", __FILE__, __LINE__, __func__);
    QState* getProtocolsState =
        makeState(signedInState, "getProtocolsState", __FILE__, __LINE__, __func__);
    // Used when signedInState itself is entered, as at a start with a known user. A sign-in
    // targets getReviewersState directly and so bypasses idle.
    signedInState->setInitialState(idleState);

    // Skips getUserSettingsState, because the sign-in answer has already delivered the user and
    // the probes that this step would fetch.
    signedOutState->addTransition(this, &Validator::validationSuccess, getReviewersState);
    // A sign-in over a signed-in user (possibly another one) fetches that user's lists: the
    // ones held are the last user's.
    signedInState->addTransition(this, &Validator::validationSuccess, getReviewersState);
    // Only idleState reacts to this signal, so a refresh asked for while the steps are running or
    // while signed out starts nothing and is not remembered.
    idleState->addTransition(this, &Validator::refreshSettingsStart, getUserSettingsState);
    // The steps share one completion signal. It advances just the active step, so a request must
    // emit it once, and an outdated answer must not emit it while a newer chain runs.
    getUserSettingsState->addTransition(this, &Validator::operationComplete, getReviewersState);
    getReviewersState->addTransition(this, &Validator::operationComplete, getDicomServersState);
    getDicomServersState->addTransition(this, &Validator::operationComplete, getAnnotationState);
    getAnnotationState->addTransition(this, &Validator::operationComplete, getProtocolsState);
    getProtocolsState->addTransition(this, &Validator::operationComplete, idleState);

    connect(
        idleState, &QState::activeChanged, idleState,
        [this](bool active) { setRefreshingSettings(!active); }, Qt::DirectConnection);

    // The user is stored before the signal goes out, so the validator already holds the new record
    // when listeners run. newUserInfo also requests the user's picture.
    bindStep(getUserSettingsState, "refreshing settings", &cloud::ICloud::getUserSettings,
             [](Validator* self, const cloud::UserPtr& user, const cloud::ProbesPtr& probes) {
                 self->newUserInfo(user);
                 emit self->settingsRefresh(user, probes);
             });
    bindStep(getReviewersState, "refreshing reviewers", &cloud::ICloud::getReviewers,
             [](Validator* self, const cloud::ReviewersPtr& reviewers,
                const cloud::UserPictureLinksPtr& links) {
                 emit self->reviewersRefresh(reviewers);
                 emit self->reviewerPictureLinksRefresh(links);
             });
    bindStep(getDicomServersState, "refreshing DICOM servers", &cloud::ICloud::getDicomServers,
             [](Validator* self, const cloud::DicomServersPtr& servers) {
                 emit self->dicomServersRefresh(servers);
             });
    bindStep(getAnnotationState, "refreshing annotation bundles",
             &cloud::ICloud::getAnnotationBundles,
             [](Validator* self, const cloud::AnnotationBundlesPtr& bundles) {
                 emit self->annotationBundlesRefresh(bundles);
             });
    bindStep(getProtocolsState, "refreshing protocols", &cloud::ICloud::getProtocols,
             [](Validator* self, const cloud::ProtocolsPtr& protocols) {
                 emit self->protocolsRefresh(protocols);
             });
    // Starting is asynchronous: the initial state is entered once the event loop runs, not by the
    // time the constructor returns.
    machine->start();
}

// Callback is deduced from the signature of the ICloud method, and the generic handler accepts
// however many values it delivers. One template therefore serves steps with one result and steps
// with two; success must take the same values after the validator.
template <class Callback, class Success>
void Validator::bindStep(QState* state, const char* description,
                         void (cloud::ICloud::*operation)(Callback), Success success) {
    connect(
        state, &QState::entered, state,
        [this, description, operation, success] {
            // Read on each entry, not once at binding, since the number changes between runs. If a
            // step starts at 4 and a sign-out raises the counter to 5, the answer still carries 4
            // and its records are not published.
            const std::uint64_t chain = impl_->chain;
            auto handle = [description, success, chain](Validator* self,
                                                        const boost::optional<cloud::Error>& error,
                                                        const auto&... values) {
                if (chain == self->impl_->chain) {
                    // An error is reported, yet the chain still moves on below, so one failed
                    // request costs its own records and not those of the later steps.
                    if (error) {
                        self->reportError(*error, description);
                    } else {
                        self->setInvalidToken(false);
                        success(self, values...);
                    }
                } else if (!self->impl_->signedOutState->active()) {
                    // The chain of a newer sign-in runs: an old step must not advance it.
                    return;
                }
                // Reached after a success, after a reported error, and by an outdated answer while
                // signed out. In that last case no transition of signedOutState listens for it, so
                // the machine stays put.
                emit self->operationComplete();
            };
            (impl_->cloud.*operation)(Callback(post(std::move(handle))));
        },
        Qt::DirectConnection);
}

bool Validator::validating() const {
    return impl_->validating;
}

bool Validator::creatingAccount() const {
    return impl_->creatingAccount;
}

QString Validator::resultMessage() const {
    return impl_->resultMessage;
}

QUrl Validator::mainUrl() const {
    return impl_->mainUrl;
}

bool Validator::refreshingSettings() const {
    return impl_->refreshingSettings;
}

bool Validator::invalidToken() const {
    return impl_->invalidToken;
}

// The field is stored before the signal is emitted, so a slot that calls the getter sees the new
// value, and setting an equal value emits nothing. The setters below keep the same rule.
void Validator::setValidating(bool value) {
    if (impl_->validating != value) {
        impl_->validating = value;
        emit validatingChanged(value);
    }
}

void Validator::setCreatingAccount(bool value) {
    if (impl_->creatingAccount != value) {
        impl_->creatingAccount = value;
        emit creatingAccountChanged(value);
    }
}

void Validator::setResultMessage(const QString& value) {
    if (impl_->resultMessage != value) {
        impl_->resultMessage = value;
        emit resultMessageChanged(value);
    }
}

void Validator::setMainUrl(const QUrl& value) {
    if (impl_->mainUrl != value) {
        impl_->mainUrl = value;
        emit mainUrlChanged(value);
    }
}

void Validator::setRefreshingSettings(bool value) {
    if (impl_->refreshingSettings != value) {
        impl_->refreshingSettings = value;
        emit refreshingSettingsChanged(value);
    }
}

void Validator::setInvalidToken(bool value) {
    if (impl_->invalidToken != value) {
        impl_->invalidToken = value;
        emit invalidTokenChanged(value);
    }
}

// The signal is emitted from the event loop, after the caller has returned. Passing this as the
// context drops the timer if the validator is destroyed first.
void Validator::refreshSettings() {
    QTimer::singleShot(0, this, [this] { emit refreshSettingsStart(); });
}

// A cloud that cannot be reached is logged at trace level only and leaves invalidToken as it was,
// because it says nothing about the token. description completes the phrase "Error when".
void Validator::reportError(const cloud::Error& error, const char* description) {
    if (error.type == cloud::ErrorType::operationTimedOut ||
        error.type == cloud::ErrorType::hostNotReachable) {
        QOV_LOG(trace) << "Could not reach cloud when " << description << ": " << errorText(error);
        return;
    }
    if (error.type == cloud::ErrorType::invalidToken) {
        setInvalidToken(true);
    }
    QOV_LOG(error) << "Error when " << description << ": " << errorText(error);
}

// Length is tested first, then one match among the three rules is enough: abcdef is refused, while
// abcdeF, abcde1 and abcde! pass. An underscore counts as a word character for \W, so abcde_ is
// refused.
QString Validator::passwordError(QString password) {
    constexpr int minimumLength = 6;
    if (password.size() < minimumLength) {
        return tr("Password must be at least %n characters", "Character count", minimumLength);
    }
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    static const QRegularExpression special(QStringLiteral("\\W"));
    for (const QRegularExpression* rule : {&upper, &digit, &special}) {
        if (rule->match(password).hasMatch()) {
            return QString();
        }
    }
    return tr("Password must contain at least 1 uppercase letter, digit, or special character");
}

// Looks only at the first @ and asks for at least one character on each side; the rest of the
// address is not examined.
QString Validator::emailError(QString address) {
    const int at = address.indexOf(QLatin1Char('@'));
    if (at < 0) {
        return tr("Email address does not contain @");
    }
    if (at == 0) {
        return tr("Email address has nothing before @");
    }
    // For a@b the index is 1 and 2 < 3 holds, so it passes. For a@ the test is 2 < 2, which falls
    // through to the last message.
    if (at + 1 < address.size()) {
        return QString();
    }
    return tr("Email address has nothing after @");
}

void Validator::clearResultMessage() {
    setResultMessage(QString());
}

// The page is resolved against the default cloud address, not mainUrl, so it stays the same when
// the user is signed in to another host. openForgotPassword does likewise.
void Validator::openHelp() {
    QDesktopServices::openUrl(
        cloud::defaultCloudUrl().resolved(QUrl(QStringLiteral("contact-us/"))));
}

void Validator::openForgotPassword() {
    QDesktopServices::openUrl(
        cloud::defaultCloudUrl().resolved(QUrl(QStringLiteral("reset/password_reset/"))));
}

void Validator::validate(QString userName, QString password) {
    signIn(cloud::defaultCloudUrl(), userName, password);
}

void Validator::developerSignIn(QUrl host, QString userName, QString password) {
    // The password must never travel in the clear nor to a host that carries credentials.
    if (host.scheme() != QLatin1String("https") || host.host().isEmpty() ||
        !host.userInfo().isEmpty()) {
        // One message covers all three refusals. Returning here leaves validating and the sign-in
        // counter untouched, so a sign-in already under way goes on.
        setResultMessage(tr("The cloud address must start with https://"));
        return;
    }
    signIn(host, userName, password);
}

// Shared by validate and developerSignIn. It does not check the host, so a caller that accepts one
// from outside must do that first.
void Validator::signIn(const QUrl& host, const QString& userName, const QString& password) {
    setValidating(true);
    setResultMessage(QString());
    QOV_LOG(info) << "Attempting to sign in to " << urlText(host);
    const std::uint64_t generation = impl_->generation;
    const std::uint64_t asked = ++impl_->signIns;
    impl_->cloud.signIn(
        cloud::apiUrl(host), userName, password,
        post([host, generation, asked](Validator* self, const boost::optional<cloud::Error>& error,
                                       const QByteArray& token, const cloud::UserPtr& user,
                                       const cloud::ProbesPtr& probes) {
            // Tested before anything is changed: the sign-out has already cleared validating, and
            // a newer sign-in may have set it again since.
            if (generation != self->impl_->generation) {
                return;
            }
            // With two requests numbered 1 and 2, answer 1 meets a counter of 2 and is dropped.
            // validating stays true, because answer 2 is still awaited.
            if (asked != self->impl_->signIns) {
                QOV_LOG(info) << "Dropped the answer of a sign-in that a later one replaced";
                return;
            }
            self->setValidating(false);
            // A failure changes only the message and validating. A user who was already signed in
            // stays so, and the running fetch chain continues.
            if (error) {
                QOV_LOG(info) << "Failed to log in: " << errorText(*error);
                self->setResultMessage(userErrorMessage(error->type));
                return;
            }
            self->setInvalidToken(false);
            // While signed out there is no chain to disown. Otherwise the number must rise before
            // validationSuccess, so that getReviewersState captures the new one and the old steps
            // no longer match.
            if (!self->impl_->signedOutState->active()) {
                ++self->impl_->chain;
            }
            self->newUserInfo(user);
            // Stored before validationSuccess, so listeners that read mainUrl already get the new
            // host. The address kept is the host itself, not the API address the request went to.
            self->setMainUrl(host);
            emit self->validationSuccess(host, token, user, probes);
        }));
}

// Called after a sign-in and after a settings refresh. The user is replaced at once, while the
// picture follows later through newUserImage; a failed fetch is only logged and emits nothing.
void Validator::newUserInfo(const cloud::UserPtr& userInfo) {
    impl_->user = userInfo;
    const std::uint64_t generation = impl_->generation;
    impl_->cloud.getUserImage(
        impl_->user, post([generation](Validator* self, const boost::optional<cloud::Error>& error,
                                       int id, const QByteArray& image) {
            if (generation != self->impl_->generation) {
                return;
            }
            if (error) {
                QOV_LOG(trace) << "Failed to fetch user image: " << errorText(*error);
                return;
            }
            emit self->newUserImage(id, image);
        }));
}

// Tries to open the site with a single-use token and the user's email in the query. Without a
// user, or when the token request fails, it opens the plain main address instead.
void Validator::openCloudWebsite() const {
    if (!impl_->user) {
        QDesktopServices::openUrl(impl_->mainUrl);
        return;
    }
    const std::uint64_t generation = impl_->generation;
    impl_->cloud.getSingleUseToken(
        impl_->user->id,
        post([generation](Validator* self, const boost::optional<cloud::Error>& error,
                          const QString& token) {
            if (generation != self->impl_->generation) {
                return;
            }
            if (error) {
                QOV_LOG(info) << "Failed to fetch single-use token: " << errorText(*error);
                QDesktopServices::openUrl(self->impl_->mainUrl);
                return;
            }
            const cloud::UserPtr user = self->impl_->user;
            // The query needs a user name as well as the token, so an empty email ends here and no
            // page is opened.
            if (!user || user->email.isEmpty()) {
                QOV_LOG(info) << "Fetch single-use token but user signed out";
                return;
            }
            // Works on a copy, so the token never enters mainUrl, which is published as a property
            // and could be written to the log.
            QUrl url = self->impl_->mainUrl;
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("token"), queryValue(token));
            query.addQueryItem(QStringLiteral("username"), queryValue(user->email));
            url.setQuery(query);
            // A null string removes the fragment together with its #, while an empty non-null one
            // would leave the # behind.
            url.setFragment(QString());
            QDesktopServices::openUrl(url);
        }));
}

void Validator::onCheckUploadRegions() {
    impl_->cloud.getUploadRegions(
        post([](Validator* self, const boost::optional<cloud::Error>& error,
                const cloud::DataUploadRegionPtr& regions) {
            if (error) {
                self->reportError(*error, "obtaining upload regions");
                return;
            }
            self->setInvalidToken(false);
            // A null answer is passed on as an empty map, so listeners need no null check. After
            // an error no signal is sent at all.
            emit self->uploadRegionsRefresh(regions ? regions->regions
                                                    : std::map<std::string, QString>());
        }));
}

void Validator::signOut() {
    if (!impl_->confirm(tr("Are you sure you want to sign out?"), QString())) {
        return;
    }
    // Both counters rise before the request is sent, so answers that arrive while the sign-out is
    // still under way are already outdated. Declining the question above changes nothing.
    ++impl_->generation;
    ++impl_->chain;
    // Needed here because the answer of a pending sign-in is now dropped before it reaches its own
    // setValidating(false); the flag would otherwise stay true.
    setValidating(false);
    setCreatingAccount(false);
    setResultMessage(QString());
    impl_->user.reset();
    setMainUrl(cloud::defaultCloudUrl());
    impl_->cloud.signOut(post([](Validator* self, const boost::optional<cloud::Error>& error) {
        if (error) {
            QOV_LOG(error) << "Error when signing out: " << errorText(*error);
        }
        // Emitted after an error too: the user has already been cleared locally, and the machine
        // leaves signedInState only on this signal.
        emit self->signedOut();
    }));
}

// Creates the account on the default cloud but does not sign in, since the address must be
// confirmed first. passwordError and emailError are not called here, so a caller that wants those
// checks runs them beforehand.
void Validator::createAccount(QString userName, QString password, bool acceptedNewsLetter) {
    setCreatingAccount(true);
    setResultMessage(QString());
    impl_->cloud.createAccount(
        cloud::apiUrl(cloud::defaultCloudUrl()), userName, password, acceptedNewsLetter,
        post([](Validator* self, const boost::optional<cloud::Error>& error) {
            // Cleared ahead of the error test so that both outcomes end the busy state before
            // their message appears.
            self->setCreatingAccount(false);
            if (error) {
                QOV_LOG(info) << "Failed to create account: " << errorText(*error);
                self->setResultMessage(userErrorMessage(error->type));
                return;
            }
            self->setResultMessage(
                tr("Please check your email to confirm your account before logging in"));
            emit self->accountCreated();
        }));
}

} // namespace qov

#include "moc_Validator.cpp"
