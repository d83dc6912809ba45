#pragma once

// The stream objects of the renderer, one per displayed stream: a drawable, the colour-map
// settings last given, the palette built from them and a packer that maps samples through
// the palette. B palettes are opaque; colour palettes hide the band around zero flow (or
// the low end); strain palettes apply a cutoff and an opacity.

#include "gui/render/Drawable.h"

#include <QOpenGLFramebufferObject>

namespace qov {

/// The alpha mask that fades a steered frame out towards its deep end and its outer
/// lines before it is compounded: one byte per sample, line after line.
std::vector<std::uint8_t> edgeTaper(std::uint32_t samples, std::uint32_t lines);

class Merge::BStream {
public:
    BStream();
    BStream(const BStream&) = delete;
    BStream& operator=(const BStream&) = delete;

    /// Rebuilds the palette when the id or invert flag changed (the table is not compared).
    void setColourMap(const ColourMapLoader& loader, const QString& id, bool invert,
                      const render::GreyTable& table);
    void applyGreyTable(const ColourMapLoader& loader, const render::GreyTable& table);

    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    Drawable drawable;
    /// Empty for the centre stream.
    std::vector<std::uint8_t> taper;
    Packer packer;

    const render::Palette& palette() const { return palette_; }
    const QString& mapId() const { return mapId_; }

private:
    void pack(std::vector<std::uint8_t>& pixels, const Image& image) const;

    QString mapId_;
    bool paletteSet_ = false;
    bool invert_ = false;
    render::Palette palette_{};
};

class Merge::ColorStream {
public:
    ColorStream();
    ColorStream(const ColorStream&) = delete;
    ColorStream& operator=(const ColorStream&) = delete;

    void setColourMap(const ColourMapLoader& loader, const QString& id, bool invert,
                      std::uint8_t cutoff, std::int32_t type);

    Drawable drawable;
    Packer packer;

    const render::Palette& palette() const { return palette_; }

private:
    QString mapId_;
    bool paletteSet_ = false;
    bool invert_ = false;
    std::uint8_t cutoff_ = 5;
    std::int32_t type_ = 0;
    render::Palette palette_{};
};

class Merge::StrainStream {
public:
    StrainStream();
    StrainStream(const StrainStream&) = delete;
    StrainStream& operator=(const StrainStream&) = delete;

    void setColourMap(const ColourMapLoader& loader, const QString& id, bool invert,
                      std::uint8_t cutoff, double opacity);

    Drawable drawable;
    Packer packer;

    const render::Palette& palette() const { return palette_; }

private:
    QString mapId_;
    bool paletteSet_ = false;
    bool invert_ = false;
    std::uint8_t cutoff_ = 5;
    double opacity_ = 0.5;
    render::Palette palette_{};
};

} // namespace qov
