#pragma once

// One exam along the application road, over loopback peers: the scanner (Bluetooth LE
// advertisement and secure channel on the fake stack, TLS commands and UDP frames from the
// scanner peer), the phone's Wi-Fi from the fake host, the exam store, DICOM's storescp and
// the cloud peers. Each stage drives the composition as a user would and waits for what the
// stage must show; it answers an empty text, or what went wrong. The staged test and the
// exam command run the same stages.

#include "tools/approot/Composition.h"
#include "tools/approot/ScannerSite.h"

#include "core/exam/Exam.h"
#include "core/log/Hub.h"
#include "gui/cloud/records/DicomServer.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace qov::test {
class FakeHost;
} // namespace qov::test

namespace qov::bluetooth::fake {
class Stack;
} // namespace qov::bluetooth::fake

namespace qov {
class UserSettingsCache;
class Validator;
} // namespace qov

namespace qov::model {
class CurrentExam;
} // namespace qov::model

namespace qov::cloudpeer {
class Hold;
} // namespace qov::cloudpeer

namespace qov::approot {

// A sanitizer's build runs the road several times slower (its tests' time-outs are four
// times as long); a stage, and a test's bound on how soon something happens, is as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int sanitizerSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int sanitizerSlowdown = 4;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif
#else
inline constexpr int sanitizerSlowdown = 1;
#endif

class RoadPeers;

/// The captures of the exam's current session, as the exam in progress publishes them.
std::vector<exam::Capture> capturesOf(const model::CurrentExam& exam);

struct RoadOptions {
    /// The application's folder; a temporary one when empty.
    QString folder;
    /// The upload's tick, shortened so that the road does not wait for the library's.
    int uploadTickMs = 200;
    /// The cloud transfers' inactivity limit (the library's); a road that stalls a transfer
    /// shortens it so that the stalled transfer times out within the stage.
    int transferInactivityMs = 60000;
    /// The sample application's block-form sequence gets an equation that cannot be
    /// evaluated (centimetres plus decibels); its presets are read from a copy.
    bool brokenPreset = false;
    /// Users sign in and out through the validator, whose cache gives the composition the
    /// user, the patient folder and the DICOM servers; the cloud client starts without a
    /// token. Otherwise nobody signs in, the client holds a token and the patient folder is
    /// set at once.
    bool signIn = false;
};

/// An account of the cloud peer: the token its sign-in answers and its DICOM servers.
struct RoadUser {
    int id = 0;
    QString name;
    QString token;
    std::vector<cloud::DicomServer> dicomServers;
};

class Road {
public:
    explicit Road(RoadOptions options = {});
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    /// Builds the exam store and the composition over the road's folder (again, after
    /// `tearDown`: a new store reads what the last one wrote).
    QString build();
    /// Tears down the composition, then the exam store.
    void tearDown();
    Composition& composition() { return *composition_; }
    ScannerSite& scanner() { return *scanner_; }
    /// The second scanner, once one was chosen.
    ScannerSite& secondScanner() { return *second_; }

    /// With `signIn`: the user signs in through the validator; the composition has the user,
    /// the user's patient folder and the user's DICOM servers.
    QString signIn(const RoadUser& user);
    /// The signed-in user signs out and confirms; the composition has no user and no folder.
    QString signOut();
    /// The sign-in as the user taps it, without waiting: what follows may cross it.
    /// `accountSettled` then waits for it. With a hold, the cloud answers it once released.
    QString beginSignIn(const RoadUser& user,
                        std::shared_ptr<const cloudpeer::Hold> hold = nullptr);
    /// The sign-out as the user confirms it, without waiting.
    QString beginSignOut();
    /// Waits for the last sign-in or sign-out begun to reach the composition.
    QString accountSettled();
    /// The patient folder the sign-in gives the user of that id.
    QString patientFolder(int userId) const;

    /// The user chooses the scanner; it is discovered over Bluetooth, configured over the
    /// secure channel, and reached over TCP on the phone's Wi-Fi.
    QString discoverAndConnect();
    /// The sample application is chosen for the scanner's model, parsed, switched and
    /// uploaded, and the scanner runs it.
    QString loadApplication();
    /// Frames travel through the processors and the cine to the image hub.
    QString receiveFrames();
    /// The user freezes: the cine freezes at once, and the scanner is told to stop.
    QString freeze();
    /// The user unfreezes; the scanner runs again and frames come.
    QString unfreeze();
    /// The scanner's TCP session drops: the link comes back by itself, the scripts go to the
    /// scanner again, and the exam in progress is the same exam with the same captures.
    QString dropSession();
    /// With the broken preset: its failure is logged by name, nothing reaches the scanner
    /// (a request the application sends later is answered, and no upload came before it)
    /// and imaging stays held, while the application runs on.
    QString presetHeld();
    /// The user chooses a second scanner whose device information names no model, so that
    /// no application loads for it: it is discovered, configured and reached, and a request
    /// sent once its link is up is answered; it was sent no script (the first scanner's
    /// neither) and does not image.
    QString chooseUnservedScanner();
    /// The user chooses a second scanner of the first one's model: it is discovered,
    /// configured and reached, the application loads for it anew, and it images.
    QString chooseScannerOfTheSameModel();
    /// As `chooseScannerOfTheSameModel`, while the user's freeze holds imaging: the change of
    /// scanner releases it, so the page and the cine go live and the second scanner runs once
    /// its set is uploaded.
    QString chooseScannerOfTheSameModelWhileFrozen();
    /// As `chooseScannerOfTheSameModelWhileFrozen`, with `sameTurn` called right after the
    /// choice, before any event is handled: what the user tapped just before and the choice
    /// are handled in one turn of the event loop, as on a busy phone.
    QString chooseScannerOfTheSameModelWhileFrozen(const std::function<void()>& sameTurn);
    /// The user places a distance on the frozen image and sees its value.
    QString placeMeasurement();
    /// The user places that distance; its value comes later.
    void beginMeasurement();
    /// An image capture, then a cine capture of the frozen cine, reach the exam's store.
    QString captureImage();
    QString captureCine();
    /// On the live image, the user starts a prospective cine capture: the cine records
    /// frames, and goes on recording.
    QString startRecording();
    /// The user fills the patient form.
    QString fillPatientForm();
    /// The user finishes the exam: the store marks it complete.
    QString finishExam();

    /// The finished exam is exported as pictures and AVI cines (the user's format), then as
    /// DICOM files from the completed list. Each picture shows the scanner's pattern: it is
    /// not all one colour, as a picture drawn without a GL context is.
    QString exportExam();
    /// The completed list sends the exam to the DICOM server; it stores the files.
    QString sendToDicom();
    /// The cloud upload the end of the exam asked for: every cine arrives once.
    QString sendToCloud();
    /// The object store stalls the first transfer of the exam's first cine until it times
    /// out, and the cloud's next check lists that cine as still missing.
    void stallCloudTransferOnce() { stallOnce_ = true; }
    /// After `tearDown`, a new store and composition over the same folders list the exam with
    /// its cloud and DICOM status, and open it with the captures, measurements and patient
    /// fields it was finished with.
    QString findCompletedExam();
    /// After `tearDown`, a new store and composition over the same folders list the finished
    /// exam, and the user opens it from the completed list: `opened` is the exam as read back.
    QString openFinishedExam(ExamPtr& opened);

    /// The finished exam as report text: the patient's demographics, the captures, the
    /// measurements with their values, and the cloud and DICOM status of the completed list.
    QString reportText();
    /// Copies what the road made into `folder`: the exported pictures, AVI cines and DICOM
    /// files, the DICOM server's files, the cloud's uploaded items and the report text;
    /// empty, or what failed.
    QString collectOutput(const QString& folder);

    /// Where export wrote, storescp stored and the road keeps its folder.
    QString exportFolder() const;
    QString dicomFolder() const;
    QString folder() const { return folder_; }
    RoadPeers& peers() { return *peers_; }

    /// The exam of the session (null before it starts).
    QUuid examID() const { return examID_; }
    /// The exam as the user finished it (null before).
    const ExamPtr& finishedExam() const { return finished_; }

    /// A request sent now and answered by `scanner` (the first one by default): whatever the
    /// application asked of it before has arrived, and been answered; empty, or what failed.
    QString requestRound(ScannerSite& scanner);
    QString requestRound() { return requestRound(*scanner_); }

    /// Errors the composition reported so far.
    const QStringList& errors() const { return errors_; }

private:
    QString waitFor(const std::function<bool()>& done, const QString& what, int limitMs = 20000);
    /// The user id of the last sign-in begun, -1 after a sign-out; what `accountSettled`
    /// waits for.
    std::int32_t accountUser_ = -1;
    /// The cache and the validator of the signed-in user, wired to the composition.
    void buildAccount();
    /// The second scanner, of `model`, chosen, discovered, configured and linked;
    /// `sameTurn`, when set, is called right after the choice.
    QString reachSecondScanner(const QString& model, const std::function<void()>& sameTurn = {});

    RoadOptions options_;
    QTemporaryDir temporary_;
    QString folder_;
    std::shared_ptr<test::FakeHost> host_;
    std::shared_ptr<bluetooth::fake::Stack> stack_;
    /// The exam stores the composition made, one per patient folder.
    std::vector<std::weak_ptr<patient::IStorage>> stores_;
    std::shared_ptr<cloud::ICloud> cloud_;
    std::unique_ptr<UserSettingsCache> account_;
    std::unique_ptr<Validator> validator_;
    std::unique_ptr<ScannerSite> scanner_;
    std::unique_ptr<ScannerSite> second_;
    std::unique_ptr<RoadPeers> peers_;
    std::unique_ptr<Composition> composition_;
    QStringList errors_;
    /// Error and warning log records while the road runs, for the failure texts.
    std::vector<log::Connection> logged_;
    std::shared_ptr<QStringList> logLines_ = std::make_shared<QStringList>();
    std::shared_ptr<std::mutex> logMutex_ = std::make_shared<std::mutex>();
    std::uint64_t framesSeen_ = 0;
    /// Frames shown that were taken after the recording's tap (steady clock, nanoseconds).
    std::uint64_t recordingFrom_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t recordedSeen_ = 0;
    std::uint64_t trimsSeen_ = 0;
    QUuid examID_;
    ExamPtr finished_;
    bool stallOnce_ = false;
    bool completed_ = false;
};

} // namespace qov::approot
