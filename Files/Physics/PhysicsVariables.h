// The phy_* instance variables.
#pragma once

// Installs the family so that the instance variables register it in its
// place; called by start-up before the variable table is built.
void Physics_InstallVariables();
