// ds_map_secure_save / ds_map_secure_load. The data-structure registration
// calls this after the ds_map family.
#pragma once

void RegisterDsMapSecureFunctions();
