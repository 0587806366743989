// The vertex_format_* builtins ("Shaders.." group, after the shaders) and
// the vertex_* builtins of user vertex buffers ("Buffers.." group, after
// the buffers).
#pragma once

void RegisterVertexFormatFunctions();
void RegisterVertexBufferFunctions();
// Installs the validating or the fast handlers of the element writers,
// vertex_submit and vertex_freeze under their registered names; the
// release-mode switch calls it.
void RegisterVertexWriters(bool validating);
// The hooks other subsystems read vertex data through: the batcher's
// format lookup and the buffer builtins' vertex source. Installed once at
// start-up, beside the release-mode switch (RegisterVertexWriters).
void Vertex_InstallHooks();
