#pragma once
// A wait that keeps the user interface alive, a choice between two values, and
// colour arithmetic on packed colours (red in bits 0-7, green 8-15, blue 16-23).

#include <QColor>
#include <cstdint>

using TColor = std::uint32_t;

// System colours: the high bit set, the low byte naming the colour.
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clBtnShadow = 0x80000010;
inline constexpr TColor clGrayText = 0x80000011;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor cl3DDkShadow = 0x80000015;
inline constexpr TColor cl3DLight = 0x80000016;
inline constexpr TColor clHotLight = 0x8000001A;

constexpr TColor RGBToColor(int R, int G, int B)
{
  return TColor(R & 0xFF) | (TColor(G & 0xFF) << 8) | (TColor(B & 0xFF) << 16);
}
constexpr int Red(TColor C)
{
  return int(C & 0xFF);
}
constexpr int Green(TColor C)
{
  return int((C >> 8) & 0xFF);
}
constexpr int Blue(TColor C)
{
  return int((C >> 16) & 0xFF);
}
// System colours resolved through the application's palette; plain colours keep their RGB part.
TColor ColorToRGB(TColor Color);
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);

// Sleeps SleepStep ms at a time and processes GUI messages in between, until Milliseconds
// are over or the application is terminating. GUI thread only.
void WaitWithMessages(std::int64_t Milliseconds, std::int32_t SleepStep);

inline std::int32_t IfThenInt(bool Condition, std::int32_t A, std::int32_t B)
{
  return Condition ? A : B;
}
inline std::uint32_t IfThenInt(bool Condition, std::uint32_t A, std::uint32_t B)
{
  return Condition ? A : B;
}

std::uint8_t ClampRange(std::int32_t Value, std::int32_t Min, std::int32_t Max);
std::uint8_t ClampByte(std::int32_t Value);
TColor LightenColor(TColor Color, std::uint8_t Percent);
TColor DarkenColor(TColor Color, std::uint8_t Percent);
TColor LightenColorHSV(TColor Color, std::uint8_t Percent);
TColor DarkenColorHSV(TColor Color, std::uint8_t Percent);
TColor GrayColor(TColor Color);
// H 0..360, S and V 0..100, each rounded to two decimals.
void RGBToHSV(std::int32_t R, std::int32_t G, std::int32_t B, double& H, double& S, double& V);
void ColorToHSV(TColor Color, double& H, double& S, double& V);
void HSVToRGB(std::int32_t& R, std::int32_t& G, std::int32_t& B, double H, double S, double V);
TColor HSVToColor(double H, double S, double V);
