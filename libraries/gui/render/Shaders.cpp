/*
 * Supplies the GLSL text of the renderer: two fixed shaders held as string literals, and one
 * generated for a given number of textures. The vertex shader passes texCoordVar on to either
 * fragment shader, so its name and type must stay the same in all of them. The generated text
 * grows by appending literal pieces to one string, with sums over the images after the first
 * spliced in between.
 */
#include "gui/render/Shaders.h"

#include "core/meta/Errors.h"

#include <functional>

namespace qov {

// Positions have two coordinates; z = 0 and w = 1 are filled in so that the 4x4 matrix can
// translate as well as scale them.
const char* vertexShaderSource() {
    return "attribute highp vec2 vertex;\n"
           "attribute highp vec2 texCoord;\n"
           "uniform highp mat4 matrix;\n"
           "varying highp vec2 texCoordVar;\n"
           "void main(void)\n"
           "{\n"
           "   gl_Position = matrix * vec4(vertex, 0.0, 1.0);\n"
           "   texCoordVar = texCoord;\n"
           "}";
}

// cubic() yields four weights that add up to 1: at fraction 0 they are 1/6, 4/6, 1/6 and 0.
// Neighbouring weights are paired, and one read placed between two texels fetches each pair, which
// works only with linear filtering on the texture. At fraction 0 the first read moves (4/6) /
// (5/6) = 0.8 of a texel from the left neighbour towards the middle one. texSize must be the size
// in texels, because it converts coordinates to texel positions and back.
const char* imageFragmentShaderSource() {
    return "uniform sampler2D texture;\n"
           "uniform highp vec2 texSize;\n"
           "uniform bool smoothing;\n"
           "varying highp vec2 texCoordVar;\n"
           "highp vec4 cubic(highp float v)\n"
           "{\n"
           "    highp vec4 n = vec4(1.0, 2.0, 3.0, 4.0) - v;\n"
           "    highp vec4 s = n * n * n;\n"
           "    highp float x = s.x;\n"
           "    highp float y = s.y - 4.0 * s.x;\n"
           "    highp float z = s.z - 4.0 * s.y + 6.0 * s.x;\n"
           "    highp float w = 6.0 - x - y - z;\n"
           "    return vec4(x, y, z, w) / 6.0;\n"
           "}\n"
           "void main(void)\n"
           "{\n"
           "    if (smoothing)\n"
           "    {\n"
           "        highp vec2 invTexSize = 1.0 / texSize;\n"
           "        highp vec2 texcoord = texCoordVar * texSize - 0.5;\n"
           "        highp vec2 fxy = fract(texcoord);\n"
           "        texcoord -= fxy;\n"
           "\n"
           "        highp vec4 xcubic = cubic(fxy.x);\n"
           "        highp vec4 ycubic = cubic(fxy.y);\n"
           "\n"
           "        highp vec4 c = texcoord.xxyy + vec2(-0.5, 1.5).xyxy;\n"
           "        highp vec4 s = vec4(xcubic.xz + xcubic.yw, ycubic.xz + ycubic.yw);\n"
           "        highp vec4 offset = c + vec4(xcubic.yw, ycubic.yw) / s;\n"
           "\n"
           "        offset *= invTexSize.xxyy;\n"
           "        highp vec4 sample0 = texture2D(texture, offset.xz);\n"
           "        highp vec4 sample1 = texture2D(texture, offset.yz);\n"
           "        highp vec4 sample2 = texture2D(texture, offset.xw);\n"
           "        highp vec4 sample3 = texture2D(texture, offset.yw);\n"
           "\n"
           "        highp float sx = s.x / (s.x + s.y);\n"
           "        highp float sy = s.z / (s.z + s.w);\n"
           "\n"
           "        gl_FragColor = mix(\n"
           "            mix(sample3, sample2, sx),\n"
           "            mix(sample1, sample0, sx), sy);\n"
           "    }\n"
           "    else\n"
           "    {\n"
           "        gl_FragColor = texture2D(texture, texCoordVar);\n"
           "    }\n"
           "}";
}

namespace {

// The terms for images 1 to n - 1, joined by " + ".
std::string sum(unsigned long count, const std::function<std::string(const std::string&)>& term) {
    std::string out;
    // Image 0 is left out because the shader adds im0 without the weight. For a count of 3 and the
    // term ".a" the result is "im1.a + im2.a".
    for (unsigned long i = 1; i < count; ++i) {
        if (i > 1) {
            out += " + ";
        }
        out += term("im" + std::to_string(i));
    }
    return out;
}

} // namespace

std::string compoundFragmentShader(unsigned long count) {
    // With a single texture the sums would be empty, leaving "()" in the GLSL, and the divisor
    // count - 1 would be zero.
    if (count < 2) {
        throw makeRuntimeError("Cannot create a fragment shader for ", count, " texture(s)");
    }
    std::string s;
    for (unsigned long i = 0; i < count; ++i) {
        if (i > 0) {
            s += "\n";
        }
        s += "uniform sampler2D texid" + std::to_string(i) + ";";
    }
    s += "\nuniform highp float weight;\nuniform highp float blend;\nuniform highp float "
         "low_scale;\nuniform highp float high_scale;\nuniform highp float exponent;\nvarying "
         "highp vec2 texCoordVar;\nvoid main(void)\n{\n    highp vec4 im0 = texture2D(texid0, "
         "texCoordVar);\n    if (im0.a == 0.0)\n    {\n        gl_FragColor = vec4(0.0, 0.0, 0.0, "
         "0.0);\n    }\n    else\n    {";
    // These reads land inside the else block that the text above opened, so they run only where
    // the centre image has some alpha.
    for (unsigned long i = 1; i < count; ++i) {
        const std::string n = std::to_string(i);
        s += "\n        highp vec4 im" + n + " = texture2D(texid" + n + ", texCoordVar);";
    }
    // Each sum weights its images by their own alpha, so transparent pixels add nothing. The first
    // two blend modes use the red channel alone and therefore give grey.
    const std::string alphas = sum(count, [](const std::string& im) { return im + ".a"; });
    const std::string reds =
        sum(count, [](const std::string& im) { return im + ".r * " + im + ".a"; });
    const std::string colours =
        sum(count, [](const std::string& im) { return im + ".rgb * " + im + ".a"; });

    // Below -0.5 the weighted mean goes through an S-curve between a and b. A is chosen so that
    // both halves meet at 0.5 on the pivot: an exponent of 2 gives A = 1 / (2 * 0.25) = 2, and 2 *
    // 0.5 * 0.5 = 0.5.
    s += "\n        if (blend < -0.5)\n        {\n            highp float a = low_scale;\n       "
         "     highp float b = 1.0 - high_scale;\n            highp float pivot = (a + b) / "
         "2.0;\n            highp float A = 1.0 / (2.0 * pow(0.5, exponent));\n            highp "
         "float sumalpha = im0.a + weight * (";
    s += alphas;
    s += ");\n            highp float x = (im0.r * im0.a + weight * (";
    s += reds;
    s += ")) / sumalpha;\n            highp float scaled;\n            if (x <= a)\n            "
         "{\n                scaled = 0.0;\n            }\n            else if (x <= pivot)\n     "
         "       {\n                scaled = A * pow(((x - a) / (b - a)), exponent);\n          "
         "  }\n            else if (x < b)\n            {\n                scaled = 1.0 - (A * "
         "pow(((b - x) / (b - a)), exponent));\n            }\n            else\n            {\n "
         "               scaled = 1.0;\n            }\n            gl_FragColor = vec4(scaled, "
         "scaled, scaled, im0.a);\n        }\n        else if (blend > 1.5)\n        {\n          "
         "  highp float sumalpha = im0.a + weight * (";
    s += alphas;
    s += ");\n            highp float angles = (sumalpha - 1.0) / ";
    // The ".0" makes the divisor a float literal, since GLSL ES 2 does not convert integers
    // implicitly. Three textures give "2.0".
    s += std::to_string(count - 1);
    s += ".0;\n            highp float a = 1.0 - (low_scale * angles);\n            highp float "
         "b = 1.0 - (high_scale * angles);\n            highp float sum = im0.r * im0.a + weight "
         "* (";
    s += reds;
    // Where only an opaque centre contributes, angles is 0 and a and b are 1, so the result is
    // log2(1 + sum) / log2(2), which maps 0 to 0 and 1 to 1.
    s += ");\n            highp float scaled = log2(a + sum) / log2(b * (1.0 + sumalpha));\n      "
         "      gl_FragColor = vec4(scaled, scaled, scaled, im0.a);\n        }\n        else\n    "
         "    {\n            highp float sumalpha = im0.a + blend * weight * (";
    // Here blend enters the divisor only. With two opaque pixels of 0.4 and 0.3 and a weight of 1,
    // blend 0 adds them to 0.7, while blend 1 averages them to 0.35.
    s += alphas;
    s += ");\n            highp vec3 sum = im0.rgb * im0.a + weight * (";
    s += colours;
    s += ");\n            highp vec3 scaled = sum / sumalpha;\n            gl_FragColor = "
         "vec4(scaled, im0.a);\n        }\n    }\n}";
    return s;
}

} // namespace qov
