/*
 * Holds consecutive time lines in a queue of textures and draws them side by side as one
 * horizontal strip. For each picture the order is update, layout, draw: update compares the lines
 * each tile should show with those it holds and rewrites the difference, layout computes the
 * vertices and the projection from the tiles, and draw uses both. The runs stored with a tile
 * describe its pixels, and reuse depends on the two being changed together.
 */
#include "gui/process/offline/SpectrumStrip.h"

#include "gui/imageutilities/Palette.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Texture.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qov::process {

struct SpectrumStrip::Tile {
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLTexture texture{QOpenGLTexture::Target2D};
    // Copy of the texture in memory, four bytes per sample and one row per line, from which any
    // span of rows can be uploaded.
    std::vector<std::uint8_t> pixels;
    // What the pixels show now; update compares against it.
    SpectralRuns rows;
};

namespace {

/// What one row of a tile shows: an image's line, or nothing.
struct RowContent {
    boost::optional<ImageMatch> image;
    int line = 0;
};

// The line is ignored for blank rows, so two of them are equal whatever line number their runs
// gave them.
bool operator==(const RowContent& a, const RowContent& b) {
    return a.image == b.image && (!a.image || a.line == b.line);
}

std::vector<RowContent> expand(const SpectralRuns& runs) {
    std::vector<RowContent> rows;
    rows.reserve(SpectrumStrip::tileLines);
    for (const SpectralRun& run : runs) {
        for (int i = 0; i < run.lineCount; ++i) {
            rows.push_back({run.image, run.firstLine + i});
        }
    }
    return rows;
}

} // namespace

SpectrumStrip::SpectrumStrip() {
    imageutilities::identityRamp(greyTable_.data());
    imageutilities::paletteFromMap(palette_.data(), QImage(), false, greyTable_.data());
}

SpectrumStrip::~SpectrumStrip() = default;

// Only rows written by later updates use the new palette. Rows already in a tile keep their
// colours until they are rewritten, since update compares images and lines; clear() beforehand
// forces them all.
void SpectrumStrip::setGreyTable(const std::array<std::uint8_t, 256>& table) {
    greyTable_ = table;
    imageutilities::paletteFromMap(palette_.data(), QImage(), false, greyTable_.data());
}

// Throws std::out_of_range for an index past the last tile.
const SpectralRuns& SpectrumStrip::tileRows(std::size_t tile) const {
    return tiles_.at(tile)->rows;
}

void SpectrumStrip::update(const std::vector<Image>& frames, QOpenGLContext* context) {
    if (!program_) {
        program_ = std::make_unique<ImageProgram>();
    }
    if (!program_->isLinked()) {
        program_->link();
    }
    if (frames.empty()) {
        tiles_.clear();
        return;
    }
    const SpectralRuns spans = lineSpans(frames);
    // The first frame's sample count sets the texture width for the whole strip.
    const int samples = static_cast<int>(frames.front().info().size.samplesPerLine);
    const ImageMatch first = toMatch(frames.front());

    // Keep the oldest tile that still shows the first frame and everything behind it.
    std::vector<std::unique_ptr<Tile>> spares;
    // Rows in the front tile ahead of the first frame. If that tile holds 100 lines of A followed
    // by B, and the frames now start with B, this becomes 100 and B's rows keep their place.
    int leading = 0;
    while (!tiles_.empty()) {
        int before = 0;
        bool found = false;
        for (const SpectralRun& run : tiles_.front()->rows) {
            if (run.image == first) {
                found = true;
                break;
            }
            before += run.lineCount;
        }
        if (found) {
            leading = before;
            break;
        }
        // Tiles without the first frame are set aside with their textures and reused at the back
        // of the queue.
        spares.push_back(std::move(tiles_.front()));
        tiles_.pop_front();
    }

    QOpenGLFunctions* gl = context->functions();
    const std::size_t rowBytes = static_cast<std::size_t>(samples) * 4;
    std::size_t frameHint = 0;
    RunCursor cursor{0, 0};
    std::size_t index = 0;
    // Fills one tile per round; the leading rows take space in the first only. With 100 leading
    // rows, 1200 lines are split into 412, 512 and 276.
    for (;; ++index, leading = 0) {
        if (index == tiles_.size()) {
            if (!spares.empty()) {
                tiles_.push_back(std::move(spares.back()));
                spares.pop_back();
            } else {
                tiles_.push_back(std::make_unique<Tile>());
            }
        }
        Tile& tile = *tiles_[index];
        const RunCursor next =
            advanceSpanCursor(cursor.first, cursor.second, spans, tileLines - leading);
        // Emptying the rows makes all 512 count as changed below, so a new texture is filled
        // completely, blank rows included.
        if (!tile.texture.isCreated() || tile.texture.width() != samples ||
            tile.texture.height() != tileLines) {
            ensureTexture(context, tile.texture, samples, tileLines);
            ++texturesCreated_;
            tile.pixels.assign(rowBytes * tileLines, 0);
            tile.rows.clear();
        }
        SpectralRuns rows = tileRowSpans(cursor.first, cursor.second, next.first, next.second,
                                         leading, spans, tileLines);
        if (rows != tile.rows) {
            const std::vector<RowContent> fresh = expand(rows);
            const std::vector<RowContent> old = expand(tile.rows);
            // Changed rows go up as one span: if only rows 100 and 300 differ, rows 100 to 300 are
            // sent in a single call, those between them unchanged from pixels.
            int lowest = tileLines;
            int highest = -1;
            for (int r = 0; r < tileLines; ++r) {
                const RowContent& now = fresh[static_cast<std::size_t>(r)];
                if (static_cast<std::size_t>(r) < old.size() &&
                    old[static_cast<std::size_t>(r)] == now) {
                    continue;
                }
                std::uint8_t* row = tile.pixels.data() + rowBytes * static_cast<std::size_t>(r);
                std::memset(row, 0, rowBytes);
                if (now.image) {
                    // Rows mostly follow the order of the frames, so the search resumes at the
                    // last frame found and starts over from the first only if that fails.
                    std::size_t f = frameHint;
                    while (f < frames.size() && toMatch(frames[f]) != *now.image) {
                        ++f;
                    }
                    if (f == frames.size()) {
                        for (f = 0; f < frames.size() && toMatch(frames[f]) != *now.image; ++f) {
                        }
                    }
                    if (f < frames.size()) {
                        frameHint = f;
                        const Image& image = frames[f];
                        const std::size_t offset =
                            rowBytes / 4 * static_cast<std::size_t>(now.line);
                        // A short block leaves the row transparent rather than reading past it.
                        if (image.data() && offset + rowBytes / 4 <= image.size()) {
                            imageutilities::applyPalette(reinterpret_cast<std::uint32_t*>(row),
                                                         image.data() + offset, 1, samples,
                                                         palette_.data());
                        }
                    }
                }
                ++rowsWritten_;
                lowest = std::min(lowest, r);
                highest = r;
            }
            tile.rows = std::move(rows);
            // Runs can differ while their rows are equal, for example when one run is split in
            // two; then highest is still -1 and nothing is uploaded.
            if (highest >= lowest) {
                tile.texture.bind();
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lowest, samples, highest - lowest + 1,
                                    GL_RGBA, GL_UNSIGNED_BYTE,
                                    tile.pixels.data() +
                                        rowBytes * static_cast<std::size_t>(lowest));
                tile.texture.release();
                ++uploads_;
            }
        }
        cursor = next;
        if (cursor.first >= static_cast<int>(spans.size())) {
            break;
        }
    }
    // The loop ends with index on the last tile used, so this drops the tiles behind it.
    tiles_.resize(index + 1);
}

void SpectrumStrip::layout(double width, double height, const GateSize& gate, const Angle& angle,
                           double viewStart, double msPerPixel, const InfoMap& info) {
    const ImageInfo* entry = spectralEntry(info);
    const OptionalGate range = dataRange(info, angle);
    double a = height;
    double d = 0.0;
    if (entry && range) {
        const auto unit = gate.top.unit;
        const double gateTop = gate.top.value;
        const double gateSpan = gate.bottom.valueIn(unit) - gateTop;
        const double top = range->top.valueIn(unit);
        const double span = range->bottom.valueIn(unit) - top;
        if (gateSpan != 0.0 && span != 0.0) {
            // Here a is the height in pixels of the whole data range and d the offset of its top.
            // For a height of 400, a gate from 10 to 30 and data from 0 to 40, a is 400 * 40 / 20
            // = 800 and d is 800 * (0 - 10) / 40 = -200, which puts value 10 at pixel 0 and value
            // 30 at pixel 400.
            a = height * span / gateSpan;
            d = a * (top - gateTop) / span;
        }
    }
    double c = 1.0;
    if (entry && entry->spectral) {
        // Pixels per line: an lrp of 2000 is 2 ms, which at 4 ms per pixel gives 0.5.
        c = entry->spectral->lrp * 0.001 / msPerPixel;
    }
    // The strip is drawn twice, from d to e and again from e to f, so that a gate reaching past
    // the bottom of the data range continues with the range's top.
    const float e = static_cast<float>(d + a);
    const float f = static_cast<float>(d + 2 * a);
    const float top = static_cast<float>(d);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const float x0 = static_cast<float>(c * tileLines * static_cast<double>(i));
        const float x1 = static_cast<float>(c * tileLines * static_cast<double>(i + 1));
        // Eight vertices of x, y, s, t: four for the upper copy, four for the lower. s runs down
        // the samples and t along the lines. The triangles joining the copies lie entirely at y =
        // e and have no area.
        const float vertices[] = {x1, top, 0, 1, x0, top, 0, 0, x1, e, 1, 1, x0, e, 1, 0,
                                  x1, e,   0, 1, x0, e,   0, 0, x1, f, 1, 1, x0, f, 1, 0};
        QOpenGLBuffer& buffer = tiles_[i]->buffer;
        if (!buffer.isCreated()) {
            if (!buffer.create()) {
                throw std::runtime_error("Could not create OpenGL vertex buffer");
            }
            buffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        }
        buffer.bind();
        buffer.allocate(vertices, sizeof vertices);
        buffer.release();
    }
    int blank = 0;
    if (!tiles_.empty() && !tiles_.front()->rows.empty() && !tiles_.front()->rows.front().image) {
        blank = tiles_.front()->rows.front().lineCount;
    }
    // Skips the blank rows so that a view start of 0 falls on the first frame's first line. With
    // 100 blank rows, c = 0.5, a start of 40 ms and 4 ms per pixel, left is 50 + 10 = 60.
    const double left = c * blank + viewStart / msPerPixel;
    projection_.setToIdentity();
    // Passing the height as bottom and 0 as top makes y grow downwards, as in a picture.
    projection_.ortho(static_cast<float>(left), static_cast<float>(left + width),
                      static_cast<float>(height), 0.0f, -1.0f, 1.0f);
}

void SpectrumStrip::draw(QOpenGLContext* context, bool smoothing) {
    QOpenGLFunctions* gl = context->functions();
    // Clears before the program is checked, so a strip that was never updated gives an empty
    // picture instead of old content.
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!program_ || !program_->isLinked()) {
        return;
    }
    program_->bind(projection_, context);
    for (const auto& tile : tiles_) {
        // A tile has no vertex buffer until layout has run after the update that added it.
        if (!tile->buffer.isCreated() || !tile->texture.isCreated()) {
            continue;
        }
        tile->buffer.bind();
        tile->texture.bind();
        program_->setTexture(QSize(tile->texture.width(), tile->texture.height()), smoothing);
        // Each vertex takes 16 bytes: two floats of position, then two of texture coordinates at
        // offset 8.
        gl->glVertexAttribPointer(static_cast<GLuint>(program_->vertexLocation()), 2, GL_FLOAT,
                                  GL_FALSE, 16, nullptr);
        gl->glVertexAttribPointer(static_cast<GLuint>(program_->texCoordLocation()), 2, GL_FLOAT,
                                  GL_FALSE, 16, reinterpret_cast<const void*>(8));
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
        tile->texture.release();
        tile->buffer.release();
    }
    program_->unbind();
}

void SpectrumStrip::clear() {
    tiles_.clear();
}

// Drops the shader program as well, which clear keeps; the next update builds and links it again.
void SpectrumStrip::release() {
    tiles_.clear();
    program_.reset();
}

} // namespace qov::process
