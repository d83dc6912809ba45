/*
 * Pins the GLSL text that is generated for blending several frames into one. The two-texture
 * shader is compared character by character, the three-texture one only at the places that grow
 * with the number of frames, and counts below two must throw. Any change to the generator's text,
 * even in spacing, therefore has to be made in the expected string too.
 */
#include "core/testsupport/ErrorOf.h"
#include "gui/render/Shaders.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

// The blend uniform picks the formula. Below -0.5 an S-curve is applied to the average: with both
// scales 0 and exponent 2, A is 2, so 0.25 gives 0.125 and both halves meet at 0.5. Above 1.5 the
// sum is compressed by logarithms. Between these, blend 0 adds and blend 1 averages: for 0.3 and
// 0.4 at full alpha and weight 1 the results are 0.7 and 0.35. Output alpha is always that of the
// first frame.
const char* const twoTextures = R"glsl(uniform sampler2D texid0;
uniform sampler2D texid1;
uniform highp float weight;
uniform highp float blend;
uniform highp float low_scale;
uniform highp float high_scale;
uniform highp float exponent;
varying highp vec2 texCoordVar;
void main(void)
{
    highp vec4 im0 = texture2D(texid0, texCoordVar);
    if (im0.a == 0.0)
    {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    }
    else
    {
        highp vec4 im1 = texture2D(texid1, texCoordVar);
        if (blend < -0.5)
        {
            highp float a = low_scale;
            highp float b = 1.0 - high_scale;
            highp float pivot = (a + b) / 2.0;
            highp float A = 1.0 / (2.0 * pow(0.5, exponent));
            highp float sumalpha = im0.a + weight * (im1.a);
            highp float x = (im0.r * im0.a + weight * (im1.r * im1.a)) / sumalpha;
            highp float scaled;
            if (x <= a)
            {
                scaled = 0.0;
            }
            else if (x <= pivot)
            {
                scaled = A * pow(((x - a) / (b - a)), exponent);
            }
            else if (x < b)
            {
                scaled = 1.0 - (A * pow(((b - x) / (b - a)), exponent));
            }
            else
            {
                scaled = 1.0;
            }
            gl_FragColor = vec4(scaled, scaled, scaled, im0.a);
        }
        else if (blend > 1.5)
        {
            highp float sumalpha = im0.a + weight * (im1.a);
            highp float angles = (sumalpha - 1.0) / 1.0;
            highp float a = 1.0 - (low_scale * angles);
            highp float b = 1.0 - (high_scale * angles);
            highp float sum = im0.r * im0.a + weight * (im1.r * im1.a);
            highp float scaled = log2(a + sum) / log2(b * (1.0 + sumalpha));
            gl_FragColor = vec4(scaled, scaled, scaled, im0.a);
        }
        else
        {
            highp float sumalpha = im0.a + blend * weight * (im1.a);
            highp vec3 sum = im0.rgb * im0.a + weight * (im1.rgb * im1.a);
            highp vec3 scaled = sum / sumalpha;
            gl_FragColor = vec4(scaled, im0.a);
        }
    }
})glsl";

TEST(Shaders, CompoundShaderForTwoTexturesIsExact) {
    EXPECT_EQ(compoundFragmentShader(2), twoTextures);
}

TEST(Shaders, CompoundShaderForThreeTexturesSumsTheOtherFrames) {
    const std::string s = compoundFragmentShader(3);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that also fixes the order of the declarations.
    EXPECT_EQ(s.rfind("uniform sampler2D texid0;\nuniform sampler2D texid1;\nuniform sampler2D "
                      "texid2;\nuniform highp float weight;",
                      0),
              0u);
    EXPECT_NE(s.find("highp vec4 im2 = texture2D(texid2, texCoordVar);"), std::string::npos);
    EXPECT_NE(s.find("weight * (im1.a + im2.a);"), std::string::npos);
    EXPECT_NE(s.find("weight * (im1.r * im1.a + im2.r * im2.a)"), std::string::npos);
    EXPECT_NE(s.find("weight * (im1.rgb * im1.a + im2.rgb * im2.a)"), std::string::npos);
    // The divisor is the number of added frames, one less than the textures: 1.0 for two, 2.0 for
    // three.
    EXPECT_NE(s.find("(sumalpha - 1.0) / 2.0;"), std::string::npos);
    EXPECT_EQ(s.find("texid3"), std::string::npos);
}

TEST(Shaders, CompoundShaderNeedsTwoTextures) {
    EXPECT_EQ(test::errorOf([] { compoundFragmentShader(1); }),
              "Cannot create a fragment shader for 1 texture(s)");
    EXPECT_EQ(test::errorOf([] { compoundFragmentShader(0); }),
              "Cannot create a fragment shader for 0 texture(s)");
}

} // namespace
} // namespace qov
