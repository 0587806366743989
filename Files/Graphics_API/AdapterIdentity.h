// What the game is told of the graphics adapter's driver (os_get_info):
// its version as two words and an identifier of driver and chip. The GL
// stand-in names its maker, renderer and version only as texts, so both
// are made from those.
#pragma once

#include <cstdint>

struct AdapterIdentity {
    // The driver's version a.b.c.d as (a << 16 | b, c << 16 | d): the last
    // dotted number of the version text (the driver's own, after the GL
    // version it implements), 0 for parts it does not have.
    uint32_t driverVersionHigh = 0;
    uint32_t driverVersionLow = 0;
    // A name-based identifier (MD5, version 3) of maker, renderer and
    // version, each followed by a line feed: the same driver on the same
    // chip always gives the same one.
    uint8_t identifier[16] = {};
};

AdapterIdentity Adapter_Identify(const char* vendor, const char* renderer, const char* version);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and a terminator (39 bytes).
void Adapter_FormatIdentifier(const uint8_t identifier[16], char out[39]);
