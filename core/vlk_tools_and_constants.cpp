/*
 * Defines program-wide state and a cached colour that later palette changes leave unaltered.
 */
#include "core/vlk_tools_and_constants.h"

quint8 UpdatingControls = 0;
bool SSHFSInstalled = false;

TColor LightModeColor()
{
  static const TColor Colour = LightenColor(ColorToRGB(cl3DLight), 25);
  return Colour;
}
