// Shaders carried by a written package, compiled at load, selected and fed
// uniforms by the game, read back as real pixels of the back buffer. The
// game draws from its step event (no draw events run in a frame yet).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/DeviceLights.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// t_array(v, ...) answers an array of its arguments.
void T_Array(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) RValue_ArraySet(&result, &args[i], i);
}
void T_Ambient(RValue&, CInstance*, CInstance*, int, RValue* args) { D3D_SetAmbientLight(QBGetInt32(args, 0)); }

// Colours arrive from the vertices in the right order; the modes show the
// float, int, array, matrix, underscored, sampler and ambient uniforms.
const char* kVertex =
    "attribute vec3 in_Position;\\nattribute vec4 in_Colour;\\nattribute vec2 in_TextureCoord;\\n"
    "varying vec4 v_colour;\\nuniform mat4 cl_Matrices[5];\\nuniform mat4 u_move;\\n"
    "void main() {\\n    gl_Position = cl_Matrices[4] * (u_move * vec4(in_Position, 1.0));\\n"
    "    v_colour = in_Colour;\\n}\\n";
const char* kFragment =
    "precision mediump float;\\nvarying vec4 v_colour;\\nuniform vec4 u_tint;\\nuniform int u_mode;\\n"
    "uniform vec4 u_list[2];\\nuniform vec4 _u_under;\\nuniform sampler2D cl_BaseTexture;\\n"
    "uniform vec4 cl_AmbientColour;\\nuniform sampler2D u_other;\\n"
    "void main() {\\n    vec4 c = v_colour * texture2D(cl_BaseTexture, vec2(0.5));\\n"
    "    if (u_mode == 1) c = u_tint;\\n    if (u_mode == 2) c = u_list[1];\\n"
    "    if (u_mode == 3) c = _u_under;\\n    if (u_mode == 4) c = vec4(cl_AmbientColour.rgb, 1.0);\\n"
    "    if (u_mode == 5) c = texture2D(u_other, vec2(0.5));\\n"
    "    gl_FragColor = c;\\n}\\n";

class ShaderGame : public gamerun::LoggedGameTest {
protected:
    bool StartDrawing(const std::string& step, const std::string& shaders) {
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code painter_step\n" + step +
                           "    exit.i\n[object obj_painter]\nevent step 0 = painter_step\n"
                           "[room room_one]\ninstance = obj_painter 0 0 id = 100001\n" + shaders;
        return Start(game);
    }
    void AddTestBuiltins() override {
        Function_Add("t_pixel", T_Pixel, 2, false);
        Function_Add("t_array", T_Array, -1, false);
        Function_Add("t_error", T_Error, -1, false);
        Function_Add("t_ambient", T_Ambient, 1, false);
    }
    static std::string Shader(const char* name, const char* fragment) {
        return std::string("[shader ") + name + "]\nglsl_es = \"" + kVertex + "\" \"" + fragment +
               "\"\nhlsl9 = \"float4 main() : POSITION { return 0; }\" \"float4 main() : COLOR { return 0; }\"\n"
               "attributes = in_Position in_Colour in_TextureCoord\n";
    }
};

TEST_F(ShaderGame, UniformsMatricesAndTheBaseTextureReachThePixels) {
    std::string step =
        Show("shaders_are_supported") + Show("shader_is_compiled", {"0"}) + Do("t_ambient", {"4227327"}) +
        Do("shader_set", {"0"}) +
        // u_move is all zeros until set: everything collapses to one point.
        Keep("move", "shader_get_uniform", {"0", "\"u_move\""}) +
        Do("shader_set_uniform_matrix_array", {"global.move", "global.ident"}) +
        // Mode 0: the vertex colour (red) times the white base texture.
        Do("draw_set_colour", {"255"}) + Do("draw_rectangle", {"10", "10", "20", "20", "0"}) +
        Do("t_pixel", {"15", "15"}) +
        // Mode 1: a float uniform of fewer values than it has (blue, alpha 0 -> padded).
        Keep("mode", "shader_get_uniform", {"0", "\"u_mode\""}) + Do("shader_set_uniform_i", {"global.mode", "1"}) +
        Do("shader_set_uniform_f", {"global.tint", "0", "0", "1", "1"}) +
        Do("draw_rectangle", {"30", "10", "40", "20", "0"}) + Do("t_pixel", {"35", "15"}) +
        // Mode 2: the second element of an array uniform.
        Do("shader_set_uniform_i", {"global.mode", "2"}) +
        Do("shader_set_uniform_f_array", {"global.list", "global.values"}) +
        Do("draw_rectangle", {"50", "10", "60", "20", "0"}) + Do("t_pixel", {"55", "15"}) +
        // Mode 3: "u_under" finds the constant named "_u_under".
        Do("shader_set_uniform_i", {"global.mode", "3"}) +
        Do("shader_set_uniform_f", {"global.under", "1", "1", "0", "1"}) +
        Do("draw_rectangle", {"70", "10", "80", "20", "0"}) + Do("t_pixel", {"75", "15"}) +
        // Mode 4: the ambient colour the engine uploaded (script colour 0x4080ff).
        Do("shader_set_uniform_i", {"global.mode", "4"}) + Do("draw_rectangle", {"90", "10", "100", "20", "0"}) +
        Do("t_pixel", {"95", "15"}) +
        // Mode 5: a second sampler reads the texture bound to its stage (a green surface).
        Keep("surf", "surface_create", {"4", "4"}) + Do("surface_set_target", {"global.surf"}) +
        Do("draw_clear", {"65280"}) + Do("surface_reset_target") +
        Keep("stage", "shader_get_sampler_index", {"0", "\"u_other\""}) +
        Keep("tex", "surface_get_texture", {"global.surf"}) + Do("texture_set_stage", {"global.stage", "global.tex"}) + Do("shader_set_uniform_i", {"global.mode", "5"}) +
        Do("draw_rectangle", {"110", "10", "120", "20", "0"}) + Do("t_pixel", {"115", "15"}) +
        // A translation matrix moves what is drawn 100 pixels right.
        Do("shader_set_uniform_i", {"global.mode", "0"}) +
        Do("shader_set_uniform_matrix_array", {"global.move", "global.shift"}) +
        Do("draw_rectangle", {"10", "40", "20", "50", "0"}) + Do("t_pixel", {"15", "45"}) +
        Do("t_pixel", {"115", "45"}) +
        // Without a shader the same rectangle stays where it was drawn.
        Do("shader_reset") + Do("draw_rectangle", {"10", "70", "20", "80", "0"}) + Do("t_pixel", {"15", "75"});
    std::string prologue =
        Keep("ident", "t_array", {"1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1"}) +
        Keep("shift", "t_array", {"1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "100", "0", "0", "1",
                                  "9", "9"}) +
        Keep("values", "t_array", {"1", "0", "0", "1", "0", "1", "0", "1", "5", "5"}) +
        Keep("list", "shader_get_uniform", {"0", "\"u_list\""}) +
        Keep("under", "shader_get_uniform", {"0", "\"u_under\""}) +
        Keep("tint", "shader_get_uniform", {"0", "\"u_tint\""});
    ASSERT_TRUE(StartDrawing(prologue + step, Shader("sh_modes", kFragment)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(),
              "1;1;"
              "ff0000;"   // red through the vertex colour
              "0000ff;"   // u_tint
              "00ff00;"   // u_list[1]
              "ffff00;"   // _u_under
              "ff8040;"   // cl_AmbientColour
              "00ff00;"   // u_other
              "000000;ff0000;"  // moved right by u_move
              "ff0000;");
}

TEST_F(ShaderGame, ArgumentChecksAndABrokenShadersReport) {
    std::string step =
        Show("shader_is_compiled", {"1"}) + Show("shader_is_compiled", {"2"}) + Do("t_error", {"\"Illegal shader handle\""}) +
        Do("shader_set", {"\"x\""}) + Do("t_error", {"\"Illegal argument type\""}) +
        Invoke("shader_set", {"0", "0"}) + "    popz.v\n" + Do("t_error", {"\"shader_set: Illegal argument count\""}) +
        Invoke("shader_reset", {"0"}) + "    popz.v\n" + Do("t_error", {"\"shader_set: Illegal argument count\""}) +
        Do("shader_set_uniform_f", {"0"}) + Do("t_error", {"\"shader_set_uniform_f: Illegal argument count\""}) +
        Do("shader_set_uniform_f_array", {"0", "1"}) + Do("t_error", {"\"Illegal argument type\""}) +
        Show("shader_get_uniform", {"0", "\"missing\""}) + Show("shader_get_sampler_index", {"0", "\"cl_BaseTexture\""}) +
        Show("texture_get_texel_width", {"-1"}) +
        // Selecting the broken shader is a fatal error naming it and its program.
        Do("shader_set", {"1"}) + Do("t_error", {"\"FATAL ERROR in Fragment Shader compilation\"", "\"ShaderName: sh_broken\""});
    std::string shaders = Shader("sh_modes", kFragment) + Shader("sh_broken", "void main() { gl_FragColor = nothing; }");
    ASSERT_TRUE(StartDrawing(step, shaders));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(), "0;-1;E;E;E;E;E;E;-1;0;1;E;");
}

// Only the GLSL ES pair is compiled: a shader that carries nothing but
// HLSL text is not, while one with both pairs is.
TEST_F(ShaderGame, AShaderOfOnlyHlslTextIsNotCompiled) {
    std::string shaders = Shader("sh_modes", kFragment) +
                          "[shader sh_hlsl]\nhlsl9 = \"float4 main() : POSITION { return 0; }\" "
                          "\"float4 main() : COLOR { return 0; }\"\nattributes = in_Position\n";
    ASSERT_TRUE(StartDrawing(Show("shader_is_compiled", {"0"}) + Show("shader_is_compiled", {"1"}), shaders));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(), "1;0;");
}

// Shader chunks whose offsets or counts point outside the package are
// refused with the loader's message; nothing is read past the file.
TEST_F(ShaderGame, DamagedShaderChunksAreRefused) {
    struct Case {
        const char* words;
        const char* message;
    };
    const Case cases[] = {
        {"word = 1 0x7FFFFF00", "a shader entry"},
        {"word = 5", "the shader chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_FALSE(StartDrawing("", std::string("[chunk SHDR]\n") + c.words + "\n"));
        EXPECT_NE(std::string(Loader_Error()).find(c.message), std::string::npos) << Loader_Error();
        Finish();
    }
}

}  // namespace
