// The overlay, persona names and screenshots through the client's friends,
// utilities, apps and screenshots interfaces.
#pragma once

#include <cstdint>

int32_t Steam_ActivateOverlay(int32_t index);
int32_t Steam_ActivateOverlayBrowser(const char* url);
int32_t Steam_ActivateOverlayStore(int32_t appId);
int32_t Steam_ActivateOverlayUser(const char* dialog, int64_t steamId);
int32_t Steam_IsOverlayEnabled();
int32_t Steam_IsOverlayActivated();
const char* Steam_GetPersonaName();
// A request id; the name comes as a "user_persona_name" Steam event when
// the client already knows it.
int32_t Steam_GetUserPersonaName(int64_t steamId);
void Steam_PostPersonaName(int32_t id, int64_t steamId, const char* name);
// Null when the client has no apps interface.
const char* Steam_CurrentGameLanguage();
const char* Steam_AvailableLanguages();

int32_t Steam_IsScreenshotRequested();
// The screenshot's handle (unsigned), or -1 when the file is not found.
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
