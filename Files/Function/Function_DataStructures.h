// The ds_* builtins: the front door the start-up and the release-mode switch use.
#pragma once

// Registers all ds_* builtins, family by family.
void RegisterDataStructureFunctions();
// Installs the ds_grid_set / ds_grid_get pair that reports bad ids and cells
// (checks on) or the pair that skips the reports (checks off). Both pairs
// still test id and cell: a bad one is passed over, never followed.
void DsGrid_SelectAccessors(bool checksOn);
