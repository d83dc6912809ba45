#include "../Session.h"
#include "gui/render/tests/Fixtures.h"
#include "gui/render/tests/GlFixture.h"

#include <array>

namespace qov {
namespace {

constexpr int side = 100;

class RenderTest : public test::GlTest, public test::SessionFixture {
public:
    void cleanUp() override { session.reset(); }

    void sendProbe(const Probe& probe = test::linearProbe()) {
        const auto before = session->staleCount();
        driver->probeInfoSignal()(std::make_shared<const Probe>(probe));
        arrived(before);
    }
    void sendMap() {
        const auto before = session->staleCount();
        session->cine().addInfo(map);
        arrived(before);
    }
    /// A set of one uniform image; waits for the host's callback.
    void sendImage(std::uint8_t value) {
        const int before = receiver->calls.images;
        const auto& size = map->at(1).size;
        std::vector<std::uint8_t> bytes(std::size_t{size.samplesPerLine} * size.numberOfLines,
                                        value);
        const auto image = std::make_shared<const Image>(
            std::make_shared<const DataBlock>(bytes.size(), bytes.data()), 1, 1, ++time, map);
        session->cine().addImage(image, image);
        ASSERT_TRUE(test::processUntil([&] { return receiver->calls.images > before; }));
    }
    /// Cine and driver emit on other threads; their deliveries are posted here.
    void arrived(std::uint64_t before) {
        ASSERT_TRUE(test::processUntil([&] { return session->staleCount() > before; }));
    }

    void render(int width = side, int height = side) {
        session->render(context(), {0, 0}, {width, height});
    }
    std::array<int, 4> viewport() {
        std::array<int, 4> v{};
        gl->glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }
    int centreGrey() { return qGray(readTarget().pixel(side / 2, side / 2)); }

    void SetUp() override {
        GlTest::SetUp();
        session->setNewImageCallback(receiver.get(), &test::Receiver::image);
        bindTarget(side, side);
    }

    std::shared_ptr<const InfoMap> map = InfoMap::make({{1, test::bInfo()}});
    std::uint64_t time = 1000000;
};

TEST_F(RenderTest, DrawsNothingUntilMapProbeAndSetExist) {
    gl->glViewport(1, 2, 3, 4);
    sendMap();
    sendImage(200);
    render();
    sendMap();
    EXPECT_EQ(viewport(), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(centreGrey(), 0);
    EXPECT_EQ(session->layoutCount(), 0u);

    sendProbe();
    render();
    EXPECT_EQ(viewport(), (std::array<int, 4>{0, 0, side, side}));
    EXPECT_EQ(session->layoutCount(), 1u);
    EXPECT_NEAR(centreGrey(), 200, 4);
}

TEST_F(RenderTest, LaysOutOnlyForANewSizeMapProbeOrAfterRelease) {
    sendProbe();
    sendMap();
    sendImage(100);
    render();
    ASSERT_EQ(session->layoutCount(), 1u);
    EXPECT_NEAR(centreGrey(), 100, 4);

    // A new set alone is drawn with the same layout.
    sendImage(180);
    render();
    EXPECT_EQ(session->layoutCount(), 1u);
    EXPECT_NEAR(centreGrey(), 180, 4);

    struct Step {
        const char* what;
        std::function<void(RenderTest&)> change;
        int width;
    };
    const Step steps[] = {
        {"same probe again", [](RenderTest& t) { t.sendProbe(); }, side},
        {"same map again", [](RenderTest& t) { t.sendMap(); }, side},
        {"new width", [](RenderTest&) {}, side - 10},
        {"release", [](RenderTest& t) { t.session->release(); }, side - 10},
    };
    std::uint64_t expected = 1;
    for (const Step& step : steps) {
        step.change(*this);
        render(step.width);
        EXPECT_EQ(session->layoutCount(), ++expected) << step.what;
        EXPECT_NEAR(centreGrey(), 180, 4) << step.what;
        render(step.width);
        EXPECT_EQ(session->layoutCount(), expected) << step.what;
    }
}

TEST_F(RenderTest, KeepsDrawingTheLastSetAfterADisconnect) {
    sendProbe();
    sendMap();
    sendImage(150);
    session->disconnect(receiver.get(), &test::Receiver::result);
    ASSERT_TRUE(waitForResults(1));
    render();
    EXPECT_NEAR(centreGrey(), 150, 4);
}

} // namespace
} // namespace qov
