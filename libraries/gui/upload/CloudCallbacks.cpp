/*
 * Drives the upload of an exam as a chain of asynchronous answers: sharing information, cineloops,
 * status, images per series, the cloud's check of the series, and finally the queued transfers.
 * Each callback, on the delegator's thread, evaluates one answer and makes the next callback
 * before it starts the next request. The state of the chain travels in the lambdas' captures,
 * while results leave as signals of the delegator. Callbacks built with `onStep` also hold a step
 * of the upload's attempt, so the attempt stays open while an answer is outstanding, and they do
 * nothing more after a cancellation or a change of user.
 */
#include "gui/upload/CloudCallbacks.h"

#include "core/log/Log.h"
#include "core/patient/IStorage.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/cloud/link/ICloud.h"
#include "gui/exammodels/ExamContent.h"
#include "gui/patient/SplitExam.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/UploadAttempt.h"

#include <algorithm>
#include <exception>
#include <string>

namespace qov::exam {

// The capture's id serves as the id of its raw item; the path is what the store is asked for
// later.
std::vector<std::pair<QUuid, QString>> rawCaptures(const Series& series) {
    std::vector<std::pair<QUuid, QString>> result;
    for (const RawDataEntry& entry : rawDataEntries(series)) {
        result.emplace_back(entry.captureId, entry.path);
    }
    return result;
}

} // namespace qov::exam

namespace qov::upload {

namespace {

/// A callback that runs `f` with the delegator on its thread, and not at all once it is gone.
template <class F>
WeakFunctionPost<CloudDelegator, F> onDelegator(CloudDelegator* delegator, F f) {
    // The callback holds the queue weakly, so an outstanding answer does not keep it alive.
    return WeakFunctionPost<CloudDelegator, F>(
        std::weak_ptr<const FunctionQueue>(delegator->functionQueue()), delegator, std::move(f));
}

std::string text(const QString& s) {
    return s.toStdString();
}
std::string text(const cloud::Error& error) {
    return cloud::errorString(error).toStdString();
}
// For log lines; this form has braces, unlike the one `findS3Info` searches for.
std::string text(const QUuid& id) {
    return id.toByteArray().toStdString();
}

// Makes the items known before anything about them is. 0 of 0 stands for an unknown size, which
// `Accumulator` takes as a reason to hold back the success of the whole upload.
void announce(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID,
              const std::vector<QUuid>& items) {
    for (const QUuid& item : items) {
        Q_EMIT d->progress(uploadID, examID, item, 0, 0);
    }
}

/// The items of a series; a series without any stands as one item under its own id, so
/// that its upload still has an end to report.
std::vector<QUuid> itemIDs(const QUuid& seriesID, const std::vector<exam::CineRef>& cines,
                           const std::vector<std::pair<QUuid, QString>>& raws) {
    std::vector<QUuid> ids;
    for (const exam::CineRef& cine : cines) {
        ids.push_back(cine.id);
    }
    for (const auto& raw : raws) {
        ids.push_back(raw.first);
    }
    if (ids.empty()) {
        ids.push_back(seriesID);
    }
    return ids;
}

/// The end of a series that had nothing to send: the cloud holds it now.
void seriesWithoutItemsDone(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID,
                            const QUuid& seriesID) {
    // The figures are no byte counts. The item was announced with 0 of 0, and any equal pair above
    // 0 makes it count as complete; 100 of 100 does.
    Q_EMIT d->progress(uploadID, examID, seriesID, 100, 100);
    Q_EMIT d->succeeded(uploadID, examID, seriesID);
}

/// Sets aside the items the cloud holds already (those without an S3 info): reported
/// uploaded and removed from the list.
template <class Item>
void filterList(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID,
                const QUuid& seriesID, std::vector<Item>& items,
                const std::vector<cloud::S3Info>& infos, const char* kind) {
    // Moves the items that have an S3 info to the front, in their old order, and returns the start
    // of the others. With 5 items and infos for 2 of them, `left` is 2 and the last 3 are reported
    // as uploaded.
    const auto held = std::stable_partition(items.begin(), items.end(), [&](const Item& item) {
        return findS3Info(infos, item.first) != nullptr;
    });
    const auto left = static_cast<std::size_t>(held - items.begin());
    QOV_LOG(info) << "Exam " << text(examID) << ", series " << text(seriesID) << " has "
                  << items.size() - left << " of " << items.size() << " " << kind
                  << " with no S3 info (these have been uploaded already), and " << left
                  << " left to upload";
    for (auto it = held; it != items.end(); ++it) {
        Q_EMIT d->progress(uploadID, examID, it->first, 100, 100);
        Q_EMIT d->succeeded(uploadID, examID, it->first);
    }
    // Erased only after the loop above, which still reads the ids of these items.
    items.erase(held, items.end());
}

// Turns an exception from starting a request into a failure of `itemID`. It covers just the call
// itself: an error in the answer reaches the callback as an argument. Since `call` runs before
// this returns, callers may capture their locals by reference.
void guarded(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID, const QUuid& itemID,
             const char* service, const char* action, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        QOV_LOG(fatal) << service << " failed to " << action << " for exam " << text(examID) << ": "
                       << e.what();
        Q_EMIT d->failed(uploadID, examID, itemID);
    }
}

/// The body of a callback that the upload's attempt waits for: it runs `f`, then ends
/// the step (after `f` began the steps that follow). Once the signed-in user has changed, or
/// the attempt was cancelled, it only ends the step: the upload goes no further and reports
/// nothing.
template <class F>
struct StepBody {
    // Shared, because copies of the callback must all refer to the one step that was begun for
    // them.
    std::shared_ptr<UploadAttempt::Step> step;
    // The generation at the time the callback was made, compared with the current one when it
    // runs.
    std::uint64_t userGeneration;
    F f;

    template <class... Args>
    void operator()(CloudDelegator* d, const Args&... args) const {
        // The destructor ends the step on every way out, also when `f` throws. As it runs after
        // `f`, the steps that `f` began are already counted; ended earlier, the attempt could look
        // finished between two links of the chain.
        struct Finish {
            UploadAttempt::Step& step;
            ~Finish() { step.finish(); }
        } finish{*step};
        if (d->userGeneration() == userGeneration && !step->attempt().cancelled()) {
            f(d, args...);
        }
    }
};

/// As `onDelegator`, for an answer or a transfer end of the upload's current attempt.
template <class F>
WeakFunctionPost<CloudDelegator, StepBody<F>>
onStep(CloudDelegator* delegator, const QUuid& uploadID, const ExamPtr& exam, F f) {
    // The step begins here, when the callback is made, and not when it runs. A callback therefore
    // has to be made before its request is sent or put off, or the attempt would not wait for it.
    auto step = std::make_shared<UploadAttempt::Step>(delegator->attempt(uploadID, exam));
    return onDelegator(delegator,
                       StepBody<F>{std::move(step), delegator->userGeneration(), std::move(f)});
}

} // namespace

// `action` completes the log line "The exam store failed to ...", so it is worded as a verb
// phrase.
void callStore(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID, const QUuid& itemID,
               const char* action, const std::function<void()>& call) {
    guarded(d, uploadID, examID, itemID, "The exam store", action, call);
}

void callCloud(CloudDelegator* d, const QUuid& uploadID, const QUuid& examID, const QUuid& itemID,
               const char* action, const std::function<void()>& call) {
    guarded(d, uploadID, examID, itemID, "The cloud", action, call);
}

// Matches by the key: the first info whose key contains the id wins. The id is written without
// braces and in lower case, as Qt does, and the search minds the case, so a key with an upper-case
// id is not found. The result points into `infos` and must not outlive it; null means no match.
const cloud::S3Info* findS3Info(const std::vector<cloud::S3Info>& infos, const QUuid& id) {
    const QString needle = id.toString(QUuid::WithoutBraces);
    const auto it = std::find_if(infos.begin(), infos.end(), [&](const cloud::S3Info& info) {
        return info.key.contains(needle, Qt::CaseSensitive);
    });
    return it == infos.end() ? nullptr : &*it;
}

// The first link of the chain. Missing sharing information does not stop the upload: the error is
// logged and an empty `Share` is used instead.
ShareCallback makeShareCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                const ExamPtr& exam) {
    return onStep(
        delegator, uploadID, exam,
        [uploadID, exam](CloudDelegator* d, const MaybeError& error, const SharePtr& share) {
            if (error) {
                QOV_LOG(warn) << "Unable to load sharing information for exam " << text(exam->id)
                              << ": " << text(*error);
            }
            const SharePtr used = share ? share : std::make_shared<const exam::Share>();
            // No series are known at this point, so a failure is reported under the exam's own id
            // as the item.
            callStore(d, uploadID, exam->id, exam->id, "load cineloops", [&] {
                d->store()->loadCines(exam->id, makeCinesCallback(d, uploadID, exam, used));
            });
        });
}

// Splits the exam into series and asks for their status. An error here ends the upload, unlike in
// the share and status steps, because without the cineloops there is nothing to match the captures
// against.
CinesCallback makeCinesCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                const ExamPtr& exam, const SharePtr& share) {
    return onStep(delegator, uploadID, exam,
                  [uploadID, exam, share](CloudDelegator* d, const MaybeError& error,
                                          const std::vector<exam::CineStatus>& cines) {
                      if (error) {
                          QOV_LOG(fatal) << "Unable to load cineloops for exam with ID "
                                         << text(exam->id) << ": " << text(*error);
                          Q_EMIT d->failed(uploadID, exam->id, exam->id);
                          return;
                      }
                      std::vector<exam::Series> split;
                      // The split is no store call and so is not covered by `callStore`; it needs
                      // its own handler to report the failure.
                      try {
                          split = exam::splitExam(*exam);
                      } catch (const std::exception& e) {
                          QOV_LOG(fatal) << "Unable to split exam with ID " << text(exam->id)
                                         << ": " << e.what();
                          Q_EMIT d->failed(uploadID, exam->id, exam->id);
                          return;
                      }
                      auto list = std::make_shared<std::vector<SeriesPtr>>();
                      std::vector<QUuid> ids;
                      for (exam::Series& series : split) {
                          // The id is copied before the next line moves the series away.
                          ids.push_back(series.sessionId);
                          list->push_back(std::make_shared<const exam::Series>(std::move(series)));
                      }
                      SharePtr used = share;
                      // A share with video that names no captures gets those of the exam filled
                      // in, but only if the exam is a single series. With two or more series it
                      // stays as it is. The filling is done on a copy, since the `Share` is const
                      // and held by others too.
                      if (share->video && share->captures.empty() && list->size() == 1) {
                          auto filled = std::make_shared<exam::Share>(*share);
                          for (const exam::Capture& capture : list->front()->captures) {
                              filled->captures.push_back(capture.id.toString(QUuid::WithoutBraces));
                          }
                          used = filled;
                      }
                      callStore(d, uploadID, exam->id, exam->id, "load status", [&] {
                          d->store()->loadStatus(
                              ids, makeStatusCallback(d, uploadID, exam, used, cines, list));
                      });
                  });
}

// Works out the items of the series, announces them all and then asks for the images one series at
// a time. An error in the status is logged and does not stop the upload.
StatusCallback makeStatusCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                  const ExamPtr& exam, const SharePtr& share,
                                  const std::vector<exam::CineStatus>& cines,
                                  const SeriesListPtr& series) {
    return onStep(
        delegator, uploadID, exam,
        [uploadID, exam, share, cines, series](CloudDelegator* d, const MaybeError& error,
                                               const std::map<QUuid, exam::StatusEntry>&) {
            if (error) {
                QOV_LOG(warn) << "Unable to load status for exam with ID " << text(exam->id) << ": "
                              << text(*error);
            }
            // Runs parallel to `series`: `relevant[i]` holds the cines of `(*series)[i]`, which
            // both loops below rely on.
            std::vector<std::vector<exam::CineRef>> relevant;
            for (const SeriesPtr& s : *series) {
                relevant.push_back(findRelevantCines(*s, cines));
            }
            // Every item of every series counts from now on, so that the exam is not judged
            // uploaded while a later series is still unchecked.
            for (std::size_t i = 0; i < series->size(); ++i) {
                const exam::Series& s = *(*series)[i];
                announce(d, uploadID, exam->id,
                         itemIDs(s.sessionId, relevant[i], exam::rawCaptures(s)));
            }
            for (std::size_t i = 0; i < series->size(); ++i) {
                std::vector<QUuid> cineIDs;
                // Keeps the order of `relevant[i]`, because the image bundles are later matched to
                // the cines by position.
                for (const exam::CineRef& cine : relevant[i]) {
                    cineIDs.push_back(cine.id);
                }
                // From here on a failure is reported under the series' id, so that the other
                // series go their own way.
                callStore(d, uploadID, exam->id, (*series)[i]->sessionId, "load images", [&] {
                    d->store()->loadImages(exam->id, cineIDs, false,
                                           makeLoadImagesCallback(d, uploadID, exam, share,
                                                                  relevant[i], (*series)[i]));
                });
            }
        });
}

// Collects the cines that the captures of a series refer to, in order of first use and without
// repeats. If captures A and B share cine 1 and C has cine 2, the result is 1, 2. A cine that the
// store did not list is logged and left out, and the series goes on without it; it is logged again
// for each further context that names it, since only kept cines are recognised as repeats.
std::vector<exam::CineRef> findRelevantCines(const exam::Series& series,
                                             const std::vector<exam::CineStatus>& cines) {
    std::vector<exam::CineRef> result;
    for (const exam::Capture& capture : series.captures) {
        for (const exam::Context& context : capture.contexts) {
            const QUuid& id = context.cine.id;
            // Captures of one freeze share its cine, which is one item to send.
            if (std::any_of(result.begin(), result.end(),
                            [&](const exam::CineRef& kept) { return kept.id == id; })) {
                continue;
            }
            const auto found = std::find_if(cines.begin(), cines.end(),
                                            [&](const exam::CineStatus& c) { return c.id == id; });
            if (found == cines.end()) {
                QOV_LOG(error) << "Unable to find cine " << text(id) << " for exam "
                               << text(series.examId) << " series " << text(series.sessionId)
                               << " capture " << text(capture.id);
                continue;
            }
            result.push_back(exam::CineRef{found->id, found->dateTime});
        }
    }
    return result;
}

// Takes the images of one series and asks the cloud whether it has that series already.
ImagesCallback makeLoadImagesCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                      const ExamPtr& exam, const SharePtr& share,
                                      const std::vector<exam::CineRef>& cines,
                                      const SeriesPtr& series) {
    return onStep(delegator, uploadID, exam,
                  [uploadID, exam, share, cines, series](CloudDelegator* d, const MaybeError& error,
                                                         const ImageBundles& images) {
                      if (error) {
                          QOV_LOG(fatal) << "Unable to load images for exam with ID "
                                         << text(exam->id) << ": " << text(*error);
                          Q_EMIT d->failed(uploadID, exam->id, series->sessionId);
                          return;
                      }
                      // Bundle i belongs to cine i. With differing counts the next step would pair
                      // wrongly or read past the end of `images`, so the series fails here.
                      if (images.size() != cines.size()) {
                          QOV_LOG(fatal)
                              << "Mismatch between number of cines (" << cines.size() << ") and "
                              << "number of image bundles (" << images.size() << ") for exam ID "
                              << text(exam->id);
                          Q_EMIT d->failed(uploadID, exam->id, series->sessionId);
                          return;
                      }
                      // Its step begins now: the attempt waits while the request does.
                      CheckCallback answer =
                          makeCheckUploadCallback(d, uploadID, exam, series, share, cines, images);
                      // The request may run after this callback has returned, so it takes what it
                      // needs by value. For the same reason `callCloud` sits inside it: a guard
                      // around this line would not catch an exception thrown then.
                      d->askCloudAfterSignIn([d, uploadID, exam, series, answer] {
                          callCloud(d, uploadID, exam->id, series->sessionId, "check a series",
                                    [&] { d->cloud().checkUpload(*series, answer); });
                      });
                  });
}

// Decides what is left to send for a series. If the cloud does not know it, it is created and its
// items are sent in full; if the cloud knows it, the infos name the items still missing, and only
// these are queued. Other errors either fail the series or put the exam back in the queue.
CheckCallback makeCheckUploadCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                      const ExamPtr& exam, const SeriesPtr& series,
                                      const SharePtr& share,
                                      const std::vector<exam::CineRef>& cines,
                                      const ImageBundles& images) {
    return onStep(
        delegator, uploadID, exam,
        [uploadID, exam, series, share, cines, images](CloudDelegator* d,
                                                       const MaybeCloudError& error,
                                                       const std::vector<cloud::S3Info>& infos) {
            std::vector<CineItem> cineItems;
            // The earlier check of the counts makes `images[i]` valid for each cine.
            for (std::size_t i = 0; i < cines.size(); ++i) {
                cineItems.emplace_back(cines[i].id, images[i]);
            }
            std::vector<RawItem> rawItems = exam::rawCaptures(*series);
            for (const CineItem& item : cineItems) {
                Q_EMIT d->progress(uploadID, exam->id, item.first, 0, 0);
            }
            for (const RawItem& item : rawItems) {
                Q_EMIT d->progress(uploadID, exam->id, item.first, 0, 0);
            }
            const QUuid& seriesID = series->sessionId;
            // Noted before the filtering, which can empty the lists as well. Later on it tells a
            // series that never had items from one whose items are all in the cloud.
            const bool withoutItems = cineItems.empty() && rawItems.empty();
            if (withoutItems) {
                Q_EMIT d->progress(uploadID, exam->id, seriesID, 0, 0);
            }
            if (error) {
                if (error->type == cloud::ErrorType::notFound) {
                    QOV_LOG(info) << "Series has not been uploaded for exam " << text(exam->id)
                                  << ", series " << text(seriesID);
                    // Made before the request is put off, so that its step already holds the
                    // attempt open while the sign-in is awaited.
                    CheckCallback answer =
                        makeUploadExamCallback(d, uploadID, exam, seriesID, cineItems, rawItems);
                    d->askCloudAfterSignIn([d, uploadID, exam, series, cines, images, share,
                                            answer] {
                        callCloud(d, uploadID, exam->id, series->sessionId, "create a series", [&] {
                            d->cloud().uploadExam(series, cines, images, share, answer);
                        });
                    });
                    return;
                }
                QOV_LOG(error) << "Error while checking if exam " << text(exam->id) << ", series "
                               << text(seriesID) << " has been uploaded: " << text(*error);
                // These two kinds end in a reported failure. The remaining ones are taken up by
                // another attempt under the same upload id, and no failure is signalled for them
                // here.
                if (error->type == cloud::ErrorType::loggedWithError ||
                    error->type == cloud::ErrorType::serverError) {
                    Q_EMIT d->failed(uploadID, exam->id, seriesID);
                } else {
                    d->requeueAfterAttempt(exam, uploadID);
                }
                return;
            }
            // Both lists are cut down to the items with an info, which is also what `queueUploads`
            // expects. With 2 cines, 1 raw and one info for the first cine, 1 cine and no raw
            // remain, matching the 1 info.
            filterList(d, uploadID, exam->id, seriesID, cineItems, infos, "cines");
            filterList(d, uploadID, exam->id, seriesID, rawItems, infos, "raws");
            if (cineItems.empty() && rawItems.empty()) {
                QOV_LOG(info) << "Exam " << text(exam->id)
                              << " has no additional items to be uploaded to S3";
                if (withoutItems) {
                    seriesWithoutItemsDone(d, uploadID, exam->id, seriesID);
                }
                return;
            }
            queueUploads(d, uploadID, exam, seriesID, cineItems, rawItems, infos);
        });
}

// Handles the answer to creating a series. Nothing was in the cloud before, so the lists go on
// unfiltered and an info is expected for each item.
CheckCallback makeUploadExamCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                     const ExamPtr& exam, const QUuid& seriesID,
                                     const std::vector<CineItem>& cineItems,
                                     const std::vector<RawItem>& rawItems) {
    return onStep(delegator, uploadID, exam,
                  [uploadID, exam, seriesID, cineItems,
                   rawItems](CloudDelegator* d, const MaybeCloudError& error,
                             const std::vector<cloud::S3Info>& infos) {
                      if (error) {
                          QOV_LOG(error) << "Error while uploading exam " << text(exam->id)
                                         << ", series " << text(seriesID) << ": " << text(*error);
                          Q_EMIT d->failed(uploadID, exam->id, seriesID);
                          return;
                      }
                      queueUploads(d, uploadID, exam, seriesID, cineItems, rawItems, infos);
                  });
}

// Starts the transfers of a series, given as many infos as there are items. Cines can be queued at
// once. For a raw item the store must first find the file, so it is queued from
// `makeFilenameCallback`.
void queueUploads(CloudDelegator* d, const QUuid& uploadID, const ExamPtr& exam,
                  const QUuid& seriesID, const std::vector<CineItem>& cineItems,
                  const std::vector<RawItem>& rawItems, const std::vector<cloud::S3Info>& infos) {
    // A differing count means that the answer does not fit the items. The series then fails as a
    // whole, before any transfer has been queued.
    if (infos.size() != cineItems.size() + rawItems.size()) {
        QOV_LOG(fatal) << "Mismatch between number of S3Infos (" << infos.size()
                       << "), and sum of cines to upload (" << cineItems.size() << ")"
                       << " and raw captures (" << rawItems.size() << ") for exam ID "
                       << text(exam->id) << ".";
        Q_EMIT d->failed(uploadID, exam->id, seriesID);
        return;
    }
    // Of the two callers here, just the one for a newly created series can arrive with both lists
    // empty; the check's callback has returned before that.
    if (cineItems.empty() && rawItems.empty()) {
        seriesWithoutItemsDone(d, uploadID, exam->id, seriesID);
        return;
    }
    for (const RawItem& raw : rawItems) {
        callStore(d, uploadID, exam->id, raw.first, "find a raw data file", [&] {
            d->store()->filePath(
                raw.second, makeFilenameCallback(d, uploadID, exam, raw.first, raw.second, infos));
        });
    }
    for (const CineItem& cine : cineItems) {
        // Equal counts do not prove that the keys match. An item without its info fails alone, and
        // the loop goes on with the others.
        const cloud::S3Info* info = findS3Info(infos, cine.first);
        if (!info) {
            QOV_LOG(warn) << "Could not find S3Info for cineID (" << text(cine.first)
                          << ") from examID (" << text(exam->id) << ").";
            Q_EMIT d->failed(uploadID, exam->id, cine.first);
            continue;
        }
        // `info` points into the caller's vector, so the queued transfer gets a copy of its own.
        // Making the result callback here opens a step, which keeps the attempt waiting until the
        // transfer has ended.
        Q_EMIT d->queueCineUpload(cine.first, cine.second,
                                  std::make_shared<const cloud::S3Info>(*info),
                                  makeProgressCallback(d, uploadID, exam->id, cine.first),
                                  makeResultCallback(d, uploadID, exam, cine.first), uploadID);
    }
}

// Queues a raw item once its file is found. The infos are captured as a copy, because the answer
// arrives after `queueUploads` has returned.
PathCallback makeFilenameCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                  const ExamPtr& exam, const QUuid& captureID,
                                  const QString& fileName,
                                  const std::vector<cloud::S3Info>& infos) {
    return onStep(
        delegator, uploadID, exam,
        [uploadID, exam, captureID, fileName, infos](CloudDelegator* d, const MaybeError& error,
                                                     const QString& path) {
            if (error) {
                QOV_LOG(fatal) << "Error: (" << text(*error)
                               << ") while retreiving the filepath for filename (" << text(fileName)
                               << ").";
                Q_EMIT d->failed(uploadID, exam->id, captureID);
                return;
            }
            const cloud::S3Info* info = findS3Info(infos, captureID);
            if (!info) {
                QOV_LOG(error) << "Could not find S3Info for captureID (" << text(captureID)
                               << ") from examID (" << text(exam->id) << ").";
                Q_EMIT d->failed(uploadID, exam->id, captureID);
                return;
            }
            // Being made inside this callback, the transfer's step begins before the step of the
            // path lookup ends, so the attempt has no gap in between.
            Q_EMIT d->queueRawUpload(path, std::make_shared<const cloud::S3Info>(*info),
                                     makeProgressCallback(d, uploadID, exam->id, captureID),
                                     makeResultCallback(d, uploadID, exam, captureID), uploadID);
        });
}

// Built with `onDelegator` and not with `onStep`: it can run many times during one transfer, and a
// step ends with the first run of its callback. It therefore checks the user and the cancellation
// itself.
cloud::CallbackProgress makeProgressCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                             const QUuid& examID, const QUuid& itemID) {
    // What a cancelled attempt's transfers still report is not shown.
    return onDelegator(delegator, [uploadID, examID, itemID,
                                   generation = delegator->userGeneration(),
                                   attempt = delegator->currentAttempt(uploadID)](
                                      CloudDelegator* d, qint64 sent, qint64 total) {
        // A total of 0 is dropped, since it would set the item back to an unknown size. Where
        // there was no current attempt when the callback was made, `attempt` is null and counts as
        // not cancelled.
        if (total >= 1 && d->userGeneration() == generation && !(attempt && attempt->cancelled())) {
            Q_EMIT d->progress(uploadID, examID, itemID, sent, total);
        }
    });
}

// The end of one transfer. An error fails this item; a timeout or an unreachable host also has the
// exam queued again under the same upload id, so that a retry can still complete it.
cloud::Callback makeResultCallback(CloudDelegator* delegator, const QUuid& uploadID,
                                   const ExamPtr& exam, const QUuid& itemID) {
    return onStep(delegator, uploadID, exam,
                  [uploadID, exam, itemID](CloudDelegator* d, const MaybeCloudError& error) {
                      if (!error) {
                          Q_EMIT d->succeeded(uploadID, exam->id, itemID);
                          return;
                      }
                      QOV_LOG(fatal) << "Unable to upload images to S3 for exam " << text(exam->id)
                                     << ": " << text(*error);
                      // Signalled before the requeue, so the failure is known first and the
                      // retry's reports come after it.
                      Q_EMIT d->failed(uploadID, exam->id, itemID);
                      if (error->type == cloud::ErrorType::operationTimedOut ||
                          error->type == cloud::ErrorType::hostNotReachable) {
                          QOV_LOG(info) << "Retrying cloud upload " << text(exam->id);
                          // Called while this transfer's step is still open, as `StepBody`
                          // finishes it after this body returns; the current attempt therefore
                          // cannot have ended yet.
                          d->requeueAfterAttempt(exam, uploadID);
                      }
                  });
}

} // namespace qov::upload
