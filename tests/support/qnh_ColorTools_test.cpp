/*
 * Checks the colour arithmetic by exact channel values, then the lookup of system colours in the
 * palette, and last a wait that keeps the event loop running. The wait is measured on a fake
 * clock, which events queued beforehand move on. Palette and terminating flag belong to the whole
 * application and are put back after use.
 */
#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <gtest/gtest.h>

#include "fakes/FakeClock.h"
#include "platform/AppTerminating.h"
#include "support/qnh_ColorTools.h"

namespace {

struct RGB
{
  int R, G, B;
  bool operator==(const RGB&) const = default;
};

RGB Channels(TColor C)
{
  return {Red(C), Green(C), Blue(C)};
}
TColor Make(RGB C)
{
  return RGBToColor(C.R, C.G, C.B);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RGB;
// failures then show channel numbers.
void PrintTo(const RGB& C, std::ostream* Out)
{
  *Out << "(" << C.R << ", " << C.G << ", " << C.B << ")";
}

} // namespace

TEST(qnh_ColorTools_Lighten, RGBAndHSVCases)
{
  using Fn = TColor (*)(TColor, std::uint8_t);
  // Lightening moves each channel towards 255 by the percentage: 100 + 155 * 0.25 = 138.75,
  // rounded to 139. Darkening in HSV raises the saturation first: for (100, 150, 200) it goes from
  // 50 to 62 percent while the largest channel stays 200. Pure red is fully saturated already, so
  // its value falls from 255 to 191.
  struct Case
  {
    const char* Name;
    Fn Op;
    RGB In;
    int Percent;
    RGB Out;
  } Cases[] = {
      {"Lighten", LightenColor, {100, 150, 200}, 25, {139, 176, 214}},
      {"Darken", DarkenColor, {100, 150, 200}, 25, {75, 112, 150}},
      {"Lighten 0", LightenColor, {100, 150, 200}, 0, {100, 150, 200}},
      {"Darken 0", DarkenColor, {100, 150, 200}, 0, {100, 150, 200}},
      {"Lighten 100", LightenColor, {100, 150, 200}, 100, {255, 255, 255}},
      {"Darken 100", DarkenColor, {100, 150, 200}, 100, {0, 0, 0}},
      {"LightenHSV", LightenColorHSV, {100, 150, 200}, 25, {125, 187, 250}},
      {"LightenHSV grey", LightenColorHSV, {128, 128, 128}, 25, {161, 161, 161}},
      {"DarkenHSV", DarkenColorHSV, {100, 150, 200}, 25, {76, 138, 200}},
      {"DarkenHSV saturated", DarkenColorHSV, {255, 0, 0}, 25, {191, 0, 0}},
      {"DarkenHSV grey", DarkenColorHSV, {128, 128, 128}, 25, {97, 97, 97}},
      {"LightenHSV black keeps a little value", LightenColorHSV, {0, 0, 0}, 25, {8, 8, 8}},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Channels(C.Op(Make(C.In), std::uint8_t(C.Percent))), C.Out) << C.Name;
  // The channels are weighted: a plain average of pure red would give 85.
  EXPECT_EQ(Channels(GrayColor(Make({255, 0, 0}))), (RGB{76, 76, 76}));
}

TEST(qnh_ColorTools_HSV, ConversionsBothWays)
{
  // Results are rounded to two decimals: 60 * 128 / 255 = 30.1176 becomes 30.12, and the wrapped
  // hue is 360 - 30.12 = 329.88.
  struct Case
  {
    RGB In;
    double H, S, V;
  } ToHSV[] = {
      {{255, 128, 0}, 30.12, 100, 100},
      {{0, 0, 255}, 240, 100, 100},
      {{128, 128, 128}, 0, 0, 50.2},
      {{255, 0, 128}, 329.88, 100, 100}, // red largest and blue above green: the hue wraps
  };
  for (const Case& C : ToHSV) {
    double H, S, V;
    RGBToHSV(C.In.R, C.In.G, C.In.B, H, S, V);
    EXPECT_DOUBLE_EQ(H, C.H);
    EXPECT_DOUBLE_EQ(S, C.S);
    EXPECT_DOUBLE_EQ(V, C.V);
  }
  // A hue of 360 is the same red as 0, but a negative hue is not wrapped and gives black.
  struct Back
  {
    double H, S, V;
    RGB Out;
  } ToRGB[] = {
      {30.12, 100, 100, {255, 128, 0}}, {0, 0, 50, {128, 128, 128}}, // 127.5 goes to the even 128
      {360, 100, 100, {255, 0, 0}},     {-30, 100, 100, {0, 0, 0}},  {240, 100, 100, {0, 0, 255}},
  };
  for (const Back& C : ToRGB) {
    int R, G, B;
    // The results come first here, while RGBToHSV takes its inputs first.
    HSVToRGB(R, G, B, C.H, C.S, C.V);
    EXPECT_EQ((RGB{R, G, B}), C.Out) << C.H;
  }
  EXPECT_EQ(ClampByte(-5), 0);
  EXPECT_EQ(ClampByte(300), 255);
  EXPECT_EQ(ClampRange(50, 0, 40), 40);
}

TEST(qnh_ColorTools_ColorToRGB, SystemColoursComeFromThePalette)
{
  QPalette P = QApplication::palette();
  const QPalette Saved = P;
  P.setColor(QPalette::Active, QPalette::Midlight, QColor(10, 20, 30));
  QApplication::setPalette(P);
  EXPECT_EQ(Channels(ColorToRGB(cl3DLight)), (RGB{10, 20, 30}));
  // The system colour is resolved before it is lightened: 10 + 245 * 0.25 = 71.25 gives 71.
  EXPECT_EQ(Channels(LightenColor(cl3DLight, 25)), (RGB{71, 79, 86}));
  QApplication::setPalette(Saved);
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
  EXPECT_EQ(ToQColor(RGBToColor(1, 2, 3)), QColor(1, 2, 3));
}

TEST(qnh_ColorTools_WaitWithMessages, RunsEventsAndEndsOnTimeOrAtQuit)
{
  FakeClock Clock;
  bool Ran = false;
  // Only this event moves the clock, so the wait can end by time only if it processes events.
  QTimer::singleShot(0, [&] {
    Ran = true;
    Clock.Advance(5000);
  });
  WaitWithMessages(5000, 10);
  EXPECT_TRUE(Ran);

  // The check comes first: a wait of 0 ms processes nothing.
  Ran = false;
  QTimer::singleShot(0, [&] { Ran = true; });
  WaitWithMessages(0, 10);
  EXPECT_FALSE(Ran);
  // Runs the timer that is still pending, which refers to the local Ran and must not outlive it.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Ran);

  // Quitting ends a long wait although the clock has not moved on.
  QTimer::singleShot(0, [] { SetApplicationTerminating(true); });
  WaitWithMessages(1000000, 10);
  const bool Stopped = ApplicationTerminating();
  SetApplicationTerminating(false);
  EXPECT_TRUE(Stopped);
  EXPECT_LT(Clock.MonotonicMS(), 1000000 + 5000 + 1);
}
