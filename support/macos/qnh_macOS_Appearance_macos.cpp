#include "support/macos/qnh_macOS_Appearance_macos.h"

#include "platform/Appearance.h"

namespace qnh_macos {

namespace {

struct AccentShade
{
  int Number;
  TColor Light;
  TColor Dark;
};

// "AppleAccentColor" numbers; anything else is the system's blue.
const AccentShade AccentShades[] = {
    {-1, RGBToColor(142, 142, 147), RGBToColor(152, 152, 157)}, // grey
    {0, RGBToColor(255, 59, 48), RGBToColor(255, 69, 58)},      // red
    {1, RGBToColor(255, 149, 0), RGBToColor(255, 159, 10)},     // orange
    {2, RGBToColor(255, 204, 0), RGBToColor(255, 214, 10)},     // yellow
    {3, RGBToColor(40, 205, 65), RGBToColor(50, 215, 75)},      // green
    {4, RGBToColor(0, 122, 255), RGBToColor(10, 132, 255)},     // blue
    {5, RGBToColor(175, 82, 222), RGBToColor(191, 90, 242)},    // purple
    {6, RGBToColor(255, 45, 85), RGBToColor(255, 55, 95)},      // pink
};
const AccentShade DefaultAccent = {-2, RGBToColor(0, 122, 255), RGBToColor(10, 132, 255)};

// One fraction 0..1 as a channel: times 255, cut toward zero, low 8 bits. A part that
// is no number counts as 0.
int Channel(const QString& Text)
{
  return int(Text.toDouble() * 255) & 0xFF;
}

// The text before the first blank (none without a blank); Rest keeps what follows it.
QString TakePart(QString& Rest)
{
  const qsizetype Blank = Rest.indexOf(u' ');
  const QString Part = Blank < 0 ? QString() : Rest.left(Blank);
  if (Blank >= 0)
    Rest.remove(0, Blank + 1);
  return Part;
}

} // namespace

void ReadUserDefault(QString& Value, const QString& Key)
{
  Value = SystemAppearance().UserDefault(Key);
}

bool IsDarkMode()
{
  QString Style;
  ReadUserDefault(Style, QStringLiteral("AppleInterfaceStyle"));
  return Style.toUpper().contains(QStringLiteral("DARK"));
}

TColor SystemAccentColor()
{
  QString Text;
  ReadUserDefault(Text, QStringLiteral("AppleAccentColor"));
  bool Ok = false;
  int Number = Text.toInt(&Ok);
  if (!Ok)
    Number = -2;
  const bool Dark = IsDarkMode();
  for (const AccentShade& S : AccentShades)
    if (S.Number == Number)
      return Dark ? S.Dark : S.Light;
  return Dark ? DefaultAccent.Dark : DefaultAccent.Light;
}

TColor SystemHighlightColor()
{
  QString Rest;
  ReadUserDefault(Rest, QStringLiteral("AppleHighlightColor"));
  if (Rest.isEmpty())
    return RGBToColor(169, 209, 255);
  const QString Red = TakePart(Rest);
  const QString Green = TakePart(Rest);
  const qsizetype Blank = Rest.indexOf(u' ');
  const QString Blue = Blank < 0 ? Rest : Rest.left(Blank);
  return RGBToColor(Channel(Red), Channel(Green), Channel(Blue));
}

bool ReduceTransparencyEnabled()
{
  int Value = 0;
  return SystemAppearance().AppIntegerPreference(QStringLiteral("reduceTransparency"),
                                                 QStringLiteral("com.apple.universalaccess"), Value) &&
         Value == 1;
}

} // namespace qnh_macos
