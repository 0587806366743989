/*
 * Stores the checked-access option and passes each change on to the grid accessors and, once a
 * selector is installed, the vertex writers.
 */
#include "Files/Run/ReleaseMode.h"

#include "Files/Function/Function_DataStructures.h"

bool g_CheckedAccess = true;

namespace {
ReleaseModeSelector s_vertexSelector = nullptr;
}  // namespace

void Runner_SetReleaseMode(bool checksOn) {
    g_CheckedAccess = checksOn;
    DsGrid_SelectAccessors(checksOn);
    if (s_vertexSelector) s_vertexSelector(checksOn);
}

void Runner_SetVertexAccessorSelector(ReleaseModeSelector selector) { s_vertexSelector = selector; }
