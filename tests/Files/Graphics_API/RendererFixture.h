// Graphics started over the recording device: batching and state tests
// count what reaches the device without GL.
#pragma once

#include <gtest/gtest.h>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/GLES/RecordingDevice.h"

class RecordingRenderer : public ::testing::Test {
protected:
    gfx::RecordingDevice device{640, 480};

    void SetUp() override {
        ASSERT_TRUE(GR_D3D_InitWithDevice(&device, 640, 480, 0));
        ASSERT_TRUE(GR_D3D_StartFrame());
        FlushBatch();
        device.calls.clear();
    }
    void TearDown() override {
        GR_D3D_EndFrame(false);
        Texture_FreeAll();
        GR_D3D_Shutdown();
    }
    int32_t Draws() const { return device.Count(gfx::RecordedCall::Draw); }
};
