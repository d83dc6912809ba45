// An exam of twelve cines of equal size uploaded over a slow uplink: the delegator, the
// transfer queue and its uploader as the application wires them, the cloud client over HTTPS
// to a loopback cloud, and the object store behind a relay that carries 1 MiB/s upward over
// all its connections, as one radio link does.
//
// Its time is set against the link's own time for the bytes the upload sent over it,
// measured in the same iteration: as many bytes pushed by plain TCP clients through a relay
// of the same rate to a sink. Measured rather than taken as bytes over the rate alone, so
// that the ratio leaves out what the relay adds to any transfer (each piece held for its own
// time, the turns of its timer) and keeps what the upload adds: the tick, the store's and
// the API's answers, the TLS handshakes, the gaps between one transfer and the next, and any
// time the link idles while posts wait. Bytes over the rate is reported beside it, and the
// bytes sent per byte of the objects' bodies, which grows with anything sent again.
//
// The goal, reported and not asserted: within 1.15 times the link's time, in one round, with
// no item failed. A failed item, a second round or an exam that never completes is reported
// as the benchmark's error, with the figures.

#include "bench/support/BenchApplication.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/SlowRelay.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/testing/FakeUploadStore.h"
#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qov;
using Clock = std::chrono::steady_clock;
using cloudpeer::Answer;
using cloudpeer::CloudPeer;

constexpr int cineCount = 12;
constexpr int imagesPerCine = 16;
constexpr std::size_t linkRate = 1024 * 1024;
/// The tick of the tests' wiring: the application's 2 s would add up to a tick's wait to
/// every exam, which is not the link's doing.
constexpr int tickMs = 50;
/// The application's limit. A shorter one, scaled down with the exam, cannot stand in for it
/// here: a moving post's body goes into the system's send buffer far ahead of the link (a
/// megabyte or more on loopback), so its progress stops until its answer for about as long
/// as a post waiting its turn behind six others waits.
constexpr int inactivityMs = 60000;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class Online : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> online{this, &Online::onlineChanged, true};
Q_SIGNALS:
    void onlineChanged(bool online);
};

/// The link alone: a relay of the same rate in front of a plain TCP sink.
class BareLink {
public:
    BareLink()
        : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
          relay_("127.0.0.1", acceptor_.local_endpoint().port(), {linkRate, 0}) {}

    /// Seconds from the clients' connects until the sink has read `bytes` through the relay,
    /// sent over as many connections as the uploader keeps, so that the relay always has a
    /// piece to forward as it has in the upload (one connection leaves it a moment idle
    /// after each piece); negative if the sink read another count.
    double seconds(std::uint64_t bytes) {
        using boost::asio::ip::tcp;
        constexpr int connections = 6;
        auto sink = std::async(std::launch::async, [this] {
            std::vector<std::future<std::pair<std::uint64_t, Clock::time_point>>> reads;
            for (int c = 0; c < connections; ++c) {
                auto peer = std::make_shared<tcp::socket>(io_);
                acceptor_.accept(*peer);
                reads.push_back(std::async(std::launch::async, [peer] {
                    std::vector<char> buffer(64 * 1024);
                    std::uint64_t total = 0;
                    boost::system::error_code error;
                    while (!error) {
                        total += peer->read_some(boost::asio::buffer(buffer), error);
                    }
                    return std::make_pair(total, Clock::now());
                }));
            }
            std::pair<std::uint64_t, Clock::time_point> all{0, {}};
            for (auto& read : reads) {
                const auto [total, end] = read.get();
                all = {all.first + total, std::max(all.second, end)};
            }
            return all;
        });
        const auto start = Clock::now();
        std::vector<std::future<void>> clients;
        for (int c = 0; c < connections; ++c) {
            const std::uint64_t share = bytes / connections + (c == 0 ? bytes % connections : 0);
            clients.push_back(std::async(std::launch::async, [this, share] {
                tcp::socket client(io_);
                client.connect({boost::asio::ip::make_address("127.0.0.1"), relay_.port()});
                const std::vector<char> chunk(64 * 1024, 'l');
                for (std::uint64_t sent = 0; sent < share;) {
                    const auto n = std::min<std::uint64_t>(chunk.size(), share - sent);
                    sent += boost::asio::write(client, boost::asio::buffer(chunk.data(), n));
                }
                client.shutdown(tcp::socket::shutdown_send);
            }));
        }
        for (auto& client : clients) {
            client.get();
        }
        const auto [total, end] = sink.get();
        return total == bytes ? secondsBetween(start, end) : -1.0;
    }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    test::SlowRelay relay_;
};

/// What stays across iterations: the cloud's API, the object store behind the slow link,
/// and the bare link.
struct Cloud {
    Cloud() {
        api.trustAuthority();
        store.trustAuthority();
    }
    CloudPeer api;
    CloudPeer store;
    test::SlowRelay link{"127.0.0.1", store.port(), {linkRate, 0}};
    BareLink bare;
};

patient::LoadedImagesPtr cineOf(int bytes, char fill) {
    auto loaded = std::make_shared<patient::LoadedImages>();
    const QByteArray image(bytes / imagesPerCine, fill);
    const auto map = InfoMap::make({{0, ImageInfo()}});
    for (int i = 0; i < imagesPerCine; ++i) {
        loaded->images.emplace_back(image.size(), std::make_shared<FrameTag>(), 0, map,
                                    [image](const ImageInfo&, std::uint32_t, std::uint64_t) {
                                        return std::make_shared<const DataBlock>(
                                            static_cast<std::size_t>(image.size()),
                                            image.constData());
                                    });
    }
    return loaded;
}

/// One exam of one series of twelve cines, the scripted store that holds it, the API's
/// answers for its series and the upload's objects, wired as the application wires them.
class ExamUpload {
public:
    ExamUpload(Cloud& cloud, int cineBytes)
        : client_(QUrl(cloud.api.url("/api")), QStringLiteral("TOKEN-bench")),
          queue_(FunctionQueue::create(&anchor_)),
          delegator_(online_.online, queue_, client_, &store_, nullptr, tickMs),
          transfers_(nullptr, inactivityMs), accumulator_(queue_) {
        exam::Session session;
        session.id = QUuid::createUuid();
        session.application = QStringLiteral("abdomen");
        std::vector<exam::CineStatus> cines;
        for (int c = 0; c < cineCount; ++c) {
            exam::Capture capture;
            capture.id = QUuid::createUuid();
            exam::Context context;
            context.cine.id = QUuid::createUuid();
            capture.contexts.push_back(context);
            session.captures.push_back(capture);
            items_.push_back(context.cine.id);
            cines.push_back({context.cine.id, QDateTime::currentDateTime(), {}});
            store_.setImages(context.cine.id, cineOf(cineBytes, static_cast<char>('a' + c)));
        }
        store_.setCines(cines);
        exam_.id = QUuid::createUuid();
        exam_.sessions.push_back(session);
        script(cloud, session.id);
        wire();
    }

    /// Uploads the exam; false if it has not completed, or its rounds not ended, in time.
    /// The event loop sleeps between events, leaving the cores to the peers and the relay.
    bool run(int limitMs) {
        start_ = Clock::now();
        delegator_.uploadExam(std::make_shared<const exam::Exam>(exam_));
        QTimer::singleShot(limitMs, &loop_, &QEventLoop::quit);
        loop_.exec();
        return completed_ && ended_;
    }

    double seconds() const { return secondsBetween(start_, completedAt_); }
    int rounds() const {
        const auto calls = store_.uploadCalls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "loadShare"));
    }
    int failed() const { return failed_; }
    /// What the chain logged of its first failure, if any.
    std::string firstFailure() const {
        const auto texts = failures_.texts();
        return texts.empty() ? std::string() : texts.front().substr(0, 160);
    }
    /// Bytes of the form bodies of the exam's objects that arrived whole, once each.
    double objectBytes(const CloudPeer& store) const {
        double bytes = 0;
        const auto requests = store.requests();
        for (const QUuid& item : items_) {
            const auto found = std::find_if(requests.begin(), requests.end(), [&](const auto& r) {
                return r.path == pathOf(item) && r.md5Matches.value_or(false);
            });
            bytes += found != requests.end() ? double(found->body.size()) : 0.0;
        }
        return bytes;
    }

private:
    static QByteArray pathOf(const QUuid& item) {
        return "/s3/" + item.toString(QUuid::WithoutBraces).toUtf8();
    }

    /// The cloud lists every cine for upload when the series is created, and at a check
    /// after that those that have not arrived whole, as the cloud does.
    void script(Cloud& cloud, const QUuid& series) {
        const QByteArray path = "/api/series/" + series.toString(QUuid::WithoutBraces).toUtf8();
        const QString storeUrl = QStringLiteral("https://127.0.0.1:%1").arg(cloud.link.port());
        const auto listing = [items = items_, storeUrl](const std::vector<QUuid>& wanted) {
            QJsonArray list;
            for (const QUuid& item : items) {
                if (std::find(wanted.begin(), wanted.end(), item) != wanted.end()) {
                    list.append(cloudpeer::uploadSlot(item, storeUrl + pathOf(item)));
                }
            }
            return Answer::json(200, QJsonDocument(list).toJson(QJsonDocument::Compact));
        };
        cloud.api.setDefaultFor(path, listing(items_));
        auto checks = std::make_shared<std::atomic<int>>(0);
        cloud.api.setResponderFor(path + "/check", [checks, listing, items = items_,
                                                    store = &cloud.store] {
            if ((*checks)++ == 0) {
                return Answer::json(404, "Not found");
            }
            std::vector<QUuid> missing;
            const auto requests = store->requests();
            for (const QUuid& item : items) {
                if (std::none_of(requests.begin(), requests.end(), [&](const auto& request) {
                        return request.path == pathOf(item) && request.md5Matches.value_or(false);
                    })) {
                    missing.push_back(item);
                }
            }
            return listing(missing);
        });
    }

    void quitOnceOver() {
        if (completed_ && ended_) {
            loop_.quit();
        }
    }

    void wire() {
        QObject::connect(&delegator_, &upload::CloudDelegator::queueCineUpload, &transfers_,
                         &upload::CloudQueue::queueCineUpload);
        QObject::connect(&delegator_, &upload::CloudDelegator::progress, &accumulator_,
                         &upload::Accumulator::itemProgress);
        QObject::connect(&delegator_, &upload::CloudDelegator::succeeded, &accumulator_,
                         &upload::Accumulator::itemSucceeded);
        QObject::connect(&delegator_, &upload::CloudDelegator::failed, &accumulator_,
                         &upload::Accumulator::itemFailed);
        QObject::connect(&delegator_, &upload::CloudDelegator::failed, [this] { ++failed_; });
        QObject::connect(&delegator_, &upload::CloudDelegator::transferEnded, [this] {
            ended_ = true;
            quitOnceOver();
        });
        QObject::connect(&accumulator_, &upload::Accumulator::completedSucceeded, [this] {
            if (!completed_) {
                completed_ = true;
                completedAt_ = Clock::now();
            }
            quitOnceOver();
        });
    }

    test::LogRecords failures_{log::Level::fatal};
    test::FakeUploadStore store_;
    exam::Exam exam_;
    std::vector<QUuid> items_;
    cloudclient::CloudClient client_;
    QObject anchor_;
    Online online_;
    std::shared_ptr<FunctionQueue> queue_;
    upload::CloudDelegator delegator_;
    upload::CloudQueue transfers_;
    upload::Accumulator accumulator_;
    QEventLoop loop_;
    Clock::time_point start_;
    Clock::time_point completedAt_;
    bool completed_ = false;
    bool ended_ = false;
    int failed_ = 0;
};

void examOverSlowLink(benchmark::State& state) {
    bench::application();
    const int cineBytes = static_cast<int>(state.range(0)) * 1024;
    // A guard against a hang, far past any round the link allows.
    const int limitMs = 60000 + 10 * cineCount * cineBytes / static_cast<int>(linkRate / 1000);
    Cloud cloud;
    double examSeconds = 0;
    double linkSeconds = 0;
    double sentBytes = 0;
    double objectBytes = 0;
    int rounds = 0;
    int failed = 0;
    for (auto _ : state) {
        ExamUpload upload(cloud, cineBytes);
        const std::uint64_t before = cloud.link.upBytes();
        if (!upload.run(limitMs)) {
            state.SkipWithError("the exam did not complete, or its upload did not end, in time");
            break;
        }
        const std::uint64_t sent = cloud.link.upBytes() - before;
        rounds = std::max(rounds, upload.rounds());
        failed += upload.failed();
        if (upload.failed() > 0 || upload.rounds() > 1) {
            // Not carried over the bare link again: bytes over the rate tells enough here.
            char what[500];
            std::snprintf(what, sizeof what,
                          "%d items failed over %d rounds: %.1f s, the link's %.1f s by its rate "
                          "for the %.1f MiB sent, %.2f times the bodies of the objects; first: %s",
                          upload.failed(), upload.rounds(), upload.seconds(),
                          double(sent) / double(linkRate), double(sent) / (1024.0 * 1024.0),
                          double(sent) / upload.objectBytes(cloud.store),
                          upload.firstFailure().c_str());
            state.SkipWithError(what);
            break;
        }
        const double link = cloud.bare.seconds(sent);
        if (link <= 0) {
            state.SkipWithError("the bare link did not carry the bytes");
            break;
        }
        state.SetIterationTime(upload.seconds());
        examSeconds += upload.seconds();
        linkSeconds += link;
        sentBytes += double(sent);
        objectBytes += upload.objectBytes(cloud.store);
    }
    const auto perIteration = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["link_s"] = perIteration(linkSeconds);
    state.counters["rate_s"] = perIteration(sentBytes / double(linkRate));
    state.counters["ratio"] = linkSeconds > 0 ? examSeconds / linkSeconds : 0.0;
    state.counters["MiB"] = perIteration(sentBytes / (1024.0 * 1024.0));
    // What crossed the link per byte of the objects' bodies: TLS, headers and form fields,
    // and anything sent again.
    state.counters["sent/body"] = objectBytes > 0 ? sentBytes / objectBytes : 0.0;
    state.counters["rounds"] = rounds;
    state.counters["failed"] = failed;
}
// Cine KiB: twelve of 1280 KiB take about 15 s over the link; 4 KiB is the smoke run's.
BENCHMARK(examOverSlowLink)->Arg(4)->Arg(1280)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

#include "SlowLinkBench.moc"
