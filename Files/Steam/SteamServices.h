// The Steam services that the start-up brings up and the shutdown takes
// down, each tied to one client interface of g_SteamContext.
#pragma once

void Steam_UserStats_Init();
// After the callbacks of a frame: stores a pending stats change.
void Steam_UserStats_Update();
void Steam_UserStats_Shutdown();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
