#pragma once

// Shader texts of the renderer's programs. They carry no version line and no precision
// statement, so that they compile on OpenGL ES 2 and on desktop contexts alike.

#include <string>

namespace qov {

/// The vertex shader of every program: a position through "matrix", the texture
/// coordinate passed on.
const char* vertexShaderSource();

/// The image program's fragment shader: one texture read, or a cubic B-spline filter made
/// of four bilinear reads when "smoothing" is set.
const char* imageFragmentShaderSource();

/// The fragment shader that merges `count` framebuffer textures texid0 ... (texid0 being
/// the centre frame). Throws std::runtime_error for fewer than two textures.
std::string compoundFragmentShader(unsigned long count);

} // namespace qov
