// libFuzzer entry for the pictogram drawings a capture stores, and the marker drawn over
// them. The input's first byte gives the stored flip and recolour choice, its second the
// marker's rotation; the rest is the SVG text. Both edit chains (recolour and flip, recolour
// and rotate) run as a capture picture runs them and end in a small render; an edit may
// refuse a drawing only with std::runtime_error.

#include "Input.h"
#include "gui/process/overlay/Svg.h"

#include <QGuiApplication>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Drawings may hold text, whose fonts need a GUI application; no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_app_pictogram";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qov;
    fuzz::Input in(data, size);
    const std::uint8_t options = in.byte();
    const double rotation = static_cast<std::int8_t>(in.byte()) * 3.0;
    const QByteArray bytes = in.rest();
    const int end = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));

    try {
        QString pictogram = text;
        svg::recolour(pictogram, options >> 7);
        svg::flip(pictogram, options & 3);
        const QImage image = svg::render(pictogram, QSizeF(48, 48));
        check(image.width() <= 48 && image.height() <= 48);
    } catch (const std::runtime_error&) {
    }
    try {
        QString marker = text;
        svg::recolour(marker, 1);
        svg::rotate(marker, rotation);
        const QImage image = svg::render(marker, QSizeF(16, 16));
        check(image.width() <= 16 && image.height() <= 16);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
