/*
 * Wraps the shader program that draws a textured mesh. link() builds it and looks up the locations
 * that bind(), setTexture() and unbind() use, so it must succeed first. A draw runs from bind() to
 * unbind(), and setTexture() belongs between them, because Qt sets uniforms on the program that is
 * currently bound.
 */
#include "gui/render/ImageProgram.h"

#include "gui/render/Shaders.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVector2D>

namespace qov {

ImageProgram::ImageProgram() : program_(nullptr) {}

bool ImageProgram::link() {
    if (program_.isLinked()) {
        return true;
    }
    // A failed link leaves its shaders attached; removing them lets a later call try again without
    // adding each one twice.
    program_.removeAllShaders();
    program_.addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShaderSource());
    program_.addShaderFromSourceCode(QOpenGLShader::Fragment, imageFragmentShaderSource());
    if (!program_.link()) {
        return false;
    }
    vertex_ = program_.attributeLocation("vertex");
    matrix_ = program_.uniformLocation("matrix");
    texCoord_ = program_.attributeLocation("texCoord");
    texture_ = program_.uniformLocation("texture");
    texSize_ = program_.uniformLocation("texSize");
    smoothing_ = program_.uniformLocation("smoothing");
    return true;
}

void ImageProgram::setTexture(const QSize& size, bool smoothing) {
    program_.setUniformValue(
        texSize_, QVector2D(static_cast<float>(size.width()), static_cast<float>(size.height())));
    program_.setUniformValue(smoothing_, smoothing ? 1 : 0);
}

void ImageProgram::bind(const QMatrix4x4& projection, QOpenGLContext* context) {
    program_.bind();
    program_.setUniformValue(matrix_, projection);
    program_.enableAttributeArray(vertex_);
    program_.enableAttributeArray(texCoord_);
    // A sampler uniform takes the index of a texture unit, not a texture id, so 0 goes with
    // GL_TEXTURE0 below.
    program_.setUniformValue(texture_, 0);
    context->functions()->glActiveTexture(GL_TEXTURE0);
}

void ImageProgram::unbind() {
    program_.disableAttributeArray(texCoord_);
    program_.disableAttributeArray(vertex_);
    program_.release();
}

} // namespace qov
