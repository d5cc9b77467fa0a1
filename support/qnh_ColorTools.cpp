/*
 * Turns packed colours, plain or system ones, into red, green and blue values, makes them lighter,
 * darker or grey, and offers a wait that keeps handling GUI events. Functions that take a packed
 * colour pass it through ColorToRGB first, so system colours follow the application's palette at
 * the time of the call and results are plain colours. Lightening and darkening work either on each
 * channel directly or by way of RGBToHSV and HSVToRGB.
 */
#include "support/qnh_ColorTools.h"

#include <QApplication>
#include <QPalette>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "platform/AppTerminating.h"
#include "platform/Clock.h"

namespace {

// Halves away from zero.
std::int64_t RoundAway(double X)
{
  return std::llround(X);
}
// Halves to the even neighbour (the default rounding mode).
std::int64_t RoundEven(double X)
{
  return std::llrint(X);
}

// Saturates instead of wrapping, so that a later clamp to a small range still sees a huge value as
// huge.
std::int32_t ClampToInt(std::int64_t X)
{
  return std::int32_t(std::clamp<std::int64_t>(X, INT32_MIN, INT32_MAX));
}

// The group matters as much as the role: grey text and window text share a role and differ only in
// the group.
struct SystemColor
{
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// Indexed by the low byte of a system colour.
const SystemColor SystemColors[] = {
    {QPalette::Active, QPalette::Button},            // scroll bar
    {QPalette::Active, QPalette::Window},            // background
    {QPalette::Active, QPalette::Highlight},         // active caption
    {QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {QPalette::Active, QPalette::Window},            // menu
    {QPalette::Active, QPalette::Base},              // window
    {QPalette::Active, QPalette::Dark},              // window frame
    {QPalette::Active, QPalette::WindowText},        // menu text
    {QPalette::Active, QPalette::Text},              // window text
    {QPalette::Active, QPalette::HighlightedText},   // caption text
    {QPalette::Active, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Window},            // application workspace
    {QPalette::Active, QPalette::Highlight},         // highlight
    {QPalette::Active, QPalette::HighlightedText},   // highlight text
    {QPalette::Active, QPalette::Button},            // button face
    {QPalette::Active, QPalette::Dark},              // button shadow
    {QPalette::Disabled, QPalette::Text},            // grey text
    {QPalette::Active, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},             // button highlight
    {QPalette::Active, QPalette::Shadow},            // 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 3-D light
    {QPalette::Active, QPalette::ToolTipText},       // info text
    {QPalette::Active, QPalette::ToolTipBase},       // info background
    {QPalette::Active, QPalette::Window},            // (unused)
    {QPalette::Active, QPalette::Link},              // hot light
    {QPalette::Active, QPalette::Highlight},         // gradient active caption
    {QPalette::Inactive, QPalette::Highlight},       // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},         // menu highlight
    {QPalette::Active, QPalette::Window},            // menu bar
    {QPalette::Active, QPalette::Window},            // form
};

} // namespace

TColor ColorToRGB(TColor Color)
{
  // Without the high bit only the low 24 bits count, so 0x12345678 becomes 0x345678.
  if ((Color & 0x80000000u) == 0)
    return Color & 0xFFFFFF;
  const unsigned Index = Color & 0xFF;
  // An index past the end of the table falls back to entry 1, the window background.
  const SystemColor& S = SystemColors[Index < std::size(SystemColors) ? Index : 1];
  return FromQColor(QApplication::palette().color(S.Group, S.Role));
}

QColor ToQColor(TColor Color)
{
  const TColor C = ColorToRGB(Color);
  return QColor(Red(C), Green(C), Blue(C));
}

TColor FromQColor(const QColor& Color)
{
  return RGBToColor(Color.red(), Color.green(), Color.blue());
}

// The deadline is tested before each sleep, so a wait of 0 or less returns without handling
// events. The wait may overrun by one step plus the time the handlers take. Handlers run inside
// this call, so callers must expect their own state to change meanwhile.
void WaitWithMessages(std::int64_t Milliseconds, std::int32_t SleepStep)
{
  const std::int64_t Deadline = SystemClock().MonotonicMS() + Milliseconds;
  for (;;) {
    if (SystemClock().MonotonicMS() >= Deadline || ApplicationTerminating())
      return;
    // msleep takes an unsigned count, and a negative step would turn into an enormous sleep.
    QThread::msleep(std::max<std::int32_t>(SleepStep, 0));
    QCoreApplication::processEvents();
  }
}

// Min and Max must lie within 0 to 255, since the result is narrowed to a byte.
std::uint8_t ClampRange(std::int32_t Value, std::int32_t Min, std::int32_t Max)
{
  return std::uint8_t(Value < Min ? Min : Value > Max ? Max : Value);
}

std::uint8_t ClampByte(std::int32_t Value)
{
  return ClampRange(Value, 0, 255);
}

// Moves each channel Percent of its remaining distance towards 255: at 50 percent, 100 gains 77.5,
// rounded to 78, and becomes 178. Percentages above 100 end at 255 through the clamp.
TColor LightenColor(TColor Color, std::uint8_t Percent)
{
  const TColor C = ColorToRGB(Color);
  auto Up = [Percent](int Channel) {
    return ClampByte(ClampToInt(Channel + RoundAway(double((255 - Channel) * Percent) / 100.0)));
  };
  return RGBToColor(Up(Red(C)), Up(Green(C)), Up(Blue(C)));
}

// Takes Percent of each channel away: at 50 percent, 101 loses 50.5, rounded to 51, and becomes
// 50.
TColor DarkenColor(TColor Color, std::uint8_t Percent)
{
  const TColor C = ColorToRGB(Color);
  auto Down = [Percent](int Channel) {
    return ClampByte(ClampToInt(Channel - RoundAway(double(Channel * Percent) / 100.0)));
  };
  return RGBToColor(Down(Red(C)), Down(Green(C)), Down(Blue(C)));
}

// Raises the brightness first; only when that reaches 100 does the colour also lose saturation and
// move towards white.
TColor LightenColorHSV(TColor Color, std::uint8_t Percent)
{
  double H, S, V;
  ColorToHSV(Color, H, S, V);
  const int V1 = ClampRange(ClampToInt(RoundEven(V + Percent * V / 100.0)), 0, 100);
  const int S1 = ClampRange(ClampToInt(RoundEven(S - Percent * S / 100.0)), 0, 100);
  // Scaling a brightness of 0 would leave black unchanged, so the floor of 3 gives it a start:
  // black becomes the grey 8, 8, 8.
  const int V2 = std::max(V1, 3);
  if (S == 0)
    return HSVToColor(H, 0, V2);
  if (V2 == 100)
    return HSVToColor(H, S1, 100);
  return HSVToColor(H, S, V2);
}

// The mirror of LightenColorHSV: saturation rises first, and brightness falls only for greys or
// once saturation is full. Pure red at 20 percent keeps saturation 100 and drops to brightness 80,
// giving 204, 0, 0.
TColor DarkenColorHSV(TColor Color, std::uint8_t Percent)
{
  double H, S, V;
  ColorToHSV(Color, H, S, V);
  const int S1 = ClampRange(ClampToInt(RoundEven(S + Percent * S / 100.0)), 0, 100);
  const int V1 = ClampRange(ClampToInt(RoundEven(V - Percent * V / 100.0)), 0, 100);
  const int S2 = std::max(S1, 3);
  // Greys carry hue 0, so the saturation floor of 3 would tint them red.
  if (S == 0)
    return HSVToColor(H, 0, V1);
  if (S2 == 100)
    return HSVToColor(H, 100, V1);
  return HSVToColor(H, S2, V);
}

TColor GrayColor(TColor Color)
{
  const TColor C = ColorToRGB(Color);
  const int L = int(RoundEven(0.299 * Red(C) + 0.587 * Green(C) + 0.114 * Blue(C)));
  return RGBToColor(L, L, L);
}

void RGBToHSV(std::int32_t R, std::int32_t G, std::int32_t B, double& H, double& S, double& V)
{
  const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
  const double Max = std::max({r, g, b});
  const double Min = std::min({r, g, b});
  const double Delta = Max - Min;
  double Hue = 0, Saturation = 0;
  // Equal channels skip this block, which avoids dividing by zero and leaves hue and saturation at
  // 0.
  if (Delta != 0) {
    if (r == Max) {
      Hue = (g - b) / Delta;
      // Keeps the hue positive when blue exceeds green: 255, 0, 128 gives 329.88 degrees instead
      // of a negative angle.
      if (b > g)
        Hue += 6;
    } else if (g == Max) {
      Hue = (b - r) / Delta + 2;
    } else {
      Hue = (r - g) / Delta + 4;
    }
    Hue /= 6;
    Saturation = Delta / Max;
  }
  H = double(RoundEven(Hue * 360 * 100)) / 100;
  S = double(RoundEven(Saturation * 100 * 100)) / 100;
  V = double(RoundEven(Max * 100 * 100)) / 100;
}

void ColorToHSV(TColor Color, double& H, double& S, double& V)
{
  const TColor C = ColorToRGB(Color);
  RGBToHSV(Red(C), Green(C), Blue(C), H, S, V);
}

void HSVToRGB(std::int32_t& R, std::int32_t& G, std::int32_t& B, double H, double S, double V)
{
  const double h = H / 360, s = S / 100, v = V / 100;
  const double I = std::floor(h * 6);
  const double f = h * 6 - I;
  const double p = (1 - s) * v;
  const double q = (1 - f * s) * v;
  const double t = (1 - (1 - f) * s) * v;
  double r = 0, g = 0, b = 0;
  switch (std::int64_t(I) % 6) {
  case 0:
    r = v, g = t, b = p;
    break;
  case 1:
    r = q, g = v, b = p;
    break;
  case 2:
    r = p, g = v, b = t;
    break;
  case 3:
    r = p, g = q, b = v;
    break;
  case 4:
    r = t, g = p, b = v;
    break;
  case 5:
    r = v, g = p, b = q;
    break;
  default:
    break; // a negative hue
  }
  R = ClampToInt(RoundEven(r * 255));
  G = ClampToInt(RoundEven(g * 255));
  B = ClampToInt(RoundEven(b * 255));
}

TColor HSVToColor(double H, double S, double V)
{
  std::int32_t R, G, B;
  HSVToRGB(R, G, B, H, S, V);
  // RGBToColor keeps only the low eight bits, so an unclamped 256 would turn into 0.
  return RGBToColor(ClampByte(R), ClampByte(G), ClampByte(B));
}
