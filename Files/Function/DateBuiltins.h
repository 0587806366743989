// The date_ family. The misc family's registration calls this at the
// family's place in the table; the constants timezone_local (0) and
// timezone_utc (1) belong to the constant table.
#pragma once

void RegisterDateFunctions();
