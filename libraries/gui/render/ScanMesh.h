#pragma once

// The triangle strip that scan-converts one stream on the GPU: one vertex pair per column,
// joining the deep and the shallow end of one scan line at its physical position, with the
// texture coordinates of those ends.

#include "core/image/InfoMap.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov {

struct Probe;

class ScanMesh {
public:
    /// Most columns a curved image gets, whatever its size.
    static constexpr int maxColumns = 1024;

    ScanMesh();
    ScanMesh(const ScanMesh&) = delete;
    ScanMesh& operator=(const ScanMesh&) = delete;

    /// Builds the strip of one stream fitted into `size`. Throws for an empty, one-line or
    /// one-sample image, a compressed stream, or a buffer that cannot be created; the mesh
    /// then keeps the stream it was asked for and its previous vertices.
    void build(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
               std::uint32_t stream, const QSizeF& size);
    /// Builds again from the mesh's own info map and stream, when it has them.
    void rebuild(const Probe& probe, const QSizeF& size);
    /// Whether the mesh has the geometry of that stream of that map.
    bool matches(const std::shared_ptr<const InfoMap>& infoMap, std::uint32_t stream) const;
    /// Maps the physical window starting at the origin, size x pixel size µm, onto the
    /// viewport.
    void setView(const Probe& probe, const QSizeF& size, double originX, double originY,
                 double pixelSize);

    /// Destroys the buffer's GL object; the next build makes it again.
    void releaseGl();

    QOpenGLBuffer& vertexBuffer() { return vertexBuffer_; }
    bool isCreated() const { return vertexBuffer_.isCreated(); }
    unsigned int bufferId() const { return vertexBuffer_.bufferId(); }
    int columnCount() const { return columnCount_; }
    const QMatrix4x4& projection() const { return projection_; }
    const std::shared_ptr<const InfoMap>& infoMap() const { return infoMap_; }
    std::uint32_t stream() const { return stream_; }
    /// x, y, s, t per vertex, deep end first in every column, as last uploaded.
    const std::vector<float>& vertices() const { return vertices_; }

private:
    QOpenGLBuffer vertexBuffer_;
    int columnCount_ = 0;
    QMatrix4x4 projection_;
    std::shared_ptr<const InfoMap> infoMap_;
    std::uint32_t stream_ = 0;
    std::vector<float> vertices_;
};

} // namespace qov
