// Programs of the OpenGL backing: the team's shader files (GLSL 4.50 with a
// vs_main/ps_main entry) wrapped in the layer's declarations and epilogues,
// and the stages generated for fixed-function draws. Every program is
// separable; a draw pairs a vertex and a pixel stage in one pipeline.

#include "GfxGl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::gfx::gl {

namespace {

// Assembles GLSL text and links it into separable programs, one stage each. BuildFileProgram wraps
// a shader file's source, which SourceOfWords can unpack from a word stream, while the two
// BuildFixed functions generate a whole stage from a key that describes the fixed-function state.
// All three end in LinkSeparable, and FindUniforms then looks up the locations in a finished
// program. The stages meet only through the numbered locations that Interstage writes, so both
// sides of a pair must agree on them, fog included.
constexpr const char* kVersion = "#version 450\n";

// Attributes at the fixed location of their usage.
constexpr const char* kAttributes = R"(layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor0;
layout(location = 15) in vec4 aColor1;
layout(location = 3) in vec4 aTexCoord0;
layout(location = 4) in vec4 aTexCoord1;
layout(location = 5) in vec4 aTexCoord2;
layout(location = 6) in vec4 aTexCoord3;
layout(location = 7) in vec3 aTangent;
layout(location = 8) in vec3 aBinormal;
layout(location = 9) in vec4 aBlendWeight0;
layout(location = 10) in vec4 aBlendWeight1;
layout(location = 11) in vec4 aBlendWeight2;
layout(location = 12) in vec4 aBlendIndices0;
layout(location = 13) in vec4 aBlendIndices1;
layout(location = 14) in vec4 aBlendIndices2;
)";

// Values between the stages, at fixed locations; `direction` is in or out.
std::string Interstage(const char* direction, bool fog)
{
    // Separately linked stages are matched by location, so these numbers must be the same for "in"
    // and "out". A pixel stage built with fog reads location 10, which only a vertex stage built
    // with fog declares.
    std::string text;
    const char* names[] = { "vColor0", "vColor1", "vTex0", "vTex1", "vTex2", "vTex3",
                            "vTex4", "vTex5", "vTex6", "vTex7" };
    for (int i = 0; i < 10; ++i)
        text += "layout(location = " + std::to_string(i) + ") " + direction + " vec4 " + names[i] + ";\n";
    if (fog)
        text += std::string("layout(location = 10) ") + direction + " float vFog;\n";
    return text;
}

// A separable program must redeclare the built-in output block it uses. Its single clip distance
// serves the one plane in uClipPlane.
constexpr const char* kVertexOutputs = R"(out gl_PerVertex { vec4 gl_Position; float gl_PointSize; float gl_ClipDistance[1]; };
uniform vec4 uEpilogue;
uniform vec4 uClipPlane;
uniform float uPointSize;
)";

// Pixel centres of the original sit on integers, GL's on halves: move by
// half a pixel; lines and points get their depth bias here, as GL offsets
// only triangles. NOTE: rows move by 1/256 pixel less than a half. Under the
// upper-left origin Mesa gives an edge lying exactly on pixel centres to the
// row below it, where the original gives it to the row below the edge's top;
// the shortfall (one step of Mesa's sub-pixel grid) restores the original's
// top-left rule without moving anything else measurably.
constexpr const char* kVertexEpilogue = R"(void Finish(vec4 p)
{
    p.xy += uEpilogue.xy * p.w;
    p.z += uEpilogue.z * p.w;
    gl_Position = p;
    gl_PointSize = uPointSize;
}
)";

constexpr const char* kAlphaTestedOutputs = R"(layout(location = 0) out vec4 oColor;
uniform vec4 uAlphaTest;
// The original compares the alpha as a byte: equal to the reference fails GREATER.
void Finish(vec4 color)
{
    float a = round(clamp(color.a, 0.0, 1.0) * 255.0);
    float r = uAlphaTest.y;
    int fn = int(uAlphaTest.x);
    bool pass = fn == 8 || (fn == 2 && a < r) || (fn == 3 && a == r) || (fn == 4 && a <= r)
        || (fn == 5 && a > r) || (fn == 6 && a != r) || (fn == 7 && a >= r);
    if (!pass)
        discard;
    oColor = color;
}
)";

// Without the alpha test nothing discards, so Mesa tests depth and stencil
// before it shades.
constexpr const char* kPlainOutputs = R"(layout(location = 0) out vec4 oColor;
void Finish(vec4 color)
{
    oColor = color;
}
)";

// The bindings are fixed in the text, so s0 to s7 read texture units 0 to 7 without a uniform
// being set.
std::string Samplers()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "layout(binding = " + std::to_string(i) + ") uniform sampler2D s" + std::to_string(i) + ";\n";
    return text;
}

/// Fixed-function texture stages

enum : uint32_t {
    // These numbers are compared with the operations stored in the key, so their order matters:
    // they run from 1 for OP_DISABLE to 14 for OP_BLENDFACTORALPHA, 15 is left out, and
    // OP_BLENDCURRENTALPHA is 16.
    OP_DISABLE = 1, OP_SELECTARG1, OP_SELECTARG2, OP_MODULATE, OP_MODULATE2X, OP_MODULATE4X, OP_ADD,
    OP_ADDSIGNED, OP_ADDSIGNED2X, OP_SUBTRACT, OP_ADDSMOOTH, OP_BLENDDIFFUSEALPHA, OP_BLENDTEXTUREALPHA,
    OP_BLENDFACTORALPHA, OP_BLENDCURRENTALPHA = 16,
};

// Turns an argument code into a GLSL expression: the low four bits pick the source, 0x20 spreads
// its alpha over all channels and 0x10 inverts it. Alpha is spread before inverting, so 0x32 at
// stage 1 with ".rgb" gives ((vec4(1.0) - vec4(t1.a))).rgb.
std::string Argument(uint32_t argument, int stage, const char* swizzle)
{
    std::string value;
    switch (argument & 0xF) {
    case 0: value = "vColor0"; break;
    case 1: value = "current"; break;
    case 2: value = "t" + std::to_string(stage); break;
    case 3: value = "uTextureFactor"; break;
    case 4: value = "vColor1"; break;
    default: value = "current"; break;
    }
    if (argument & 0x20)
        value = "vec4(" + value + ".a)";
    if (argument & 0x10)
        value = "(vec4(1.0) - " + value + ")";
    return "(" + value + ")" + swizzle;
}

// Joins two finished argument expressions into one. Operations that can leave the range 0 to 1 are
// clamped at once, as later stages build on the result: 0.75 and 0.5 give 0.75 with OP_ADDSIGNED,
// but 1.5 cut to 1.0 with OP_ADDSIGNED2X.
std::string Operation(uint32_t op, const std::string& a, const std::string& b, int stage, const char* swizzle)
{
    std::string t = "t" + std::to_string(stage) + ".a";
    switch (op) {
    case OP_SELECTARG1: return a;
    case OP_SELECTARG2: return b;
    case OP_MODULATE2X: return "clamp(" + a + " * " + b + " * 2.0, 0.0, 1.0)";
    case OP_MODULATE4X: return "clamp(" + a + " * " + b + " * 4.0, 0.0, 1.0)";
    case OP_ADD: return "clamp(" + a + " + " + b + ", 0.0, 1.0)";
    case OP_ADDSIGNED: return "clamp(" + a + " + " + b + " - 0.5, 0.0, 1.0)";
    case OP_ADDSIGNED2X: return "clamp((" + a + " + " + b + " - 0.5) * 2.0, 0.0, 1.0)";
    case OP_SUBTRACT: return "clamp(" + a + " - " + b + ", 0.0, 1.0)";
    case OP_ADDSMOOTH: return "clamp(" + a + " + " + b + " * (1.0 - " + a + "), 0.0, 1.0)";
    case OP_BLENDDIFFUSEALPHA: return "mix(" + b + ", " + a + ", vColor0.a)";
    case OP_BLENDTEXTUREALPHA: return "mix(" + b + ", " + a + ", " + t + ")";
    case OP_BLENDFACTORALPHA: return "mix(" + b + ", " + a + ", uTextureFactor.a)";
    case OP_BLENDCURRENTALPHA: return "mix(" + b + ", " + a + ", current.a)";
    // OP_MODULATE lands here, and so does a code without a case of its own.
    default: return a + " * " + b;
    }
}

// Writes the stage cascade into the body of main. Each stage's six values are the colour operation
// with its two arguments, then the same for alpha. `current` starts as the vertex colour and
// carries the result from stage to stage.
void AddStages(const FixedPixelKey& key, std::string& text)
{
    text += "    vec4 current = vColor0;\n";
    for (int stage = 0; stage < 3; ++stage) {
        const uint32_t* s = key.stages[stage];
        // A disabled colour operation ends the cascade, even if that stage's alpha or a later
        // stage is enabled.
        if (s[0] == OP_DISABLE)
            break;
        // For point sprites every stage samples across the point itself, and the interpolated
        // coordinates go unused.
        std::string coordinate = key.pointSprite ? "gl_PointCoord" : "vTex" + std::to_string(stage) + ".xy";
        text += "    vec4 t" + std::to_string(stage) + " = texture(s" + std::to_string(stage) + ", " + coordinate
            + ");\n";
        std::string color = Operation(s[0], Argument(s[1], stage, ".rgb"), Argument(s[2], stage, ".rgb"), stage,
                                      ".rgb");
        // A disabled alpha operation only passes the previous alpha on; unlike a disabled colour
        // operation it does not end the cascade.
        std::string alpha = s[3] == OP_DISABLE
            ? "current.a"
            : Operation(s[3], Argument(s[4], stage, ".a"), Argument(s[5], stage, ".a"), stage, ".a");
        // Colour and alpha are assigned together, so the alpha expression still sees `current` as
        // the previous stage left it.
        text += "    current = vec4(" + color + ", " + alpha + ");\n";
    }
}

} // namespace

// Spells the key out as text. The fields follow one another without separators, so keys stay
// distinct only while each field prints as a single digit. A new field that changes the generated
// program has to be added here as well.
std::string FixedVertexKey::Text() const
{
    char text[128];
    std::snprintf(text, sizeof text, "v%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", pretransformed, normal, color0, color1,
                  lighting, sources[0], sources[1], sources[2], coordinateIndex[0], coordinateIndex[1],
                  coordinateIndex[2], transformed[0], transformed[1], transformed[2], fog);
    std::string out = text;
    // The light kinds matter to the program only when lighting is on, so unlit keys that differ in
    // them share one text.
    if (lighting) {
        out += "l";
        for (uint8_t light : lights)
            out += char('0' + light);
    }
    return out;
}

// Commas part the stage values because these can have several digits. The ending has one place per
// flag: "s-a" means point sprite, no fog, alpha test.
std::string FixedPixelKey::Text() const
{
    std::string text = "p";
    for (auto& stage : stages)
        for (uint32_t value : stage)
            text += std::to_string(value) + ",";
    return text + (pointSprite ? "s" : "-") + (fog ? "f" : "-") + (alphaTest ? "a" : "-");
}

// Compiles and links one stage. On success the caller owns the program and `errors` is left alone;
// on failure the result is 0 and `errors` is never empty.
GLuint LinkSeparable(GLenum stage, const std::string& text, std::string& errors)
{
    const char* source = text.c_str();
    GLuint program = f.CreateShaderProgramv(stage, 1, &source);
    GLint linked = 0;
    if (program)
        f.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    GLint length = 0;
    if (program)
        f.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The buffer has at least one byte, so an empty log still leaves a terminated string. GL
    // counts the terminator in the length, and the resize below removes it: 12 reported bytes
    // become 11 characters.
    errors.assign(size_t(std::max(length, 1)), '\0');
    if (program)
        f.GetProgramInfoLog(program, length, nullptr, errors.data());
    errors.resize(std::strlen(errors.c_str()));
    if (errors.empty())
        errors = "the program could not be built";
    f.DeleteProgram(program);
    return 0;
}

// The source comes last, so main calls vs_main or ps_main through a prototype. It must define that
// function and cannot bring its own #version or main, as the wrapper already has them.
GLuint BuildFileProgram(ProgramStage stage, const std::string& source, std::string& errors, bool alphaTest)
{
    std::string text = kVersion;
    if (stage == ProgramStage::Vertex) {
        text += kAttributes;
        // The vertex constants are named c and the pixel constants pc; FindUniforms relies on
        // these two names.
        text += "uniform vec4 c[256];\n";
        text += kVertexOutputs;
        text += Interstage("out", false);
        text += kVertexEpilogue;
        text += "vec4 vs_main();\n";
        // The clip distance uses the position as vs_main returns it, before Finish shifts it. For
        // these programs uClipPlane is therefore in clip space, while the fixed-function stage
        // tests it against the world position.
        text += "void main()\n{\n    vec4 p = vs_main();\n    gl_ClipDistance[0] = dot(uClipPlane, p);\n"
                "    Finish(p);\n}\n";
    } else {
        text += Interstage("in", false);
        text += "uniform vec4 pc[32];\n";
        text += Samplers();
        text += alphaTest ? kAlphaTestedOutputs : kPlainOutputs;
        text += "vec4 ps_main();\n";
        text += "void main()\n{\n    Finish(ps_main());\n}\n";
    }
    // Compiler messages count the file's own lines.
    text += "#line 1\n" + source + "\n";
    return LinkSeparable(stage == ProgramStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, text, errors);
}

// The key settles which code is generated, while matrices, colours and light values stay uniforms.
// A change of those values needs no new program, but a change of a light's kind does.
GLuint BuildFixedVertexProgram(const FixedVertexKey& key, std::string& errors)
{
    std::string text = kVersion;
    text += kAttributes;
    text += kVertexOutputs;
    text += Interstage("out", key.fog);
    text += kVertexEpilogue;
    text += R"(uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProjection;
uniform vec4 uViewport;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmissive;
uniform vec4 uAmbient;
uniform vec4 uFog;
uniform mat4 uTextureMatrix[3];
// Per light: diffuse, position, direction, (attenuation 0, 1, 2, range).
uniform vec4 uLights[32];
void main()
{
)";
    // The incoming w is a reciprocal, so it is inverted and multiplied back in; the later division
    // by w then restores the screen position. In a 640 pixel wide viewport at 0, x = 319.5 gives
    // (319.5 + 0.5) / 640 * 2 - 1 = 0, the centre. The row offset 0.49609375 is 1/2 - 1/256, as in
    // kVertexEpilogue. The pixel shift is thus already made here, and calling Finish would make it
    // twice.
    if (key.pretransformed) {
        // Screen positions: pixel centres on integers, rows from the top.
        text += R"(    float w = aPosition.w == 0.0 ? 1.0 : 1.0 / aPosition.w;
    vec4 p = vec4((aPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,
                  1.0 - (aPosition.y + 0.49609375 - uViewport.y) / uViewport.w * 2.0, aPosition.z, 1.0) * w;
    gl_ClipDistance[0] = 1.0;
    gl_Position = p;
    gl_PointSize = uPointSize;
)";
    } else {
        text += R"(    vec4 world = uWorld * vec4(aPosition.xyz, 1.0);
    vec4 eye = uView * world;
    gl_ClipDistance[0] = dot(uClipPlane, world);
    Finish(uProjection * eye);
)";
        // vFog is the share of the colour that remains. With uFog.x = 10 and uFog.y = 50, an eye
        // depth of 20 gives (50 - 20) / 40 = 0.75.
        if (key.fog)
            text += "    vFog = clamp((uFog.y - eye.z) / (uFog.y - uFog.x), 0.0, 1.0);\n";
    }
    // Indexed by key.sources, where 1 and 2 mean the vertex colours. Entry 0 only keeps the places
    // right: the lambda below answers 0 with the material it is given. Larger values would read
    // past the array.
    const char* colors[3] = { "uMaterialDiffuse", "aColor0", "aColor1" };
    if (key.lighting) {
        auto source = [&](int which, const char* material) {
            return key.sources[which] == 0 ? std::string(material) : std::string(colors[key.sources[which]]);
        };
        text += "    vec4 diffuse = " + source(0, "uMaterialDiffuse") + ";\n";
        text += "    vec4 ambient = " + source(1, "uMaterialAmbient") + ";\n";
        text += "    vec4 emissive = " + source(2, "uMaterialEmissive") + ";\n";
        // With w = 0 the translation in uWorld does not touch the normal. Without normals n is
        // zero, so the lights add nothing and only ambient and emissive remain.
        text += key.normal ? "    vec3 n = normalize((uWorld * vec4(aNormal, 0.0)).xyz);\n" : "    vec3 n = vec3(0.0);\n";
        text += "    vec3 lit = vec3(0.0);\n";
        // Light i takes the four vectors from 4 * i on, so light 2 uses uLights[8] to uLights[11].
        // The 32 declared vectors are enough for eight lights. A kind without a branch below adds
        // no code.
        for (uint32_t i = 0; i < kLightCount; ++i) {
            const std::string at = "uLights[" + std::to_string(4 * i);
            const std::string diffuseOf = at + "]", positionOf = "uLights[" + std::to_string(4 * i + 1) + "]";
            const std::string directionOf = "uLights[" + std::to_string(4 * i + 2) + "]";
            const std::string attenuationOf = "uLights[" + std::to_string(4 * i + 3) + "]";
            // The direction points away from the light, hence the minus sign. The shader does not
            // normalise it, so its length scales the brightness.
            if (key.lights[i] == LIGHT_DIRECTIONAL) {
                text += "    lit += " + diffuseOf + ".rgb * max(dot(n, -" + directionOf + ".xyz), 0.0);\n";
            } else if (key.lights[i] == LIGHT_POINT) {
                // Nothing beyond the range; 1 / (a0 + a1 d + a2 d^2) inside it.
                text += "    {\n        vec3 toLight = " + positionOf + ".xyz - world.xyz;\n"
                        "        float d = length(toLight);\n"
                        "        vec4 a = " + attenuationOf + ";\n"
                        "        float falloff = a.x + a.y * d + a.z * d * d;\n"
                        "        if (d <= a.w && falloff > 0.0 && d > 0.0)\n"
                        "            lit += " + diffuseOf + ".rgb / falloff * max(dot(n, toLight / d), 0.0);\n"
                        "    }\n";
            }
        }
        // The global ambient counts once, however many lights there are, and the alpha is the
        // diffuse alpha, untouched by lighting.
        text += "    vColor0 = vec4(clamp(uAmbient.rgb * ambient.rgb + lit * diffuse.rgb + emissive.rgb, 0.0, 1.0),"
                " diffuse.a);\n";
        text += "    vColor1 = vec4(0.0);\n";
    } else {
        // A missing first colour counts as white, so modulating with it changes nothing; a missing
        // second one counts as zero.
        text += key.color0 ? "    vColor0 = aColor0;\n" : "    vColor0 = vec4(1.0);\n";
        text += key.color1 ? "    vColor1 = aColor1;\n" : "    vColor1 = vec4(0.0);\n";
    }
    const char* coordinates[4] = { "aTexCoord0", "aTexCoord1", "aTexCoord2", "aTexCoord3" };
    for (int stage = 0; stage < 3; ++stage) {
        // The mask keeps the index within the four coordinate sets: 5 selects set 1.
        std::string input = coordinates[key.coordinateIndex[stage] & 3];
        std::string out = "vTex" + std::to_string(stage);
        // The coordinate is extended to (x, y, 1, 0), so a translation is taken from the matrix's
        // third column, not the fourth. The pixel stage reads only .xy of the result.
        if (key.transformed[stage])
            text += "    " + out + " = uTextureMatrix[" + std::to_string(stage) + "] * vec4(" + input
                + ".xy, 1.0, 0.0);\n";
        else
            text += "    " + out + " = " + input + ";\n";
    }
    text += "}\n";
    return LinkSeparable(GL_VERTEX_SHADER, text, errors);
}

// The order in main matters: AddStages declares `current`, fog then changes it, and Finish comes
// last with the alpha test if there is one. key.fog must agree with the vertex stage it is paired
// with.
GLuint BuildFixedPixelProgram(const FixedPixelKey& key, std::string& errors)
{
    std::string text = kVersion;
    text += Interstage("in", key.fog);
    text += Samplers();
    text += key.alphaTest ? kAlphaTestedOutputs : kPlainOutputs;
    text += "uniform vec4 uTextureFactor;\nuniform vec4 uFogColor;\nvoid main()\n{\n";
    AddStages(key, text);
    // Fog mixes only the colour, so the alpha test and blending see the alpha of the stages. At
    // vFog = 0.75 three quarters of the colour remain.
    if (key.fog)
        text += "    current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n";
    text += "    Finish(current);\n}\n";
    return LinkSeparable(GL_FRAGMENT_SHADER, text, errors);
}

// A uniform the program lacks or does not use gets location -1, which GL ignores when a value is
// set, so one structure fits every kind of program.
void FindUniforms(GLuint program, ProgramUniforms& uniforms)
{
    uniforms.constants = f.GetUniformLocation(program, "c");
    if (uniforms.constants < 0)
        uniforms.constants = f.GetUniformLocation(program, "pc");
    uniforms.epilogue = f.GetUniformLocation(program, "uEpilogue");
    uniforms.viewport = f.GetUniformLocation(program, "uViewport");
    uniforms.clipPlane = f.GetUniformLocation(program, "uClipPlane");
    uniforms.pointSize = f.GetUniformLocation(program, "uPointSize");
    uniforms.alphaTest = f.GetUniformLocation(program, "uAlphaTest");
    // The position of a name is its FU_ index, so this list and that enumeration must change
    // together.
    static constexpr const char* kFixed[FU_Count] = {
        "uWorld", "uView", "uProjection", "uMaterialDiffuse", "uMaterialAmbient", "uMaterialEmissive",
        "uAmbient", "uFog", "uTextureMatrix", "uTextureFactor", "uFogColor", "uLights",
    };
    for (int i = 0; i < FU_Count; ++i)
        uniforms.fixed[i] = f.GetUniformLocation(program, kFixed[i]);
}

// Unpacks GLSL text from a word stream: the stage tag in the upper half of word 0, kShaderMarker
// in word 1, the length in bytes in word 2, then the text. When it returns false, `source` is
// unchanged.
bool SourceOfWords(ProgramStage stage, const std::vector<uint32_t>& words, std::string& source)
{
    if (words.size() < 3 || words[1] != kShaderMarker)
        return false;
    uint32_t expected = stage == ProgramStage::Vertex ? 0xFFFE0000 : 0xFFFF0000;
    if ((words[0] & 0xFFFF0000) != expected)
        return false;
    uint32_t length = words[2];
    // The length must fit in the words that follow: six words leave room for 12 bytes, so 11 is
    // accepted and 13 refused. The size check above keeps the subtraction from wrapping around.
    if (length > (words.size() - 3) * 4)
        return false;
    source.assign(reinterpret_cast<const char*>(&words[3]), length);
    return true;
}

} // namespace plat::gfx::gl
