#pragma once

// The program that merges the framebuffer textures of the B-type streams of an image set
// in one full-viewport pass, with its quad and projection.

#include "core/image/CompoundSettings.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

class QOpenGLContext;

namespace qov {

class CompoundProgram {
public:
    CompoundProgram();
    CompoundProgram(const CompoundProgram&) = delete;
    CompoundProgram& operator=(const CompoundProgram&) = delete;

    /// Generates the program when the texture count changed or it is not linked, and
    /// writes the quad and projection for the size.
    void prepare(const QSizeF& size, int textures);
    /// Draws the merged image; texids in order, the centre frame first.
    void draw(QOpenGLContext* context, const std::vector<unsigned int>& textures,
              const CompoundSettings& settings);
    /// Deletes the program and the buffer's GL object.
    void release();

    const QOpenGLShaderProgram* program() const { return program_.get(); }
    const std::string& fragmentSource() const { return fragmentSource_; }
    std::size_t textureCount() const { return samplers_.size(); }
    const QMatrix4x4& projection() const { return projection_; }

private:
    std::unique_ptr<QOpenGLShaderProgram> program_;
    QOpenGLBuffer vertexBuffer_;
    QMatrix4x4 projection_;
    int vertex_ = 0;
    int matrix_ = 0;
    int texCoord_ = 0;
    int weight_ = 0;
    int exponent_ = 0;
    int blend_ = 0;
    int lowScale_ = 0;
    int highScale_ = 0;
    std::vector<int> samplers_;
    std::string fragmentSource_;
};

} // namespace qov
