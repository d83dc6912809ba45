// The capture model over the real cine, capturing into the exam in progress.

#include "gui/capturemodels/Capture.h"

#include "FakeDriver.h"
#include "core/cine/Cine.h"
#include "core/cine/CineCapture.h"
#include "core/cine/tests/CineTestSupport.h"
#include "core/facade/Core.h"
#include "core/parameter/Collection.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"
#include "gui/measure/labels/PinnedLabels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>

namespace qov::model {
namespace {

using cine::test::ms;
using cine::test::sec;

std::invoke_result_t<Core::FrameSize, const unsigned char*, unsigned long>
noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

class Flags : public QObject {
    Q_OBJECT
public:
    PropertyQt<bool> off{this, &Flags::changed, false};
signals:
    void changed(bool value);
};

TEST(CaptureCineTest, FrozenImageAndCineCapturesReachTheExamInProgress) {
    Flags flags;
    test::UserSource users;
    test::FakeStorage storage;
    CurrentExam exam([] { return true; }, &storage, FunctionQueue::create(&users), users.user);
    Core core(driver::DriverPtr(new test::FakeDriver), &noFrameSize);
    Cine cine(30, 30);
    CineCapture frames(cine);
    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    Capture capture(core, queue, frames.frames(), flags.off, flags.off);
    measure::PinnedLabels pinned(flags.off);
    capture.setPinnedLabels(&pinned);

    QObject::connect(&exam, &CurrentExam::examStartedOrResumed, &capture,
                     &Capture::examStartedOrResumed);
    QObject::connect(&capture, &Capture::newCapture, &exam, &CurrentExam::newCapture);
    std::atomic<int> shown{0};
    const auto live = cine.connectImages(
        ContextType::bColor, WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue), &capture,
                                              [&shown](Capture* self, const cine::ImageSet& set) {
                                                  self->newImage(ImageWrapper(set));
                                                  ++shown;
                                              }));

    auto parameters =
        std::make_shared<parameter::Collection>([](std::weak_ptr<parameter::Assignments>) {});
    for (const char* name : {"top", "bottom", "horizontal offset"}) {
        parameters->parameter(name)->setValue(Quantity(1000.0, UnitType::um));
    }
    parameters->parameter("b/color x")->setValue(Quantity(0.0));
    parameters->parameter("b/color y")->setValue(Quantity(0.0));
    parameters->parameter("b/color width")->setValue(Quantity(400.0));
    parameters->parameter("b/color height")->setValue(Quantity(300.0));
    capture.newParameters(CollectionWrapper{parameters});

    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), 7, "");
    const auto map = InfoMap::make({{1, cine::test::stream(DataType::bPreScan)}});
    cine.addInfo(map);
    std::uint32_t id = 1;
    for (std::uint64_t time : {100 * sec, 100 * sec + 100 * ms, 100 * sec + 200 * ms}) {
        const auto image = cine::test::image(map, 1, id++, time);
        cine.addImage(image, image);
    }
    ASSERT_TRUE(test::processUntil([&] { return shown == 3; }));
    cine.setFrozen(true);
    capture.setFrozen(true);

    const auto captures = [&] {
        return exam.published() ? exam.published()->sessions.back().captures
                                : std::vector<exam::Capture>();
    };
    capture.captureImage();
    ASSERT_TRUE(test::processUntil([&] { return captures().size() == 1; }));
    capture.setTrimTimes(100 * sec + 100 * ms, 100 * sec + 200 * ms);
    capture.captureCine();
    ASSERT_TRUE(test::processUntil([&] { return captures().size() == 2; }));

    const std::vector<exam::Capture> all = captures();
    const exam::Capture& image = all[0];
    ASSERT_EQ(image.contexts.size(), 1u);
    const std::vector<exam::ImageRef> last{{3, std::int64_t(100 * sec + 200 * ms)}};
    EXPECT_EQ(image.contexts[0].images, last) << "the image shown last";
    EXPECT_FALSE(image.isCine());
    const exam::Capture& movie = all[1];
    ASSERT_TRUE(movie.isCine());
    const exam::ImageRange& range = *movie.contexts[0].range;
    EXPECT_EQ(range.first, (exam::ImageRef{2, std::int64_t(100 * sec + 100 * ms)}));
    EXPECT_EQ(range.last, (exam::ImageRef{3, std::int64_t(100 * sec + 200 * ms)}));
    EXPECT_EQ(movie.contexts[0].cine, image.contexts[0].cine) << "one cine until unfrozen";

    storage.drain();
    const auto stored = storage.callsOf("storeImages");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].images->size(), 1u);
    EXPECT_EQ(stored[1].images->size(), 2u);
    EXPECT_EQ(stored[1].cine, image.contexts[0].cine);
}

} // namespace
} // namespace qov::model

#include "CaptureCineTest.moc"
