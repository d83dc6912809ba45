/*
 * Turns the scan lines of one stream into a textured triangle strip and uploads it to a vertex
 * buffer. build() places the vertices in pixels of a fit of the image region into the target size,
 * and setView() converts a physical window into the same pixels for the projection, so panning and
 * zooming change only a matrix. matches() tells whether a frame's description has the geometry the
 * mesh was asked to build.
 */
#include "gui/render/ScanMesh.h"

#include "core/enums/Names.h"
#include "core/image/Image.h"
#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"

#include <algorithm>
#include <cmath>

namespace qov {

namespace {

// Two columns per pixel of the region's larger side.
int columnsFor(const QRectF& region, double scale) {
    // A region of 40000 x 30000 µm at 100 µm per pixel gives 2 * 40000 / 100 = 800 columns. The
    // result is held between 2, the fewest that span an area, and maxColumns.
    const double n = std::round(2.0 * std::max(region.width(), region.height()) / scale);
    if (!(n >= 2.0)) {
        return 2; // also NaN
    }
    return n > ScanMesh::maxColumns ? ScanMesh::maxColumns : static_cast<int>(n);
}

// A missing region equals only another missing one, even when the other region would cover the
// whole image.
bool sameRegion(const boost::optional<prescan::ROI>& a, const boost::optional<prescan::ROI>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->startLine == b->startLine && a->endLine == b->endLine &&
           a->startSample == b->startSample && a->endSample == b->endSample;
}

// Compares the values that shape the mesh, exactly and without tolerance. Colour map settings are
// left out, so changing only those does not make a mesh mismatch. The line counts are checked
// first because the loop indexes both lists.
bool sameGeometry(const ImageInfo& a, const ImageInfo& b) {
    if (a.size.samplesPerLine != b.size.samplesPerLine ||
        a.size.numberOfLines != b.size.numberOfLines || a.size.sampleSize != b.size.sampleSize ||
        a.lines.size() != b.lines.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        if (a.lines[i].rxElement != b.lines[i].rxElement ||
            a.lines[i].txElement != b.lines[i].txElement || a.lines[i].angle != b.lines[i].angle) {
            return false;
        }
    }
    return sameRegion(a.roi, b.roi) && a.delaySamples == b.delaySamples && a.vsound == b.vsound &&
           a.samplingRate == b.samplingRate;
}

} // namespace

ScanMesh::ScanMesh() : vertexBuffer_(QOpenGLBuffer::VertexBuffer) {}

void ScanMesh::build(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
                     std::uint32_t stream, const QSizeF& size) {
    // Stored before the checks, so that rebuild() after a throw tries this same stream again.
    infoMap_ = infoMap;
    stream_ = stream;
    const ImageInfo& info = infoOf(infoMap, stream);
    const std::uint32_t S = info.size.samplesPerLine;
    const std::uint32_t L = info.size.numberOfLines;
    // Texture coordinates divide by S - 1 and L - 1.
    if (S < 2 || L < 2 || info.size.sampleSize == 0) {
        throw makeRuntimeError("Invalid image size (", S, " x ", L, " x ", info.size.sampleSize,
                               ")");
    }
    if (info.compression != CompressionType::none) {
        const auto name = enums::tryToString(info.compression);
        throw makeRuntimeError("Attempt to scan convert ",
                               name ? *name : std::to_string(static_cast<int>(info.compression)),
                               " compressed image");
    }
    // Created on first use and not in the constructor, since it needs a current context; this also
    // brings it back after releaseGl().
    if (!vertexBuffer_.isCreated()) {
        if (!vertexBuffer_.create()) {
            throw std::runtime_error("Could not create OpenGL vertex buffer");
        }
        vertexBuffer_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    }
    const probe::ScannerGeometry geometry(probe);
    const QRectF region = scanconvert::regionOutline(geometry, info, 0.0);
    // The vertices are relative to this fit. setView() works out the fit again from the size it is
    // given, so that size has to be the one used here.
    const ScanConvert fit = scanconvert::fitRect(region, size);
    const double scale = fit.pixelSize;

    const prescan::ROI r = scanconvert::imageRegion(info);
    const double startLine = r.startLine;
    const double endLine = r.endLine;
    const double startSample = r.startSample;
    const double endSample = r.endSample;

    const bool unsteered =
        std::all_of(info.lines.begin(), info.lines.end(),
                    [&info](const LineInfo& l) { return l.angle == info.lines.front().angle; });
    // Parallel lines on a straight array span a parallelogram, which two columns cover. Steering
    // that varies or a curved array needs many narrow columns to follow the shape.
    const int n =
        unsteered && geometry.type() == probe::Type::linear ? 2 : columnsFor(region, scale);

    std::vector<float> vertices;
    vertices.reserve(static_cast<std::size_t>(n) * 8);
    const double lastSample = static_cast<double>(S) - 1.0;
    const double lastLine = static_cast<double>(L) - 1.0;
    for (int i = 0; i < n; ++i) {
        const double p = startLine + (endLine - startLine) * i / (n - 1);
        const double rx = info.interpolateRxElement(p);
        const double angle = info.interpolateAngle(p);
        const scanconvert::LineSegment s = scanconvert::lineSegmentAtAngle(
            geometry, info.samplingRate, angle, rx, info.delaySamples + startSample,
            info.delaySamples + endSample, info.vsound);
        const double t = p / lastLine;
        // Two vertices of x, y, s, t, the deep end first. The delay samples move the ends in space
        // above but are left out of s, because texel 0 is the first sample of the line.
        const double column[8] = {
            (s.end.x() - fit.originX) / scale,         (s.end.y() - fit.originY) / scale,
            (s.endShift + endSample) / lastSample,     t,
            (s.start.x() - fit.originX) / scale,       (s.start.y() - fit.originY) / scale,
            (s.startShift + startSample) / lastSample, t};
        for (double v : column) {
            vertices.push_back(static_cast<float>(v));
        }
    }
    // Replaced only after every column has been computed, so a throw in the loop leaves the
    // previous vertices and their column count together.
    vertices_ = std::move(vertices);
    columnCount_ = n;
    vertexBuffer_.bind();
    vertexBuffer_.allocate(vertices_.data(), static_cast<int>(vertices_.size() * sizeof(float)));
    vertexBuffer_.release();
}

void ScanMesh::rebuild(const Probe& probe, const QSizeF& size) {
    if (infoMap_) {
        // Passes a copy, so that the argument does not refer to the member that build() assigns.
        build(probe, std::shared_ptr<const InfoMap>(infoMap_), stream_, size);
    }
}

bool ScanMesh::matches(const std::shared_ptr<const InfoMap>& infoMap, std::uint32_t stream) const {
    if (!infoMap_) {
        return false;
    }
    // The same map and stream need no comparison; otherwise a different map object still matches
    // when its geometry is equal.
    if (infoMap_ == infoMap && stream_ == stream) {
        return true;
    }
    return sameGeometry(infoOf(infoMap_, stream_), infoOf(infoMap, stream));
}

void ScanMesh::setView(const Probe& probe, const QSizeF& size, double originX, double originY,
                       double pixelSize) {
    if (!infoMap_) {
        return;
    }
    const ScanConvert fit =
        scanconvert::fitRegion(probe::ScannerGeometry(probe), infoOf(infoMap_, stream_), size, 0.0);
    const double s0 = fit.pixelSize;
    projection_.setToIdentity();
    // Moves the window from µm into the pixels of the fit. With a fit of 100 µm per pixel, a view
    // 800 wide at 50 µm spans 800 * 50 / 100 = 400 units, so the image appears twice as large.
    // ortho() puts the top of the rectangle at the top of the viewport, so depth grows downwards.
    projection_.ortho(QRectF((originX - fit.originX) / s0, (originY - fit.originY) / s0,
                             size.width() * pixelSize / s0, size.height() * pixelSize / s0));
}

void ScanMesh::releaseGl() {
    // The vertices, info map and stream stay, so rebuild() can restore the buffer.
    vertexBuffer_.destroy();
}

} // namespace qov
