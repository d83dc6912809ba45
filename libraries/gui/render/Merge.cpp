/*
 * Keeps one drawable per displayed stream in three maps, for B-type, colour and strain data, and
 * combines them into one picture. layout() creates, updates and drops the entries to follow an
 * info map, update() hands each image to the entry of its stream, and draw() paints the B streams
 * first and the overlays over them. Several B streams each go through a framebuffer object before
 * the compound program merges them. The shader program and those framebuffers are made only in
 * layout(), so after release() nothing but a clear is drawn until the next layout().
 */
#include "gui/render/Merge.h"

#include "core/display/Rect.h"
#include "core/display/ViewPort.h"
#include "core/image/Image.h"
#include "core/parameter/ViewTransform.h"
#include "core/probe/Probe.h"
#include "core/scanconvert/ScanGeometry.h"
#include "gui/render/ImageProgram.h"
#include "gui/render/Streams.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <deque>

namespace qov {

namespace {

bool isBType(DataType type) {
    return type == DataType::bPreScan || type == DataType::needlePreScan;
}

// Drops the entries whose stream is gone from the map or has another kind of data now.
template <class Streams, class Keep>
void removeStale(Streams& streams, const InfoMap& infoMap, Keep keep) {
    // erase() returns the next valid iterator, so the loop advances by hand only when the entry
    // stays.
    for (auto it = streams.begin(); it != streams.end();) {
        const auto found = infoMap.find(it->first);
        if (found == infoMap.end() || !keep(found->second.type)) {
            it = streams.erase(it);
        } else {
            ++it;
        }
    }
}

// operator[] inserts a null pointer for a new stream, which is filled here. A known stream keeps
// its object, and with it the texture and mesh it already has, across layouts.
template <class Streams>
auto& getOrCreate(Streams& streams, std::uint32_t stream) {
    auto& slot = streams[stream];
    if (!slot) {
        slot = std::make_unique<typename Streams::mapped_type::element_type>();
    }
    return *slot;
}

void clear(QOpenGLFunctions* f) {
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

Merge::Merge() : greyTable_(render::identityRamp()) {}

// Defined here because the header only declares the stream classes and ImageProgram, and
// unique_ptr needs the complete types to delete them.
Merge::~Merge() {
    imageProgram_.reset();
    bStreams_.clear();
    colorStreams_.clear();
    strainStreams_.clear();
}

void Merge::layout(const Probe& probe, const std::shared_ptr<const InfoMap>& infoMap,
                   const ColourMapLoader& loader, const QSizeF& size, bool fit, double scale) {
    const InfoMap& map = *infoMap;
    // One B stream is drawn straight to the target. With two or more, each needs its own
    // framebuffer and the compound program has to be prepared for that number.
    const auto bCount = std::count_if(
        map.begin(), map.end(), [](const InfoMap::Entry& e) { return isBType(e.second.type); });
    const bool compound = bCount >= 2;
    if (compound) {
        compound_.prepare(size, static_cast<int>(bCount));
    }
    if (!imageProgram_) {
        imageProgram_ = std::make_unique<ImageProgram>();
    }
    // A link that failed is tried again at every layout; until one succeeds, draw() only clears.
    if (!imageProgram_->isLinked()) {
        imageProgram_->link();
    }
    centreStream_ = map.centerStream();

    for (const auto& [stream, info] : map) {
        QString id;
        bool invert = false;
        std::uint8_t cutoff = 5;
        double opacity = 1.0;
        if (info.map) {
            id = QString::fromStdString(info.map->mapId);
            invert = info.map->mapInvert;
            cutoff = info.map->mapCutoff;
            opacity = info.map->mapOpacity;
        }
        // The last stream that carries settings decides. When none does, the values of the
        // previous layout stay in force. The needle case below changes the blend after this copy,
        // so it overrides the value from its own stream's settings.
        if (info.compound) {
            settings_ = *info.compound;
        }
        switch (info.type) {
        case DataType::needlePreScan:
            settings_.blend = 0.0; // needle frames add onto the centre frame
            [[fallthrough]];
        case DataType::bPreScan: {
            BStream& b = getOrCreate(bStreams_, stream);
            b.setColourMap(loader, id, invert, greyTable_);
            // Only the centre frame goes without a taper. The others get one computed from their
            // own samples and lines, so it has to be renewed with every layout.
            if (stream == centreStream_) {
                b.taper.clear();
            } else {
                b.taper = edgeTaper(info.size.samplesPerLine, info.size.numberOfLines);
            }
            b.drawable.layout(probe, infoMap, stream, size);
            break;
        }
        case DataType::strainPreScan: {
            StrainStream& s = getOrCreate(strainStreams_, stream);
            s.setColourMap(loader, id, invert, cutoff, opacity);
            s.drawable.layout(probe, infoMap, stream, size);
            break;
        }
        case DataType::colorPreScan: {
            ColorStream& c = getOrCreate(colorStreams_, stream);
            c.setColourMap(loader, id, invert, cutoff,
                           info.color ? static_cast<std::int32_t>(info.color->type) : 0);
            c.drawable.layout(probe, infoMap, stream, size);
            break;
        }
        default:
            break;
        }
    }

    // Runs after the loop above so that a stream that changed its type leaves its old map. If
    // stream 3 turns from colour to B, the loop adds it to bStreams_ and the second call here
    // removes it from colorStreams_.
    removeStale(bStreams_, map, isBType);
    removeStale(colorStreams_, map, [](DataType t) { return t == DataType::colorPreScan; });
    removeStale(strainStreams_, map, [](DataType t) { return t == DataType::strainPreScan; });

    // Framebuffers are sized in framebuffer pixels: a target of 800 x 600 with a scale of 2 gives
    // 1600 x 1200. They are kept while that size stays the same.
    const QSize fboSize(qRound(size.width() * scale), qRound(size.height() * scale));
    for (auto& [stream, b] : bStreams_) {
        if (!compound) {
            b->framebuffer.reset();
        } else if (!b->framebuffer || b->framebuffer->size() != fboSize) {
            b->framebuffer = std::make_unique<QOpenGLFramebufferObject>(fboSize, GL_TEXTURE_2D);
        }
    }

    if (fit) {
        const QRectF rect = scanconvert::regionOutline(probe, map.centerFrame(), 0.0);
        const Rect target{0, 0, static_cast<std::uint32_t>(std::max(0, fboSize.width())),
                          static_cast<std::uint32_t>(std::max(0, fboSize.height()))};
        const ScanConvert view = parameter::viewportToScanConvert(
            target, ViewPort{rect.top(), rect.top() + rect.height(), 0.0});
        setView(probe, size, view.originX, view.originY, view.pixelSize);
    }
}

// Every drawable gets the same physical window, which keeps the colour and strain overlays aligned
// with the B image.
void Merge::setView(const Probe& probe, const QSizeF& size, double originX, double originY,
                    double pixelSize) {
    for (auto& entry : bStreams_) {
        entry.second->drawable.setView(probe, size, originX, originY, pixelSize);
    }
    for (auto& entry : colorStreams_) {
        entry.second->drawable.setView(probe, size, originX, originY, pixelSize);
    }
    for (auto& entry : strainStreams_) {
        entry.second->drawable.setView(probe, size, originX, originY, pixelSize);
    }
}

// The type picks the map and the stream id picks the entry. An image whose stream is not laid out
// for that type is ignored.
void Merge::update(const Image& image, QOpenGLContext* context) {
    const DataType type = image.info().type;
    const std::uint32_t stream = image.streamId();
    if (isBType(type)) {
        const auto found = bStreams_.find(stream);
        if (found != bStreams_.end()) {
            found->second->drawable.update(image, found->second->packer, context);
            // Set once the image is handed over, whether or not the drawable accepts it; images of
            // unknown streams leave it alone.
            lastBStream_ = stream;
        }
    } else if (type == DataType::colorPreScan) {
        const auto found = colorStreams_.find(stream);
        if (found != colorStreams_.end()) {
            found->second->drawable.update(image, found->second->packer, context);
        }
    } else if (type == DataType::strainPreScan) {
        const auto found = strainStreams_.find(stream);
        if (found != strainStreams_.end()) {
            found->second->drawable.update(image, found->second->packer, context);
        }
    }
}

void Merge::draw(QOpenGLContext* context, bool smoothing) {
    QOpenGLFunctions* f = context->functions();
    if (!imageProgram_ || !imageProgram_->isLinked()) {
        clear(f);
        return;
    }
    // The caller's blend state is read before it is changed, so that it can be put back after the
    // overlays.
    const GLboolean blendWasOn = f->glIsEnabled(GL_BLEND);
    GLint src = GL_ONE;
    GLint dst = GL_ZERO;
    f->glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    f->glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Must come before the overlays, because each path through it clears the target and would wipe
    // out anything drawn earlier.
    drawBStreams(context, smoothing);
    for (auto& entry : colorStreams_) {
        entry.second->drawable.draw(*imageProgram_, context, smoothing);
    }
    for (auto& entry : strainStreams_) {
        entry.second->drawable.draw(*imageProgram_, context, smoothing);
    }

    if (!blendWasOn) {
        f->glDisable(GL_BLEND);
    }
    f->glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
}

void Merge::drawBStreams(QOpenGLContext* context, bool smoothing) {
    QOpenGLFunctions* f = context->functions();
    if (bStreams_.empty()) {
        clear(f);
        return;
    }
    if (bStreams_.size() == 1) {
        clear(f);
        bStreams_.begin()->second->drawable.draw(*imageProgram_, context, smoothing);
        return;
    }
    // If the last B stream has been removed by a layout, the lookup fails and the streams are
    // merged as usual instead of leaving the picture empty.
    if (singleStream_) {
        const auto found = bStreams_.find(lastBStream_);
        if (found != bStreams_.end()) {
            clear(f);
            found->second->drawable.draw(*imageProgram_, context, smoothing);
            return;
        }
    }

    // The passes below change the clear colour, the viewport and the framebuffer binding, so the
    // caller's values are saved first.
    GLfloat clearColour[4] = {0, 0, 0, 0};
    GLint viewport[4] = {0, 0, 0, 0};
    GLint framebuffer = 0;
    f->glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    f->glGetIntegerv(GL_VIEWPORT, viewport);
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // Transparent black leaves zero alpha in a stream's texture wherever its mesh does not reach.
    f->glClearColor(0, 0, 0, 0);

    std::deque<QOpenGLFramebufferObject*> order; // the centre frame first
    for (auto& [stream, b] : bStreams_) {
        if (!b->framebuffer) {
            continue;
        }
        b->framebuffer->bind();
        // The viewport is context state and does not follow the framebuffer binding, so it has to
        // be set to cover the whole object.
        f->glViewport(0, 0, b->framebuffer->width(), b->framebuffer->height());
        clear(f);
        b->drawable.draw(*imageProgram_, context, smoothing);
        b->framebuffer->release();
        // The map iterates by stream id, so the centre frame is moved to the front here. Streams
        // 1, 2 and 3 with centre 2 give the order 2, 1, 3.
        if (stream == centreStream_) {
            order.push_front(b->framebuffer.get());
        } else {
            order.push_back(b->framebuffer.get());
        }
    }

    // release() above binds the context's default framebuffer, not the one the caller had bound,
    // so the saved binding is restored explicitly. A saved 0 is replaced by the context's own
    // default, which is not 0 inside a QOpenGLWidget.
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer != 0 ? static_cast<GLuint>(framebuffer)
                                                          : context->defaultFramebufferObject());
    f->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    f->glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    // Clears the caller's target only now that its framebuffer and clear colour are back.
    clear(f);

    // The ids stay owned by the framebuffer objects and keep the centre-first order for the
    // compound program.
    std::vector<unsigned int> textures;
    textures.reserve(order.size());
    for (QOpenGLFramebufferObject* fbo : order) {
        textures.push_back(fbo->texture());
    }
    compound_.draw(context, textures, settings_);
}

// The stream entries survive, but the framebuffers and the image program come back only through
// layout(), which must run before the next real draw.
void Merge::release() {
    compound_.release();
    imageProgram_.reset();
    for (auto& entry : bStreams_) {
        entry.second->framebuffer.reset();
        entry.second->drawable.releaseGl();
    }
    for (auto& entry : colorStreams_) {
        entry.second->drawable.releaseGl();
    }
    for (auto& entry : strainStreams_) {
        entry.second->drawable.releaseGl();
    }
}

void Merge::clearTextures() {
    for (auto& entry : bStreams_) {
        entry.second->drawable.clearTexture();
    }
    for (auto& entry : colorStreams_) {
        entry.second->drawable.clearTexture();
    }
    for (auto& entry : strainStreams_) {
        entry.second->drawable.clearTexture();
    }
}

// The table is also stored, because layout() passes it to the B streams it sets up later. Colour
// and strain palettes do not use it.
void Merge::setGreyTable(const ColourMapLoader& loader, const render::GreyTable& table) {
    greyTable_ = table;
    for (auto& entry : bStreams_) {
        entry.second->applyGreyTable(loader, table);
    }
}

// Takes effect at the next draw. The framebuffers stay allocated, so switching back needs no
// layout.
void Merge::setSingleStream(bool single) {
    singleStream_ = single;
}

} // namespace qov
