/*
 * Checks the path from embedded colour map images to RGBA pixels. A map id is resolved to a
 * resource and loaded as an image, a stream turns that image into a palette of 256 entries, and a
 * packer looks up each sample in the palette and scales alpha by an optional edge taper. The
 * streams remember their settings and call the loader again only when these change, which the
 * counting loader makes visible. Missing or wrongly sized maps have a defined result for each kind
 * of stream.
 */
#include "gui/render/Palette.h"
#include "gui/render/ColourMaps.h"
#include "gui/render/Streams.h"
#include "gui/render/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

namespace qov {
namespace {

using render::channel;

// Channel 3 is alpha; channels 0 to 2 are red, green and blue.
int alpha(const render::Palette& p, int i) {
    return channel(p[static_cast<std::size_t>(i)], 3);
}

// Counts its calls and reads the embedded maps.
struct CountingLoader {
    int calls = 0;
    // The returned function captures this, so the counter must outlive it; copies of the function
    // share one count.
    ColourMapLoader loader() {
        return [this](const QString& id) {
            ++calls;
            return render::loadColourMap(id);
        };
    }
};

TEST(ColourMaps, EveryFolderHoldsItsMaps) {
    const struct {
        const char* folder;
        int count;
    } folders[] = {{"b", 5}, {"needle", 5}, {"power", 14}, {"tdi", 5}, {"ve", 54}, {"vel", 20}};
    int total = 0;
    for (const auto& f : folders) {
        for (int i = 1; i <= f.count; ++i) {
            const QImage map =
                render::loadColourMap(QStringLiteral("%1/%2.png").arg(f.folder).arg(i));
            EXPECT_EQ(map.size(), QSize(256, 256)) << f.folder << "/" << i;
            ++total;
        }
        // The number after the last must give a null image, which makes each count exact and not
        // just a minimum.
        EXPECT_TRUE(
            render::loadColourMap(QStringLiteral("%1/%2.png").arg(f.folder).arg(f.count + 1))
                .isNull());
    }
    EXPECT_EQ(total, 103);
    // This map is one row short of the 256 a palette needs, so the tests below use it as an
    // unusable map.
    EXPECT_EQ(render::loadColourMap("fallback/255.png").height(), 255);
}

TEST(ColourMaps, PathsStayUnderTheMapFolder) {
    EXPECT_EQ(colourMapPath("vel/6.png"), ":/maps/vel/6.png");
    EXPECT_FALSE(readColourMapFile("vel/6.png").isEmpty());
    EXPECT_TRUE(readColourMapFile("vel/99.png").isEmpty());
    // These ids try a parent folder, an absolute path, a climb from inside a valid folder and a
    // full resource path. All three functions must turn them down, since each can be called on its
    // own.
    for (const char* id :
         {"../resources.qrc", "/etc/passwd", "vel/../../x.png", ":/maps/vel/6.png"}) {
        EXPECT_TRUE(colourMapPath(id).isNull()) << id;
        EXPECT_TRUE(readColourMapFile(id).isEmpty()) << id;
        EXPECT_TRUE(render::loadColourMap(id).isNull()) << id;
    }
}

TEST(Palette, BPaletteFollowsTheMapOrFallsBackToGrey) {
    const render::GreyTable identity = render::identityRamp();
    // "b/1.png" is the ramp 255 - row: value v reads row 255 - v, grey v.
    const render::Palette b1 =
        render::paletteFromMap(render::loadColourMap("b/1.png"), false, identity);
    for (int v : {0, 1, 100, 255}) {
        EXPECT_EQ(channel(b1[v], 0), v);
        EXPECT_EQ(alpha(b1, v), 255);
    }
    // Inverted, value 0 takes the top row: white.
    const render::Palette inverted =
        render::paletteFromMap(render::loadColourMap("b/1.png"), true, identity);
    EXPECT_EQ(channel(inverted[0], 0), 255);
    EXPECT_EQ(channel(inverted[255], 0), 0);
    // A map of 255 rows, or none, gives the grey of the table.
    render::GreyTable table = identity;
    // Changing one entry shows that the fallback reads the table and not the plain value: 10
    // becomes 200 while 11 stays 11. The invert flag is set but has no effect on the fallback, or
    // entry 11 would not be 11.
    table[10] = 200;
    for (const QImage& map : {render::loadColourMap("fallback/255.png"), QImage()}) {
        const render::Palette grey = render::paletteFromMap(map, true, table);
        EXPECT_EQ(grey[10], render::rgba(200, 200, 200, 255));
        EXPECT_EQ(grey[11], render::rgba(11, 11, 11, 255));
    }
}

TEST(Palette, VelocityMapRunsFromYellowThroughBlackToCyan) {
    const render::Palette p =
        render::paletteFromMap(render::loadColourMap("vel/6.png"), false, render::identityRamp());
    EXPECT_EQ(p[255], render::rgba(255, 255, 0, 255));
    EXPECT_EQ(p[0], render::rgba(0, 255, 255, 255));
    // The sum of the three channels may reach 11 out of 765, so the middle only has to be close to
    // black.
    EXPECT_LT(channel(p[128], 0) + channel(p[128], 1) + channel(p[128], 2), 12);
}

TEST(Palette, ColourCutoffsHideTheRightEntries) {
    // Type 0 hides a band around the middle: cutoff 5 hides the ten entries 122 to 131, and 200 is
    // clamped to the whole palette. Type 1 hides the lowest entries, 0 to 4 for cutoff 5. A first
    // entry of 1 with a last of 0 is an empty range, so nothing is hidden.
    const struct {
        std::int32_t type;
        std::uint8_t cutoff;
        int firstHidden;
        int lastHidden;
    } cases[] = {{0, 5, 122, 131}, {0, 0, 1, 0}, {0, 200, 0, 255}, {1, 5, 0, 4}, {2, 0, 1, 0}};
    for (const auto& c : cases) {
        CountingLoader counting;
        Merge::ColorStream stream;
        stream.setColourMap(counting.loader(), "vel/6.png", false, c.cutoff, c.type);
        for (int i = 0; i < 256; ++i) {
            const bool hidden = i >= c.firstHidden && i <= c.lastHidden;
            ASSERT_EQ(alpha(stream.palette(), i), hidden ? 0 : 255)
                << "type " << c.type << " cutoff " << int(c.cutoff) << " entry " << i;
        }
    }
}

TEST(Palette, StrainCutoffAndOpacity) {
    Merge::StrainStream stream;
    stream.setColourMap(render::loadColourMap, "ve/52.png", false, 5, 0.5);
    for (int i = 0; i < 256; ++i) {
        // Opacity 0.5 gives 0.5 * 255 = 127.5, which is cut to 127. The cutoff wins over opacity
        // for entries 0 to 4.
        ASSERT_EQ(alpha(stream.palette(), i), i < 5 ? 0 : 127) << i;
    }
}

TEST(Palette, MissingMapHidesColourAndGreysB) {
    Merge::ColorStream colour;
    colour.setColourMap(render::loadColourMap, "vel/99.png", false, 5, 0);
    Merge::StrainStream strain;
    strain.setColourMap(render::loadColourMap, "fallback/255.png", false, 5, 1.0);
    for (int i = 0; i < 256; ++i) {
        // The whole entry is zero, colour bits included, so without a usable map these overlays
        // vanish and leave the B image visible.
        ASSERT_EQ(colour.palette()[i], 0u);
        ASSERT_EQ(strain.palette()[i], 0u);
    }
    Merge::BStream b;
    b.setColourMap(render::loadColourMap, "b/99.png", false, render::identityRamp());
    EXPECT_EQ(b.palette()[77], render::rgba(77, 77, 77, 255));
}

TEST(Palette, UnchangedSettingsNeverCallTheLoader) {
    CountingLoader counting;
    const ColourMapLoader loader = counting.loader();
    Merge::BStream b;
    b.setColourMap(loader, "b/2.png", false, render::identityRamp());
    b.setColourMap(loader, "b/2.png", false, render::identityRamp());
    EXPECT_EQ(counting.calls, 1);
    // The invert flag is part of the remembered settings, so changing it alone loads the map
    // again.
    b.setColourMap(loader, "b/2.png", true, render::identityRamp());
    EXPECT_EQ(counting.calls, 2);
    // An empty id is never handed to the loader.
    b.setColourMap(loader, "", false, render::identityRamp());
    EXPECT_EQ(counting.calls, 2);
    EXPECT_EQ(b.palette()[9], render::rgba(9, 9, 9, 255));

    Merge::ColorStream c;
    c.setColourMap(loader, "vel/6.png", false, 5, 0);
    c.setColourMap(loader, "vel/6.png", false, 5, 0);
    Merge::StrainStream s;
    s.setColourMap(loader, "ve/1.png", false, 5, 0.5);
    s.setColourMap(loader, "ve/1.png", false, 5, 0.5);
    // Two loads came from the B stream, then one each from the colour and strain streams; their
    // repeated calls add none.
    EXPECT_EQ(counting.calls, 4);
    // Opacity alone also counts as a change, as it is baked into the palette's alpha.
    s.setColourMap(loader, "ve/1.png", false, 5, 0.6);
    EXPECT_EQ(counting.calls, 5);
}

TEST(EdgeTaper, FadesTheDeepEndAndTheOuterLines) {
    const std::vector<std::uint8_t> taper = edgeTaper(128, 64);
    ASSERT_EQ(taper.size(), 128u * 64u);
    const std::uint8_t tail[] = {245, 218, 176, 127, 79, 37, 10, 0};
    // Rows 4 and 59 are the first and last at full strength, next to the four faded rows on either
    // side. The table is stored line by line, so a row starts at row * 128.
    for (int row : {4, 30, 59}) {
        const std::uint8_t* r = taper.data() + row * 128;
        EXPECT_EQ(r[0], 255);
        EXPECT_EQ(r[119], 255);
        EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), r + 120)) << row;
    }
    // Rows 0 to 3 scale the profile by 0, 37, 127 and 218 over 255; rows 60 to 63 mirror them.
    const int scale[] = {0, 37, 127, 218};
    for (int i = 0; i < 4; ++i) {
        // The first sample of a line has a profile of 255, so it shows the row's scale unchanged:
        // 255 * 37 / 255 = 37.
        EXPECT_EQ(taper[static_cast<std::size_t>(i) * 128], scale[i]);
        EXPECT_EQ(taper[static_cast<std::size_t>(63 - i) * 128], scale[i]);
    }
}

// Each direction is decided separately: with seven samples and 64 lines the lines still fade, but
// the samples do not.
TEST(EdgeTaper, NoRampsUnderEightSamplesOrLines) {
    const std::vector<std::uint8_t> few = edgeTaper(7, 7);
    EXPECT_TRUE(std::all_of(few.begin(), few.end(), [](std::uint8_t a) { return a == 255; }));
    const std::vector<std::uint8_t> shortLines = edgeTaper(7, 64);
    EXPECT_EQ(shortLines[0], 0);            // first line faded
    EXPECT_EQ(shortLines[10 * 7 + 6], 255); // no sample ramp
}

TEST(Packer, BPackerAppliesTaperAndSkipsOtherSizes) {
    const auto map = InfoMap::make({{1, test::bInfo(128)}});
    Merge::BStream centre;
    centre.setColourMap(render::loadColourMap, "", false, render::identityRamp());
    std::vector<std::uint8_t> pixels;
    // No taper is set on this stream, so alpha comes straight from the palette.
    centre.packer(pixels, test::uniformImage(map, 1, 90));
    ASSERT_EQ(pixels.size(), 128u * 128u * 4u);
    EXPECT_EQ(pixels[0], 90);
    EXPECT_EQ(pixels[3], 255);

    Merge::BStream steered;
    steered.setColourMap(render::loadColourMap, "", false, render::identityRamp());
    steered.taper = edgeTaper(128, 128);
    steered.packer(pixels, test::uniformImage(map, 1, 90));
    EXPECT_EQ(pixels[3], 0); // first line
    EXPECT_EQ(pixels[(64 * 128 + 10) * 4 + 3], 255);
    EXPECT_EQ(pixels[(64 * 128 + 10) * 4], 90);

    // An image of another size leaves the pixels alone.
    std::vector<std::uint8_t> untouched(4, 7);
    // The taper was made for 128 samples a line and this image has 64. The packer returns without
    // even resizing the four-byte buffer.
    const auto other = InfoMap::make({{1, test::bInfo(64)}});
    steered.packer(untouched, test::uniformImage(other, 1, 90));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 7));
}

TEST(Packer, ShortImageLeavesMissingSamplesTransparent) {
    const auto map = InfoMap::make({{1, test::bInfo(128)}});
    const std::uint8_t bytes[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    // The block holds 10 bytes while the map describes 128 * 128 samples, so reading by the
    // described size would run past its end.
    const Image shortImage(std::make_shared<const DataBlock>(sizeof bytes, bytes), 1, 1, 0, map);
    std::vector<std::uint8_t> pixels;
    render::applyPalette(pixels, shortImage,
                         render::paletteFromMap(QImage(), false, render::identityRamp()));
    ASSERT_EQ(pixels.size(), 128u * 128u * 4u);
    // The output still has its full size. Pixel 9 takes the last byte present, and from pixel 10
    // on there is no data to look up.
    EXPECT_EQ(pixels[9 * 4], 5);
    EXPECT_EQ(pixels[10 * 4 + 3], 0);
}

} // namespace
} // namespace qov
