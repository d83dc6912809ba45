/*
 * Merges several textures into one picture by drawing a single quad with a generated shader that
 * has one sampler per texture. Call prepare before draw with the same texture count: it builds the
 * program, looks up its locations and writes the quad and projection that draw uses. The sampler
 * list doubles as the record of the count the program was built for. These calls and release need
 * a current OpenGL context.
 */
#include "gui/render/CompoundProgram.h"

#include "core/meta/Errors.h"
#include "gui/render/Shaders.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <array>

namespace qov {

CompoundProgram::CompoundProgram() : vertexBuffer_(QOpenGLBuffer::VertexBuffer) {}

void CompoundProgram::prepare(const QSizeF& size, int textures) {
    // The sampler count is part of the generated source, so another count needs a new program. A
    // program that failed to link is tried again on each call.
    if (!program_ || !program_->isLinked() ||
        static_cast<std::size_t>(textures) != samplers_.size()) {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShaderSource());
        fragmentSource_ = compoundFragmentShader(static_cast<unsigned long>(textures));
        program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         QString::fromStdString(fragmentSource_));
        program->link(); // a failed link leaves the program unlinked and draw skips it
        program_ = std::move(program);
        vertex_ = program_->attributeLocation("vertex");
        matrix_ = program_->uniformLocation("matrix");
        texCoord_ = program_->attributeLocation("texCoord");
        weight_ = program_->uniformLocation("weight");
        exponent_ = program_->uniformLocation("exponent");
        blend_ = program_->uniformLocation("blend");
        lowScale_ = program_->uniformLocation("low_scale");
        highScale_ = program_->uniformLocation("high_scale");
        // Locations belong to one linked program, so the old ones are dropped and looked up again,
        // texid0 first, in the order draw receives its textures.
        samplers_.clear();
        for (int i = 0; i < textures; ++i) {
            samplers_.push_back(program_->uniformLocation(QStringLiteral("texid%1").arg(i)));
        }
    }
    if (!vertexBuffer_.isCreated()) {
        if (!vertexBuffer_.create()) {
            throw std::runtime_error("Could not create OpenGL vertex buffer");
        }
        vertexBuffer_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    }
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    // Four vertices of x, y, u, v in strip order: lower left, upper left, lower right, upper
    // right. The projection puts y = 0 at the top while texture rows start at the bottom, so v
    // runs against y: for a height of 100, y = 100 takes v = 0 and y = 0 takes v = 1.
    const std::array<float, 16> quad = {0, h, 0, 0, 0, 0, 0, 1, w, h, 1, 0, w, 0, 1, 1};
    vertexBuffer_.bind();
    vertexBuffer_.allocate(quad.data(), static_cast<int>(sizeof(quad)));
    vertexBuffer_.release();
    projection_.setToIdentity();
    projection_.ortho(QRectF(0, 0, size.width(), size.height()));
}

void CompoundProgram::draw(QOpenGLContext* context, const std::vector<unsigned int>& textures,
                           const CompoundSettings& settings) {
    // A count that differs from the last prepare is a caller's error and throws, whereas a program
    // or buffer that is not ready only skips the drawing.
    if (textures.size() != samplers_.size()) {
        throw makeRuntimeError("Compound error: have ", textures.size(), " images and ",
                               samplers_.size(), " textures");
    }
    if (!vertexBuffer_.isCreated() || !program_ || !program_->isLinked()) {
        return;
    }
    QOpenGLFunctions* f = context->functions();
    program_->bind();
    program_->setUniformValue(matrix_, projection_);
    program_->setUniformValue(weight_, static_cast<float>(settings.weight));
    program_->setUniformValue(exponent_, static_cast<float>(settings.exponent));
    program_->setUniformValue(blend_, static_cast<float>(settings.blend));
    program_->setUniformValue(lowScale_, static_cast<float>(settings.lowScale));
    program_->setUniformValue(highScale_, static_cast<float>(settings.highScale));
    program_->enableAttributeArray(vertex_);
    program_->enableAttributeArray(texCoord_);
    vertexBuffer_.bind();
    GLint activeUnit = GL_TEXTURE0;
    // The active unit and each unit's 2D binding are saved before they change, so that other code
    // drawing in this context finds them as it left them.
    f->glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    std::vector<GLint> previous(textures.size(), 0);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        // The sampler is given the unit's index, not the texture's id: texture i is bound to unit
        // i.
        program_->setUniformValue(samplers_[i], static_cast<GLint>(i));
        f->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous[i]);
        f->glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
    // Both attributes read the bound buffer with a stride of 16 bytes, four floats: the position
    // at byte 0 and the texture coordinate at byte 8.
    program_->setAttributeBuffer(vertex_, GL_FLOAT, 0, 2, 16);
    program_->setAttributeBuffer(texCoord_, GL_FLOAT, 8, 2, 16);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        f->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        f->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous[i]));
    }
    // Restored last, because the loop above switches units itself.
    f->glActiveTexture(static_cast<GLenum>(activeUnit));
    vertexBuffer_.release();
    program_->disableAttributeArray(vertex_);
    program_->disableAttributeArray(texCoord_);
    program_->release();
}

// The sampler list stays, but the null program makes draw return early and the next prepare
// rebuild both objects.
void CompoundProgram::release() {
    program_.reset();
    vertexBuffer_.destroy();
}

} // namespace qov
