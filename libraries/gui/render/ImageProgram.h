#pragma once

// The program that draws one textured mesh, optionally with bicubic smoothing.

#include <QMatrix4x4>
#include <QOpenGLShaderProgram>
#include <QSize>

class QOpenGLContext;

namespace qov {

class ImageProgram {
public:
    ImageProgram();
    ImageProgram(const ImageProgram&) = delete;
    ImageProgram& operator=(const ImageProgram&) = delete;

    /// Compiles and links once; false when the shaders do not compile or link.
    bool link();
    bool isLinked() const { return program_.isLinked(); }

    void setTexture(const QSize& size, bool smoothing);
    /// Binds the program with the projection and texture unit 0 for one draw.
    void bind(const QMatrix4x4& projection, QOpenGLContext* context);
    void unbind();

    int vertexLocation() const { return vertex_; }
    int texCoordLocation() const { return texCoord_; }

private:
    QOpenGLShaderProgram program_;
    int vertex_ = 0;
    int matrix_ = 0;
    int texCoord_ = 0;
    int texture_ = 0;
    int texSize_ = 0;
    int smoothing_ = 0;
};

} // namespace qov
