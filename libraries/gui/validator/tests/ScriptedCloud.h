/*
 * Takes the place of the real cloud so that a test decides when and how each request ends. Every
 * override appends its name to one shared list, which makes the order across different kinds of
 * request comparable, and arguments a test may want to check are kept from the latest call. The
 * completion then goes to the slot for its kind of request, which either runs it inside the call
 * or holds it until the test takes it. The two upload overrides only record their names; their
 * callback is never run.
 */
#pragma once

// A cloud whose calls are recorded and whose completions the test calls itself, at once
// (an answer set beforehand) or later (taken from the pending list).

#include "gui/cloud/link/ICloud.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>

namespace qov::test {

template <class Callback>
struct ScriptedOp {
    // Oldest first: when two sign-ins are under way, the first take() returns the completion of
    // the earlier one and the second take() that of the later one.
    std::deque<Callback> pending;
    /// When set, answers each call at once.
    std::function<void(const Callback&)> answer;

    // The answer is looked up at the moment of the call. Setting one afterwards does not release
    // completions that are already pending; the test still has to take those by hand.
    void call(Callback completion) {
        if (answer) {
            answer(completion);
        } else {
            pending.push_back(std::move(completion));
        }
    }
    // Needs a pending completion, because front() on an empty deque is undefined. A slot with an
    // answer set queues nothing, so take() does not go together with answer.
    Callback take() {
        Callback completion = std::move(pending.front());
        pending.pop_front();
        return completion;
    }
};

class ScriptedCloud : public cloud::ICloud {
public:
    QStringList calls;
    QUrl apiUrl;
    QString userName;
    QString password;
    bool newsLetter = false;
    // Overwritten by each token request, like the address and credentials above, so only the
    // latest request can be checked.
    int tokenUserId = 0;

    ScriptedOp<SignInCallback> signIns;
    ScriptedOp<UserImageCallback> images;
    ScriptedOp<Completion> signOuts;
    ScriptedOp<Completion> accounts;
    ScriptedOp<UserSettingsCallback> settings;
    ScriptedOp<ReviewersCallback> reviewers;
    ScriptedOp<DicomServersCallback> servers;
    ScriptedOp<AnnotationBundlesCallback> bundles;
    ScriptedOp<ProtocolsCallback> protocols;
    ScriptedOp<SingleUseTokenCallback> tokens;
    ScriptedOp<UploadRegionsCallback> regions;

    void uploadExam(const std::shared_ptr<const exam::Series>&, const std::vector<exam::CineRef>&,
                    const std::vector<std::shared_ptr<const patient::LoadedImages>>&,
                    const std::shared_ptr<const exam::Share>&, UploadCallback) override {
        calls << "uploadExam";
    }
    void checkUpload(const exam::Series&, UploadCallback) override { calls << "checkUpload"; }
    void signIn(const QUrl& api, const QString& user, const QString& secret,
                SignInCallback completion) override {
        calls << "signIn";
        apiUrl = api;
        userName = user;
        password = secret;
        signIns.call(std::move(completion));
    }
    void getUserImage(const cloud::UserPtr&, UserImageCallback completion) override {
        calls << "getUserImage";
        images.call(std::move(completion));
    }
    void signOut(Completion completion) override {
        calls << "signOut";
        signOuts.call(std::move(completion));
    }
    void createAccount(const QUrl& api, const QString& user, const QString& secret,
                       bool acceptedNewsLetter, Completion completion) override {
        calls << "createAccount";
        apiUrl = api;
        userName = user;
        password = secret;
        newsLetter = acceptedNewsLetter;
        accounts.call(std::move(completion));
    }
    void getUserSettings(UserSettingsCallback completion) override {
        calls << "getUserSettings";
        settings.call(std::move(completion));
    }
    void getReviewers(ReviewersCallback completion) override {
        calls << "getReviewers";
        reviewers.call(std::move(completion));
    }
    void getDicomServers(DicomServersCallback completion) override {
        calls << "getDicomServers";
        servers.call(std::move(completion));
    }
    void getAnnotationBundles(AnnotationBundlesCallback completion) override {
        calls << "getAnnotationBundles";
        bundles.call(std::move(completion));
    }
    void getProtocols(ProtocolsCallback completion) override {
        calls << "getProtocols";
        protocols.call(std::move(completion));
    }
    void getSingleUseToken(int userId, SingleUseTokenCallback completion) override {
        calls << "getSingleUseToken";
        tokenUserId = userId;
        tokens.call(std::move(completion));
    }
    void getUploadRegions(UploadRegionsCallback completion) override {
        calls << "getUploadRegions";
        regions.call(std::move(completion));
    }

    /// Every refresh step answers with the error.
    void failRefresh(const cloud::Error& error) {
        // The lambdas stay installed after this method returns, so each holds its own copy of the
        // error. Assigning one slot's answer afterwards replaces that step alone, which is how a
        // test lets a single step succeed among failing ones.
        settings.answer = [error](const UserSettingsCallback& c) { c(error, nullptr, nullptr); };
        reviewers.answer = [error](const ReviewersCallback& c) { c(error, nullptr, nullptr); };
        servers.answer = [error](const DicomServersCallback& c) { c(error, nullptr); };
        bundles.answer = [error](const AnnotationBundlesCallback& c) { c(error, nullptr); };
        protocols.answer = [error](const ProtocolsCallback& c) { c(error, nullptr); };
    }
};

} // namespace qov::test
