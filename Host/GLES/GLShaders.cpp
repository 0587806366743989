#include "Host/GLES/GLShaders.h"

#include <cctype>
#include <cstring>

namespace gfx {

// Matrices arrive row-major for row vectors (p' = p x M). GL reads the same
// sixteen floats column-major, which is the transpose, so M^T * p computes
// p x M without reordering them. The renderer's clip space has y up, depth
// 0..1 and its framebuffer rows from the top; GL's has depth -1..1 and rows
// from the bottom, so y is mirrored and depth stretched here. The mirror
// keeps row 0 of every target the top row, as read-backs expect.
const char* const kFixedVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_world;
uniform mat4 u_worldView;
uniform mat4 u_worldViewProjection;
uniform bool u_fog;
uniform bool u_fogFromDepth;
uniform float u_fogStart;
uniform float u_fogEnd;
uniform bool u_lighting;
uniform vec3 u_ambient;
uniform int u_lightType[8];
uniform vec3 u_lightColour[8];
uniform vec3 u_lightVector[8];
uniform vec3 u_lightRange[8];  // range, attenuation 0, attenuation 1
#if FLAT
flat out vec4 v_colour;
#else
out vec4 v_colour;
#endif
out vec2 v_texcoord;
#if FOG
out float v_fog;
#endif
void main() {
    // World, view and projection in one product, made once on the CPU
    // whenever one of them changes.
    vec4 clip = u_worldViewProjection * vec4(a_position, 1.0);
    // Vertex colours are stored as bytes B, G, R, A.
    v_colour = a_colour.zyxw;
#if LIGHTING
    if (u_lighting) {
        vec3 world = (u_world * vec4(a_position, 1.0)).xyz;
        vec3 n = mat3(u_world) * a_normal;
        float len = length(n);
        n = len > 0.0 ? n / len : n;
        vec3 diffuse = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            if (u_lightType[i] == 3) {
                diffuse += u_lightColour[i] * max(dot(n, -normalize(u_lightVector[i])), 0.0);
            } else if (u_lightType[i] == 1) {
                vec3 to = u_lightVector[i] - world;
                float d = length(to);
                float att = u_lightRange[i].y + u_lightRange[i].z * d;
                if (d <= u_lightRange[i].x && att > 0.0 && d > 0.0)
                    diffuse += u_lightColour[i] * max(dot(n, to / d), 0.0) / att;
            }
        }
        v_colour.rgb = clamp(u_ambient + v_colour.rgb * diffuse, 0.0, 1.0);
    }
#endif
    v_texcoord = a_texcoord;
#if FOG
    v_fog = 1.0;
    if (u_fog) {
        float d = u_fogFromDepth ? clip.z / clip.w : (u_worldView * vec4(a_position, 1.0)).z;
        float range = u_fogEnd - u_fogStart;
        v_fog = range == 0.0 ? (d < u_fogEnd ? 1.0 : 0.0) : clamp((u_fogEnd - d) / range, 0.0, 1.0);
    }
#endif
    gl_PointSize = 1.0;
    gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

// Each text is compiled in variants: the device puts "#version 300 es" and
// the LIGHTING, FOG, ALPHA_TEST, TEXTURE_ONLY and FLAT switches (0 or 1) in front,
// so the common unlit, unfogged, modulated draw runs none of that code. The
// software rasterizer runs both arms of a choice made on a uniform for every
// pixel: choosing the modulation by a uniform cost it 2 ms of the 30 it took
// for a frame of 10,000 16-pixel sprites.

// Alpha test compares the alpha byte with the reference byte, as the
// fixed-function stage does.
const char* const kFixedFragmentShader = R"(
precision highp float;
uniform sampler2D u_texture;
uniform bool u_alphaTest;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform bool u_fog;
uniform vec3 u_fogColour;
#if FLAT
flat in vec4 v_colour;
#else
in vec4 v_colour;
#endif
in vec2 v_texcoord;
#if FOG
in float v_fog;
#endif
out vec4 o_colour;
bool alphaPasses(float a) {
    float v = floor(a * 255.0 + 0.5);
    if (u_alphaFunc == 1) return false;
    if (u_alphaFunc == 2) return v < u_alphaRef;
    if (u_alphaFunc == 3) return v == u_alphaRef;
    if (u_alphaFunc == 4) return v <= u_alphaRef;
    if (u_alphaFunc == 5) return v > u_alphaRef;
    if (u_alphaFunc == 6) return v != u_alphaRef;
    if (u_alphaFunc == 7) return v >= u_alphaRef;
    return true;
}
void main() {
#if TEXTURE_ONLY
    vec4 c = texture(u_texture, v_texcoord);
#else
    vec4 c = texture(u_texture, v_texcoord) * v_colour;
#endif
#if ALPHA_TEST
    if (u_alphaTest && !alphaPasses(c.a)) discard;
#endif
#if FOG
    if (u_fog) c.rgb = mix(u_fogColour, c.rgb, v_fog);
#endif
    o_colour = c;
}
)";

namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string AdaptVertexProgram(const char* text, const char* colourName) {
    std::string in = text ? text : "", out;
    // A #version line must stay first.
    size_t start = in.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && in.compare(start, 8, "#version") == 0) {
        size_t eol = in.find('\n', start);
        eol = eol == std::string::npos ? in.size() : eol + 1;
        out = in.substr(0, eol);
        in.erase(0, eol);
        if (out.back() != '\n') out += '\n';
    }
    out += "#define main cl_GameMain\n";
    // Identifiers are renamed outside comments; the statement's first word
    // tells the colour attribute's declaration from its uses.
    std::string firstWord, lastWord, colourType = "vec4";
    bool statementStart = true;
    for (size_t i = 0; i < in.size();) {
        char c = in[i];
        if (c == '/' && i + 1 < in.size() && (in[i + 1] == '/' || in[i + 1] == '*')) {
            size_t end = in[i + 1] == '/' ? in.find('\n', i) : in.find("*/", i + 2);
            end = end == std::string::npos ? in.size() : end + (in[i + 1] == '/' ? 0 : 2);
            out.append(in, i, end - i);
            i = end;
            continue;
        }
        if (IdentStart(c)) {
            size_t end = i;
            while (end < in.size() && IdentChar(in[end])) ++end;
            std::string word = in.substr(i, end - i);
            i = end;
            if (statementStart) firstWord = word, statementStart = false;
            if (colourName && word == colourName) {
                if (firstWord == "attribute" || firstWord == "in") {
                    out += kRawColourAttribute;
                    colourType = lastWord;
                } else {
                    out += std::string("(") + kRawColourAttribute + (colourType == "vec3" ? ".zyx)" : ".zyxw)");
                }
            } else {
                out += word;
            }
            lastWord = word;
            continue;
        }
        if (c == ';' || c == '{' || c == '}' || c == '#') statementStart = true;
        out += c;
        ++i;
    }
    out += "\n#undef main\nvoid main() {\n    cl_GameMain();\n"
           "    gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, gl_Position.w);\n}\n";
    return out;
}

}  // namespace gfx
