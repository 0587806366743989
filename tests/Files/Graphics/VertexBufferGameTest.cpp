// Vertex formats and user vertex buffers played by written packages: the
// builder's limits and messages, the bytes the validating and the fast
// writers leave, conversions to and from binary buffers, and buffers in a
// game's own format drawn with and without a shader, frozen or not, read
// back as real pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Run/GameCommandsRooms.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "StepGameFixture.h"

namespace {

using namespace gamerun;
using namespace gamescript;

using stepgame::Error;
using VertexGame = stepgame::StepGame;

// Returns script text that begins a format, runs the given add calls in order and keeps the
// resulting handle. Nothing runs here: the text takes effect only as part of a step. The name is
// passed bare, as "pct", and read back in later script as global.pct.
std::string Format(const std::string& global, std::initializer_list<const char*> adds) {
    std::string out = Do("vertex_format_begin");
    for (const char* a : adds) out += Do(a);
    return out + Keep(global, "vertex_format_end");
}

TEST_F(VertexGame, FormatsAreBuiltWithTheirLimitsAndMessages) {
    // The format opened after pct stays open through the refused second begin and the three
    // refused custom elements. None of them may add anything, because the texture coordinates
    // added below go into that same format and are counted afterwards.
    std::string step =
        Show("vertex_format_end") + Error("vertex_format_end(): Can't end format, you haven't started one yet.") +
        Format("pct", {"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"}) +
        ShowVar("global.pct") + Do("vertex_format_begin") + Do("vertex_format_begin") +
        Error("vertex_format_begin(): Can't start a new format, still creating another one.") +
        Do("vertex_format_add_custom", {"7", "1"}) + Error("vertex_format_add_custom(): illegal types") +
        Do("vertex_format_add_custom", {"1", "15"}) + Error("vertex_format_add_custom(): illegal usage") +
        Do("vertex_format_add_custom", {"\"x\"", "1"}) + Error("vertex_format_add_custom(): incorrect formats.");
    // One more than the 32 elements a format can hold. The last add is refused, yet the format can
    // still be ended and is kept as "many" with the first 32.
    for (int i = 0; i < 33; ++i) step += Do("vertex_format_add_textcoord");
    step += Error("vertex_format_add_textcoord(): Too many elements") + Keep("many", "vertex_format_end") +
            Do("vertex_format_add_normal") + Error("vertex_format_add_normal(): haven't started a new format.") +
            // A deleted format's slot is taken by the next one.
            Do("vertex_format_delete", {"global.pct"}) + Format("again", {"vertex_format_add_position"}) +
            ShowVar("global.again") + Format("none", {}) + ShowVar("global.none") +
            Format("two", {"vertex_format_add_textcoord", "vertex_format_add_textcoord"});
    ASSERT_TRUE(StartStepping(step));
    Frames(1);
    // After the -1 and its error comes pct's handle, then six errors: second begin, type, usage,
    // argument, element count, and adding with no format open. "again" shows pct's old 16777216,
    // and "none" shows 16777218 because "many" took 16777217 in between without being shown.
    EXPECT_EQ(Take(), "-1;E;16777216;E;E;E;E;E;E;16777216;16777218;");
    const VertexFormat* many = VertexFormat_Get(16777217);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->elementCount, 32);
    // Each texture coordinate is two floats, 8 bytes, so the vertex takes 256 bytes.
    EXPECT_EQ(many->stride, 32 * 8);
    // Each element has its own bit in the mask, so 32 elements use up all 32 bits.
    EXPECT_EQ(many->usageMask, 0xFFFFFFFFu);
    const VertexFormat* none = VertexFormat_Get(16777218);
    ASSERT_NE(none, nullptr);
    // A format ended with no elements still gets a handle and a record, but its stride is 0 and no
    // declaration is made for it.
    EXPECT_EQ(none->stride, 0);
    EXPECT_EQ(none->declaration, 0u);
    const VertexFormat* two = VertexFormat_Get(16777219);
    ASSERT_NE(two, nullptr);
    // The second texture coordinate starts after the 8 bytes of the first and gets the next bit, 1
    // << 1, although both have the same usage. Repeated usages must not share an offset or a bit.
    EXPECT_EQ(two->elements[1].offset, 8);
    EXPECT_EQ(two->elements[1].bit, 2u);
}

// One step script runs all the cases, then the buffers are inspected from C++ while the game is
// still up. Buffers are looked up by creation order further down, so a new vertex buffer created
// before "part" in the script would shift those numbers.
TEST_F(VertexGame, WritersLeaveTheSameBytesAndConversionsRoundTrip) {
    // Format (position 3D, colour, texture coordinate): 24 bytes a vertex.
    auto vertex = [](const std::string& vb, bool inOrder, const char* x, const char* colour, const char* u) {
        // Only x, colour and u vary; y, z, alpha and v are fixed at 2, 3, 0.5 and 0.25, which the
        // expected vertices below repeat.
        std::string p = Do("vertex_position_3d", {vb, x, "2", "3"}), c = Do("vertex_colour", {vb, colour, "0.5"}),
                    t = Do("vertex_texcoord", {vb, u, "0.25"});
        // The other order is colour, texture coordinate, position. The validating writer must put
        // each element at its offset in the format, whatever order the calls come in. The fast
        // writers are only given format order.
        return inOrder ? p + c + t : c + t + p;
    };
    // Release mode is switched on just around the writes to "fast" and off again before the misuse
    // cases, which need the validating writers' messages. In those cases the refused calls leave
    // the first colour in place, so vertex_float2 and vertex_position_3d are enough to complete
    // the vertex, and "back" then counts one vertex.
    std::string step =
        Format("fmt", {"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"}) +
        Keep("checked", "vertex_create_buffer") + Do("vertex_begin", {"global.checked", "global.fmt"}) +
        vertex("global.checked", false, "1", "255", "0.5") + vertex("global.checked", true, "4", "65280", "1") +
        Do("vertex_end", {"global.checked"}) + Show("vertex_get_number", {"global.checked"}) +
        // Release mode: the fast writers, strictly in format order.
        Do("csl_release_mode", {"1"}) + Keep("fast", "vertex_create_buffer") +
        Do("vertex_begin", {"global.fast", "global.fmt"}) + vertex("global.fast", true, "1", "255", "0.5") +
        vertex("global.fast", true, "4", "65280", "1") + Do("vertex_end", {"global.fast"}) +
        Do("csl_release_mode", {"0"}) + Show("vertex_get_number", {"global.fast"}) +
        // To a binary buffer and back.
        Keep("bytes", "buffer_create_from_vertex_buffer", {"global.checked", "1", "1"}) +
        Show("buffer_get_size", {"global.bytes"}) +
        Keep("back", "vertex_create_buffer_from_buffer", {"global.bytes", "global.fmt"}) +
        Show("vertex_get_number", {"global.back"}) +
        Keep("part", "vertex_create_buffer_from_buffer_ext", {"global.bytes", "global.fmt", "24", "1"}) +
        Show("vertex_get_number", {"global.part"}) +
        // A 100-byte buffer holds four whole 24-byte vertices.
        Keep("hundred", "buffer_create", {"100", "1", "1"}) + Do("buffer_fill", {"global.hundred", "0", "1", "7", "100"}) +
        Keep("four", "vertex_create_buffer_from_buffer", {"global.hundred", "global.fmt"}) +
        Show("vertex_get_number", {"global.four"}) + Show("vertex_get_buffer_size", {"global.four"}) +
        // Misuse, in the builder's words (fatal).
        Do("vertex_begin", {"global.back", "global.fmt"}) + Do("vertex_colour", {"global.back", "255", "1"}) +
        Do("vertex_colour", {"global.back", "255", "1"}) +
        Error("VERTEX BUILDER: element already written, must write the whole vertex first") +
        Do("vertex_position", {"global.back", "1", "2"}) + Error("VERTEX BUILDER: Vertex format does not contain selected type.") +
        Do("vertex_end", {"global.back"}) + Error("vertex_end: Must finish writing vertex before end.") +
        // vertex_float2 matches on type alone: it fills the texture coordinate.
        Do("vertex_float2", {"global.back", "7", "8"}) + Do("vertex_position_3d", {"global.back", "9", "9", "9"}) +
        Do("vertex_end", {"global.back"}) + Show("vertex_get_number", {"global.back"}) +
        Do("vertex_submit", {"global.back", "6", "-1"}) + Error("vertex_submit: Primitive type error.") +
        Do("vertex_texcoord", {"global.part", "0", "0"}) + Error("VERTEX BUILDER: Must use vertex_begin() before writing to buffer") +
        Do("vertex_get_number", {"99"}) + Error("vertex_get_number: specified vertex buffer doesn't exists") +
        Do("vertex_create_buffer_from_buffer", {"99", "global.fmt"}) +
        Error("vertex_create_buffer_from_buffer: specified buffer doesn't exists") +
        Do("vertex_create_buffer_from_buffer_ext", {"global.bytes", "global.fmt", "0", "0"}) +
        Error("vertex_create_buffer_from_buffer_ext: could not create vertex buffer") +
        Do("vertex_create_buffer_ext", {"1e12"}) + Error("vertex_create_buffer: Illegal buffer size") +
        // Growth: 256 bytes, then 256 + 128 + 36 at the eighth 36-byte vertex.
        Format("wide", {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour",
                        "vertex_format_add_textcoord"}) +
        Keep("small", "vertex_create_buffer_ext", {"10"}) + Show("vertex_get_buffer_size", {"global.small"}) +
        Do("vertex_begin", {"global.small", "global.wide"});
    // A vertex here is 12 + 12 + 4 + 8 = 36 bytes. Ten take 360, so after growing once to 420 the
    // buffer needs no second growth.
    for (int i = 1; i <= 10; ++i) {
        step += Do("vertex_position_3d", {"global.small", "1", "1", "1"}) +
                Do("vertex_normal", {"global.small", "0", "0", "1"}) + Do("vertex_argb", {"global.small", "4278190335"}) +
                Do("vertex_texcoord", {"global.small", "0", "0"});
        // These are the two sides of the growth: seven vertices take 252 bytes and fit in 256,
        // while the eighth would end at 288.
        if (i == 7 || i == 8) step += Show("vertex_get_buffer_size", {"global.small"});
    }
    step += Do("vertex_end", {"global.small"}) + Show("vertex_get_number", {"global.small"});
    ASSERT_TRUE(StartStepping(step));
    Frames(1);
    // The 256 after the 4 is the allocated size of "four", not the 96 bytes its vertices use.
    // Three E! are the misuse of "back", the 1 is its vertex count, and six more E! follow. The
    // last four values belong to "small": 256 although only 10 bytes were asked for, 256 at seven
    // vertices, 420 at eight, then the count.
    EXPECT_EQ(Take(), "2;2;48;2;1;4;256;E!;E!;E!;1;E!;E!;E!;E!;E!;E!;256;256;420;10;");

    // Matches the format byte for byte, 12 + 4 + 8 = 24 with no padding, so whole vertices can be
    // compared with memcmp.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // Script colours keep red in the low byte, so 255 becomes 0xFF0000 and 65280 stays 0x00FF00.
    // Alpha 0.5 is 127.5, truncated to 0x7F.
    const Vertex want[2] = {{1, 2, 3, 0x7FFF0000u, 0.5f, 0.25f}, {4, 2, 3, 0x7F00FF00u, 1, 0.25f}};
    const VertexBuffer* checked = VertexBuffer_Get(0);
    const VertexBuffer* fast = VertexBuffer_Get(1);
    const VertexBuffer* back = VertexBuffer_Get(2);
    // Stops the test before the pointers are read if one of the buffers is absent.
    ASSERT_TRUE(checked && fast && back);
    EXPECT_EQ(std::memcmp(checked->data, want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(fast->data, want, sizeof want), 0);
    // Two vertices of 24 bytes: the fast writers must also leave the write offset at the end of
    // the data, 48.
    EXPECT_EQ(fast->writeOffset, sizeof want);
    // The _ext form took the second vertex; the round trip's first vertex
    // was written again, its texture coordinate by vertex_float2.
    EXPECT_EQ(std::memcmp(VertexBuffer_Get(3)->data, &want[1], sizeof(Vertex)), 0);
    const Vertex* rewritten = reinterpret_cast<const Vertex*>(back->data);
    EXPECT_EQ(rewritten[0].x, 9.0f);
    EXPECT_EQ(rewritten[0].u, 7.0f);
    EXPECT_EQ(rewritten[0].colour, 0xFFFF0000u);
    // vertex_begin starts again at the first vertex but does not wipe the storage, so the second
    // vertex still holds the bytes from the conversion even though the count is now 1.
    EXPECT_EQ(std::memcmp(&rewritten[1], &want[1], sizeof(Vertex)), 0);
}

// Positions, a red colour and a green float4 of the game's own: the
// built-in program shows the colour, a shader that reads the extra
// attribute shows green.
const char* kWeightVertex =
    "attribute vec3 in_Position;\\nattribute vec4 in_Colour;\\nattribute vec4 in_Weight;\\n"
    "varying vec4 v_colour;\\nuniform mat4 cl_Matrices[5];\\n"
    "void main() {\\n    gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0);\\n    v_colour = in_Weight;\\n}\\n";
// The doubled backslash leaves the two characters \n in the string instead of a line break, so
// each source stays on one line inside its quotes in the shader text.
const char* kWeightFragment =
    "precision mediump float;\\nvarying vec4 v_colour;\\nvoid main() {\\n    gl_FragColor = v_colour;\\n}\\n";

// Two triangles over (x, 10)-(x + 40, 50): top left, top right, bottom left, then top right,
// bottom right, bottom left. Each vertex is written position, colour, float4, the order of the
// format, and its float4 is opaque green.
std::string Quad(const std::string& vb, int x, const char* colour) {
    std::string out;
    int xs[6] = {x, x + 40, x, x + 40, x + 40, x}, ys[6] = {10, 10, 50, 10, 50, 50};
    for (int k = 0; k < 6; ++k)
        out += Do("vertex_position", {vb, std::to_string(xs[k]), std::to_string(ys[k])}) +
               Do("vertex_colour", {vb, colour, "1"}) + Do("vertex_float4", {vb, "0", "1", "0", "1"});
    return out;
}

TEST_F(VertexGame, BuffersInAGamesOwnFormatDrawWithAndWithoutAShader) {
    // The quads cover x 10 to 50 and 60 to 100, so the pixels at 30 and 80 belong to one buffer
    // each. There is no clear before the shader draws: they must turn red and blue into green, and
    // a submit that drew nothing would leave the old colour. The clear after the format is deleted
    // makes black mean "not drawn".
    std::string step =
        Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
        Do("vertex_format_add_custom", {"4", "5"}) + Keep("fmt", "vertex_format_end") +
        Keep("vb", "vertex_create_buffer") + Do("vertex_begin", {"global.vb", "global.fmt"}) +
        Quad("global.vb", 10, "255") + Do("vertex_end", {"global.vb"}) +
        Keep("frozen", "vertex_create_buffer") + Do("vertex_begin", {"global.frozen", "global.fmt"}) +
        Quad("global.frozen", 60, "16711680") + Do("vertex_end", {"global.frozen"}) +
        Do("vertex_freeze", {"global.frozen"}) + Show("vertex_get_number", {"global.frozen"}) +
        Do("vertex_begin", {"global.frozen", "global.fmt"}) + Error("vertex_begin: Illegal vertex buffer specified.") +
        stepgame::Reset2D() +
        Do("draw_clear", {"0"}) + Do("vertex_submit", {"global.vb", "4", "-1"}) +
        Do("vertex_submit", {"global.frozen", "4", "-1"}) + Do("t_pixel", {"30", "30"}) + Do("t_pixel", {"80", "30"}) +
        Do("shader_set", {"0"}) + Do("vertex_submit", {"global.vb", "4", "-1"}) +
        Do("vertex_submit", {"global.frozen", "4", "-1"}) + Do("shader_reset") + Do("t_pixel", {"30", "30"}) +
        Do("t_pixel", {"80", "30"}) +
        // The format deleted and its handle given to a 2D-position format:
        // the buffers written with the old one are no longer drawn.
        Do("vertex_format_delete", {"global.fmt"}) + Format("other", {"vertex_format_add_position"}) +
        ShowVar("global.other") + Do("draw_clear", {"0"}) + Do("vertex_submit", {"global.vb", "4", "-1"}) +
        Do("vertex_submit", {"global.frozen", "4", "-1"}) + Do("t_pixel", {"30", "30"}) + Do("t_pixel", {"80", "30"}) +
        Show("vertex_get_number", {"global.vb"}) + Do("vertex_delete_buffer", {"global.vb"}) +
        Do("vertex_delete_buffer", {"global.vb"}) + Error("vertex_delete_buffer: Invalid vertex buffer specified");
    // The attributes are listed in the order of the format's elements. The hlsl9 pair only returns
    // 0; the expected green comes from the GLSL ES pair.
    std::string shader = std::string("[shader sh_weight]\nglsl_es = \"") + kWeightVertex + "\" \"" + kWeightFragment +
                         "\"\nhlsl9 = \"float4 main() : POSITION { return 0; }\" \"float4 main() : COLOR { return 0; }\"\n"
                         "attributes = in_Position in_Colour in_Weight\n";
    ASSERT_TRUE(StartStepping(step, shader));
    // Everything after this reads pixels back and needs a real device. Without one, the test still
    // checks that the game starts with this script and shader.
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    // Script colour 255 reads back as ff0000 and 16711680 as 0000ff, then both pixels are green
    // through the shader. The new format has the old handle 16777216, yet both pixels stay black,
    // and the buffer still reports its 6 vertices. The last E! is the second delete.
    EXPECT_EQ(Take(), "6;E!;ff0000;0000ff;00ff00;00ff00;16777216;000000;000000;6;E!;");
}

}  // namespace

namespace {

// Two samplers, the base texture's declared second so that it is not on
// stage 0: what is drawn is the base texture plus none of the other.
const char* kTwoSamplerVertex =
    "attribute vec3 in_Position;\\nattribute vec4 in_Colour;\\nattribute vec2 in_TextureCoord;\\n"
    "varying vec2 v_uv;\\nuniform mat4 cl_Matrices[5];\\n"
    "void main() {\\n    gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0);\\n    v_uv = in_TextureCoord;\\n}\\n";
// u_weight decides whether the other sampler shows. It starts at 0, as GL uniforms do, so the
// first draw gives the base texture alone; at 1, red on u_first turns a green base yellow.
const char* kTwoSamplerFragment =
    "precision mediump float;\\nvarying vec2 v_uv;\\nuniform sampler2D u_first;\\nuniform sampler2D cl_BaseTexture;\\n"
    "uniform float u_weight;\\n"
    "void main() {\\n    gl_FragColor = texture2D(cl_BaseTexture, v_uv) + u_weight * texture2D(u_first, v_uv);\\n}\\n";

// A textured quad over (10, 10)-(50, 50).
std::string TexturedQuad(const std::string& vb) {
    std::string out;
    int xs[6] = {10, 50, 10, 50, 50, 10}, ys[6] = {10, 10, 50, 10, 50, 50};
    // Each texture coordinate follows from its corner: 10 gives 0 and 50 gives 1, so the texture
    // is stretched once over the quad.
    for (int k = 0; k < 6; ++k)
        out += Do("vertex_position", {vb, std::to_string(xs[k]), std::to_string(ys[k])}) +
               Do("vertex_colour", {vb, "16777215", "1"}) +
               Do("vertex_texcoord", {vb, std::to_string(xs[k] == 10 ? 0 : 1), std::to_string(ys[k] == 10 ? 0 : 1)});
    return out;
}

// vertex_submit's texture reaches the shader's base sampler wherever its
// stage is, frozen or not; the other sampler keeps what the game bound.
TEST_F(VertexGame, SubmittedBuffersTextureTheShadersBaseSampler) {
    // Makes a 4 x 4 surface of one solid colour and keeps its texture under the name with "_tex"
    // added. As it is a single colour, a pixel read from the quad tells which texture was bound,
    // wherever it is sampled.
    auto surface = [](const std::string& name, const char* colour) {
        return Keep(name, "surface_create", {"4", "4"}) + Do("surface_set_target", {"global." + name}) +
               Do("draw_clear", {colour}) + Do("surface_reset_target") +
               Keep(name + "_tex", "surface_get_texture", {"global." + name});
    };
    // The base stage is set to red before the first frozen submit and again before the unfrozen
    // one. Without the second reset, green left over from the earlier submits could hide a batch
    // that never bound the texture.
    std::string step =
        surface("green", "65280") + surface("red", "255") +
        Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
        Do("vertex_format_add_textcoord") + Keep("fmt", "vertex_format_end") +
        Keep("vb", "vertex_create_buffer") + Do("vertex_begin", {"global.vb", "global.fmt"}) + TexturedQuad("global.vb") +
        Do("vertex_end", {"global.vb"}) + Keep("frozen", "vertex_create_buffer") +
        Do("vertex_begin", {"global.frozen", "global.fmt"}) + TexturedQuad("global.frozen") +
        Do("vertex_end", {"global.frozen"}) + Do("vertex_freeze", {"global.frozen"}) + stepgame::Reset2D() +
        Do("shader_set", {"0"}) + Keep("base", "shader_get_sampler_index", {"0", "\"cl_BaseTexture\""}) +
        ShowVar("global.base") + Keep("first", "shader_get_sampler_index", {"0", "\"u_first\""}) +
        // Red on both stages until a submit puts its texture on the base one.
        Do("texture_set_stage", {"global.first", "global.red_tex"}) +
        Do("texture_set_stage", {"global.base", "global.red_tex"}) + Do("draw_clear", {"0"}) +
        Do("vertex_submit", {"global.frozen", "4", "global.green_tex"}) + Do("t_pixel", {"30", "30"}) +
        // The other stage keeps the red the game bound: weighted in, it adds.
        Keep("weight", "shader_get_uniform", {"0", "\"u_weight\""}) +
        Do("shader_set_uniform_f", {"global.weight", "1"}) + Do("draw_clear", {"0"}) +
        Do("vertex_submit", {"global.frozen", "4", "global.green_tex"}) + Do("t_pixel", {"30", "30"}) +
        // A buffer that is not frozen goes through the batch, which does the same.
        Do("shader_set_uniform_f", {"global.weight", "0"}) + Do("texture_set_stage", {"global.base", "global.red_tex"}) +
        Do("draw_clear", {"0"}) + Do("vertex_submit", {"global.vb", "4", "global.green_tex"}) +
        Do("t_pixel", {"30", "30"}) + Do("shader_reset");
    std::string shader = std::string("[shader sh_two]\nglsl_es = \"") + kTwoSamplerVertex + "\" \"" +
                         kTwoSamplerFragment +
                         "\"\nhlsl9 = \"float4 main() : POSITION { return 0; }\" \"float4 main() : COLOR { return 0; }\"\n"
                         "attributes = in_Position in_Colour in_TextureCoord\n";
    ASSERT_TRUE(StartStepping(step, shader));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    // The 1 is the base sampler's stage, which proves the case is not the trivial stage 0. Then
    // come green from the frozen buffer, green plus red as yellow with the weight at 1, and green
    // from the batch with the weight back at 0.
    EXPECT_EQ(Take(), "1;00ff00;ffff00;00ff00;");
}

}  // namespace
