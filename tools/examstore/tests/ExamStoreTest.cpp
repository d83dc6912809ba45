// The folder store: a new store over the same folder finds everything again, images load
// by capture or by cine as the flag says.

#include "tools/examstore/tests/ExamStoreFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qov::examstore::test {
namespace {

/// An exam with every member of every record set, none at its default.
exam::Exam fullExam(const exam::CineRef& cine) {
    // The start carries one millisecond, so a store that kept only whole seconds would fail the
    // comparison. Its date also puts this exam after the one of 1 February in the test below.
    exam::Exam e = newExam(QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0, 1), Qt::UTC));
    exam::Session& s = e.sessions.front();
    s.workflowID = QUuid::createUuid();
    s.institutionID = 7;
    // The offset of 3600 seconds differs from the UTC times set around it: 08:30 here is the
    // instant 07:30 UTC, so dropping the offset on the way to disk would move the end by an hour.
    s.end = QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::OffsetFromUTC, 3600);
    s.location = exam::Location{52.5, -13.25};
    exam::Capture c = movie(cine, ref(1, 1000), ref(3, 3000));
    c.device = exam::Device{6.5, 1080, 2340};
    c.controlsOnLeft = true;
    // A reference into c, so what is set through it is part of the capture copied into the session
    // further down. It relies on movie() having made a context, and one with a range, since the
    // trim is set through x.range.
    exam::Context& x = c.contexts.front();
    x.context = ContextType::spectrum;
    x.viewport = exam::Viewport{1, 2, 300, 400};
    // The values nest: the capture runs from 1000 to 3000, the trim from 1500 to 2500, and the
    // chosen frame at 2000 lies inside both.
    x.range->trim = cine::TimeRange(1500, 2500);
    x.frame = cine::TimeRange(2000, 2000);
    x.images = {ref(2, 2000)};
    // One id ties the records together: the context lists it, the measurement carries it and the
    // session's named value refers to it.
    const QUuid measured = QUuid::createUuid();
    x.measurementIds = {measured};
    exam::Measurement m;
    m.id = measured;
    m.label = "Distance";
    m.tag = QString("dist");
    m.group = exam::GroupRef{"lesion", 2};
    // One quantity has a unit and the other, a negative one, is given without, so both forms have
    // to survive storage.
    m.primitives = {{"p1", "A", 3, {{Quantity(1.5, UnitType::mm), Quantity(-2.25)}}}};
    m.labels = {{"d", "D", {{1, 0.1, std::int32_t{4}}}}};
    x.measurements = {m};
    x.annotations = {{"note", QSizeF(20.5, 10), {Quantity(1.0), Quantity(2.0)}, {}}};
    x.view = exam::ViewSettings{Flip::both, ViewPort{1000, 40000, -500}, 1.75};
    x.spectrum = exam::SpectrumLayout{GateInfo{Quantity(30.0), Quantity(-30.0)},
                                      TimeFrame{12.5, 0.25}, std::uint64_t{99}};
    x.angle = 60.0;
    c.labels = {TextBox{"label", 40, 12, 100.5, 200.25}};
    exam::CapturePictogram pictogram;
    pictogram.name = "heart";
    pictogram.flip = 2;
    pictogram.position = QPointF(10.5, 20);
    pictogram.size = QSizeF(64, 64);
    pictogram.markers = {{QPointF(0.1, 0.2), QSizeF(0.05, 0.05)}};
    pictogram.probe = exam::PictogramProbe{QPointF(0.5, 0.5), QSizeF(0.2, 0.1), 45.0};
    c.pictograms = {pictogram};
    // This path must agree with the cine and file name under which the test stores the raw data,
    // because the test later hands this very string to filePath(). QUuid::toString() keeps the
    // braces.
    c.rawData = cine.id.toString() + "/17rawdata.tar";
    // c is copied here, so every change to it has to come before this line. The still refers to
    // the same cine as the movie.
    s.captures = {c, still(cine, ref(2, 2000))};
    s.measurements = {m};
    s.namedValues = {{"HR", exam::GroupRef{"lesion", 2}, {measured}, 72.5, std::int32_t{9}}};
    s.equationValues = {
        {QUuid::createUuid(), "Volume", "vol", boost::none, {"a", "b"}, 3.5, boost::none}};
    s.trash = {QUuid::createUuid()};
    e.groups = {{"Lesion 2", "L2", "lesion", 2}};
    e.patient.dates["date of birth"] = QDate(1990, 5, 17);
    e.patient.integers["weight"] = 70;
    e.patient.dateTimes["scheduled"] = QDateTime(QDate(2026, 3, 1), QTime(7, 45), Qt::UTC);
    // A flag stored as false is not the same as a missing one: the key must come back too, or the
    // exams differ.
    e.patient.flags["pregnant"] = false;
    // The umlaut is spelled as its two UTF-8 bytes, which keeps the text independent of the source
    // file's encoding and checks that non-ASCII text survives.
    e.indications.texts["reason"] = QString::fromUtf8("Schmerz \xc3\xa4");
    e.impressions.texts["finding"] = "none";
    return e;
}

// The QByteArray constructor used here copies the bytes, so the result stays valid after the local
// image is gone.
QByteArray bytesOf(const LoadedImage& image) {
    const Image loaded = image.load();
    return QByteArray(reinterpret_cast<const char*>(loaded.data()),
                      static_cast<int>(loaded.size()));
}

TEST_F(ExamStoreTest, ANewStoreOverTheFolderFindsEverythingAsStored) {
    const exam::CineRef cine = newCine();
    const exam::Exam exam = fullExam(cine);
    // Stored second but dated a month earlier, so the order expected below can't come from the
    // order of writing. It also gets no status, unlike the first exam.
    const exam::Exam other = newExam(QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC), "O");
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->update(shared(other)));
    ASSERT_FALSE(ask->status(exam.id, 3, when, QString("done")));
    auto share = std::make_shared<exam::Share>();
    share->video = exam::VideoShare{"v@b.example", "Heart"};
    ASSERT_FALSE(std::get<0>(
        answers.ask<>([&](auto done) { store->updateExamShare(exam.id, share, done); })));
    ASSERT_FALSE(std::get<0>(answers.ask<>([&](auto done) {
        store->setDicomStatus(exam.id, "PACS", "10.0.0.1", 2, when, QString("refused"), done);
    })));
    ASSERT_FALSE(std::get<0>(answers.ask<>(
        [&](auto done) { store->setExportStatus(exam.id, 3, when, boost::none, done); })));
    // Only the pictogram's name is passed with the frames; the load further down must return its
    // SVG text under that name.
    ASSERT_FALSE(ask->images(exam.id, cine, frames({1000, 2000, 3000}), {"heart"}));
    ASSERT_FALSE(ask->raw(exam.id, cine, "17rawdata.tar", QByteArray("raw bytes")));
    // Taken after the last write and compared after reopening, so the new store must arrive at the
    // same figure from the folder alone.
    const long long space = ask->space();

    reopen();

    // Asking for 0 also finds the exam that has no status stored, and 3 finds the other one.
    const auto entries = ask->exams({0, 3});
    ASSERT_EQ(entries.size(), 2u);
    // In the order of their first session.
    EXPECT_EQ(*entries[0].exam, other);
    EXPECT_FALSE(entries[0].status);
    EXPECT_EQ(*entries[1].exam, exam);
    EXPECT_EQ(entries[1].status, (exam::StatusEntry{3, when, QString("done")}));
    EXPECT_EQ(ask->space(), space);

    auto [shareError, loadedShare] = answers.ask<std::shared_ptr<const exam::Share>>(
        [&](auto done) { store->loadShare(exam.id, done); });
    ASSERT_TRUE(loadedShare);
    EXPECT_EQ(*loadedShare, *share);
    // The local variable named dicom doesn't hide the namespace: before "::" C++ looks up only
    // namespaces, types and templates, so dicom::StatusEntry still works below.
    auto [dicomError, dicom] = answers.ask<std::map<QUuid, std::vector<dicom::StatusEntry>>>(
        [&](auto done) { store->loadDicomStatus({exam.id}, done); });
    EXPECT_EQ(dicom[exam.id],
              (std::vector<dicom::StatusEntry>{{"PACS", "10.0.0.1", 2, when, QString("refused")}}));
    auto [exportError, exported] = answers.ask<std::map<QUuid, exam::ExportStatusEntry>>(
        [&](auto done) { store->loadExportStatus({exam.id}, done); });
    EXPECT_EQ(exported[exam.id], (exam::ExportStatusEntry{3, when, boost::none}));
    auto [cinesError, cines] = answers.ask<std::vector<exam::CineStatus>>(
        [&](auto done) { store->loadCines(exam.id, done); });
    // Three frames and a raw data file were stored under this cine, yet it is listed once.
    EXPECT_EQ(cines, (std::vector<exam::CineStatus>{{cine.id, cine.dateTime, boost::none}}));

    // The frames come back with their bytes, description and tag; the probe and the
    // pictogram with them.
    auto [imagesError, bundles] = ask->load(exam.id, {cine.id}, false);
    // The streamed text is evaluated only when the assertion fails, so the error is dereferenced
    // only when there is one.
    ASSERT_FALSE(imagesError) << imagesError->toStdString();
    ASSERT_EQ(bundles.size(), 1u);
    const patient::LoadedImages& loaded = *bundles[0];
    EXPECT_EQ(loaded.probe.name, "L7");
    EXPECT_EQ(loaded.probe.text, "N-1");
    EXPECT_EQ(loaded.probe.option, QString("A2"));
    // Built afresh with the same times as the stored frames. The sizes are asserted equal before
    // the loop, since it indexes both lists by the same i.
    const ImagesPtr stored = frames({1000, 2000, 3000});
    ASSERT_EQ(loaded.images.size(), stored->size());
    for (std::size_t i = 0; i < stored->size(); ++i) {
        const Image& original = (*stored)[i];
        const LoadedImage& back = loaded.images[i];
        EXPECT_EQ(back.hardwareId(), original.hardwareId());
        EXPECT_EQ(back.time(), original.time());
        EXPECT_EQ(back.info(), original.info());
        EXPECT_EQ(bytesOf(back), QByteArray(reinterpret_cast<const char*>(original.data()),
                                            static_cast<int>(original.size())));
    }
    ASSERT_EQ(loaded.pictograms.count("heart"), 1u);
    EXPECT_TRUE(loaded.pictograms.at("heart").startsWith("<svg"));

    auto [pathError, path] = answers.ask<QString>(
        [&](auto done) { store->filePath(*exam.sessions[0].captures[0].rawData, done); });
    ASSERT_FALSE(pathError) << pathError->toStdString();
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), "raw bytes");
    // The added slash makes this a test for being inside the folder: without it, a sibling such as
    // /tmp/ab would pass for /tmp/a.
    EXPECT_TRUE(path.startsWith(QDir(folder.path()).absolutePath() + "/"));
}

TEST_F(ExamStoreTest, TheFlagReadsTheIdsAsCapturesForPicturesElseAsCinesForUpload) {
    // Two captures of one frozen cine share it: a still of its second frame, and the
    // whole cine. A second cine holds one PNG frame with a colour map.
    const exam::CineRef frozen = newCine();
    const exam::CineRef png = newCine();
    exam::Exam exam = newExam(when);
    const exam::Capture first = still(frozen, ref(2, 2000));
    const exam::Capture whole = movie(frozen, ref(1, 1000), ref(3, 3000));
    // The frame number and time must match those of the PNG frame stored below, or this capture
    // would name a frame that its cine lacks.
    const exam::Capture picture = still(png, ref(5, 9000));
    exam.sessions[0].captures = {first, whole, picture};
    ASSERT_FALSE(ask->update(shared(exam)));
    // The frame at 2000 is stored first by itself and then again with the whole cine. The loads
    // below must still hold it once: 1000, 2000, 3000.
    ASSERT_FALSE(ask->images(exam.id, frozen, frames({2000}, 2)));
    ASSERT_FALSE(ask->images(exam.id, frozen, frames({1000, 2000, 3000})));

    QImage grey(4, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Every pixel gets its own value, from 0 up to 3 * 50 + 2 * 7 = 164, which fits a
            // byte, so swapped rows or columns would show in the comparison.
            grey.scanLine(y)[x] = static_cast<uchar>(x * 50 + y * 7);
        }
    }
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buffer, "PNG"));
    ImageInfo compressed = description(CompressionType::png);
    // The same name serves three times: here in the frame's description, as the key among the
    // loaded maps, and as the path of the resource under :/maps that the bytes are compared with.
    compressed.map = MapSettings{"b/1.png", false, 1.0, 5};
    auto pngFrames = std::make_shared<std::vector<Image>>(
        std::vector<Image>{frame(infoMap(compressed), 5, 9000, pngBytes)});
    ASSERT_FALSE(ask->images(exam.id, png, pngFrames));

    // Cines, for the upload: every frame stored under each, as stored, in request order.
    auto [cineError, cines] = ask->load(exam.id, {png.id, frozen.id}, false);
    ASSERT_FALSE(cineError) << cineError->toStdString();
    ASSERT_EQ(cines.size(), 2u);
    EXPECT_EQ(timesOf(*cines[1]), (std::vector<std::uint64_t>{1000, 2000, 3000}));
    ASSERT_EQ(cines[0]->images.size(), 1u);
    EXPECT_EQ(bytesOf(cines[0]->images[0]), pngBytes);
    EXPECT_EQ(cines[0]->images[0].info().compression, CompressionType::png);
    QFile map(":/maps/b/1.png");
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    ASSERT_EQ(cines[0]->maps.count("b/1.png"), 1u);
    EXPECT_EQ(cines[0]->maps.at("b/1.png"), map.readAll());

    // Captures, for pictures: the frames each names, decoded, in request order.
    auto [captureError, captures] = ask->load(exam.id, {whole.id, first.id, picture.id}, true);
    ASSERT_FALSE(captureError) << captureError->toStdString();
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(timesOf(*captures[0]), (std::vector<std::uint64_t>{1000, 2000, 3000}));
    EXPECT_EQ(timesOf(*captures[1]), (std::vector<std::uint64_t>{2000}));
    ASSERT_EQ(captures[2]->images.size(), 1u);
    // The same frame came back as PNG when loaded by cine; loaded by capture it is decoded, and
    // its description has to say so.
    EXPECT_EQ(captures[2]->images[0].info().compression, CompressionType::none);
    QByteArray rows;
    for (int y = 0; y < 3; ++y) {
        // Rows are taken one by one because QImage may pad a scan line; the decoded frame is
        // expected as 3 rows of 4 bytes, 12 in all, without padding.
        rows.append(reinterpret_cast<const char*>(grey.constScanLine(y)), 4);
    }
    EXPECT_EQ(bytesOf(captures[2]->images[0]), rows);

    // An id of the other kind, or of another exam, is no image of this one.
    auto [asCapture, none1] = ask->load(exam.id, {frozen.id}, true);
    ASSERT_TRUE(asCapture);
    EXPECT_EQ(*asCapture, "No capture " + frozen.id.toString() + " in exam " + exam.id.toString());
    EXPECT_TRUE(none1.empty());
    auto [asCine, none2] = ask->load(exam.id, {first.id}, false);
    ASSERT_TRUE(asCine);
    EXPECT_EQ(*asCine, "No cine " + first.id.toString() + " in exam " + exam.id.toString());
    const QUuid stranger = QUuid::createUuid();
    // The capture id is a real one, but the exam is unknown, so the error names the exam rather
    // than the capture.
    auto [noExam, none3] = ask->load(stranger, {first.id}, true);
    ASSERT_TRUE(noExam);
    EXPECT_EQ(*noExam, "No exam " + stranger.toString());
    // Asking for no ids is not an error: the answer is an empty list.
    auto [nothing, empty] = ask->load(exam.id, {}, false);
    EXPECT_FALSE(nothing);
    EXPECT_TRUE(empty.empty());
}

} // namespace
} // namespace qov::examstore::test
