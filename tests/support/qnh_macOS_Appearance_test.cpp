// The appearance readers: the macOS form on captured user defaults, and the Linux form
// on a desktop portal of the test's own (a private session bus) and the palette.

#include <QApplication>
#include <QDBusVariant>
#include <QPalette>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeAppearance.h"
#include "harness/PrivateBus.h"
#include "platform/linux/AppearanceLinux.h"
#include "support/linux/qnh_macOS_Appearance_linux.h"
#include "support/macos/qnh_macOS_Appearance_macos.h"
#include "support/qnh_macOS_Appearance.h"

namespace {

// Sets the application's palette for the object's lifetime.
class ScopedPalette
{
public:
  // FOld is read before anything is set, and the new palette is a copy of it with two roles
  // changed, so all other colours stay those of the surrounding palette.
  explicit ScopedPalette(const QColor& Window, const QColor& Highlight = QColor(0x30, 0x8C, 0xC6))
      : FOld(QApplication::palette())
  {
    QPalette P = FOld;
    P.setColor(QPalette::Window, Window);
    P.setColor(QPalette::Highlight, Highlight);
    QApplication::setPalette(P);
  }
  // Nested objects end in reverse order, so each one brings back the palette it found.
  ~ScopedPalette() { QApplication::setPalette(FOld); }

private:
  QPalette FOld;
};

// The same limit of 128 that the tests expect of the readers: lightness 127 is dark, 128 is light.
bool IsDarkPalette(const QPalette& P)
{
  return P.color(QPalette::Window).lightness() < 128;
}

// Lightness 239 here and about 44 for DarkWindow, both far from the limit of 128.
const QColor LightWindow(0xEF, 0xEF, 0xEF);
const QColor DarkWindow(0x2B, 0x2B, 0x2E);

TEST(qnh_macOS_Appearance_MacForm, DarkModeFromTheInterfaceStyle)
{
  FakeAppearance Fake;
  struct Case
  {
    const char* Style; // nullptr: no such default
    bool Dark;
  };
  // The word is looked for anywhere in the text and in any case, so "SuperDarkish" counts as dark;
  // an empty or missing style is light.
  const Case Cases[] = {{"Dark", true},   {"dark", true}, {"SuperDarkish", true},
                        {"Light", false}, {"", false},    {nullptr, false}};
  for (const Case& C : Cases) {
    // Without this a nullptr row would still see the style of the row before it.
    Fake.Defaults.clear();
    if (C.Style)
      Fake.Defaults["AppleInterfaceStyle"] = C.Style;
    EXPECT_EQ(qnh_macos::IsDarkMode(), C.Dark) << (C.Style ? C.Style : "(missing)");
  }
}

TEST(qnh_macOS_Appearance_MacForm, AccentColourTableInBothAppearances)
{
  FakeAppearance Fake;
  struct Case
  {
    const char* Accent; // nullptr: no such default
    bool Dark;
    TColor Colour;
  };
  // A missing, empty, unlisted ("7", "-2") or non-numeric ("purple") value gives the same blue as
  // "4", in the shade of the current appearance.
  const Case Cases[] = {
      {nullptr, false, RGBToColor(0, 122, 255)}, {nullptr, true, RGBToColor(10, 132, 255)},
      {"4", false, RGBToColor(0, 122, 255)},     {"4", true, RGBToColor(10, 132, 255)},
      {"-1", true, RGBToColor(152, 152, 157)},   {"-1", false, RGBToColor(142, 142, 147)},
      {"0", false, RGBToColor(255, 59, 48)},     {"3", true, RGBToColor(50, 215, 75)},
      {"6", false, RGBToColor(255, 45, 85)},     {"7", false, RGBToColor(0, 122, 255)},
      {"-2", true, RGBToColor(10, 132, 255)},    {"purple", false, RGBToColor(0, 122, 255)},
      {"", true, RGBToColor(10, 132, 255)},
  };
  for (const Case& C : Cases) {
    Fake.Defaults.clear();
    if (C.Accent)
      Fake.Defaults["AppleAccentColor"] = C.Accent;
    // Accent and appearance come from the same defaults, so a dark row needs both keys set.
    if (C.Dark)
      Fake.Defaults["AppleInterfaceStyle"] = "Dark";
    EXPECT_EQ(qnh_macos::SystemAccentColor(), C.Colour)
        << (C.Accent ? C.Accent : "(missing)") << (C.Dark ? " dark" : " light");
  }
}

TEST(qnh_macOS_Appearance_MacForm, HighlightColourFromItsThreeFractions)
{
  FakeAppearance Fake;
  struct Case
  {
    const char* Text;
    TColor Colour;
  };
  // The cut shows in the first row as well: 0.823529 x 255 is 209.9999 and gives 209. An empty
  // text gives the fallback colour 169, 209, 255.
  const Case Cases[] = {
      {"1.000000 0.749020 0.823529 Pink", RGBToColor(255, 191, 209)},
      // Without a name the third number runs to the end of the text. Channels are cut,
      // not rounded: 0.698039 x 255 is 177.99.
      {"0.698039 0.843137 1.000000", RGBToColor(177, 214, 255)},
      {"", RGBToColor(169, 209, 255)},
      {"0 0 0 Graphite", RGBToColor(0, 0, 0)},
  };
  for (const Case& C : Cases) {
    Fake.Defaults["AppleHighlightColor"] = C.Text;
    EXPECT_EQ(qnh_macos::SystemHighlightColor(), C.Colour) << C.Text;
  }
  // Each row overwrites the one key, so only here is it absent; a missing default has to give the
  // same colour as an empty one.
  Fake.Defaults.clear();
  EXPECT_EQ(qnh_macos::SystemHighlightColor(), RGBToColor(169, 209, 255)) << "missing";
}

TEST(qnh_macOS_Appearance_LinuxForm, DesktopSchemeFirstThenThePalette)
{
  FakeAppearance Fake;
  struct Case
  {
    int Scheme;
    QColor Window;
    bool Dark;
  };
  // A dark or light scheme beats a palette that says the opposite; with none or unknown the
  // palette's window colour decides. The two grey rows mark the limit: 127 is dark, 128 is light.
  const Case Cases[] = {
      {Appearance::ColorSchemeDark, LightWindow, true},
      {Appearance::ColorSchemeLight, DarkWindow, false},
      {Appearance::ColorSchemeNone, DarkWindow, true},
      {Appearance::ColorSchemeNone, LightWindow, false},
      {Appearance::ColorSchemeUnknown, DarkWindow, true},
      {Appearance::ColorSchemeUnknown, LightWindow, false},
      {Appearance::ColorSchemeUnknown, QColor(127, 127, 127), true},
      {Appearance::ColorSchemeUnknown, QColor(128, 128, 128), false},
  };
  for (const Case& C : Cases) {
    // Made anew in each round, so the palette is restored before the next row sets its own.
    ScopedPalette Palette(C.Window);
    Fake.Scheme = C.Scheme;
    EXPECT_EQ(qnh_linux::IsDarkMode(), C.Dark) << C.Scheme << " " << qPrintable(C.Window.name());
  }
}

TEST(qnh_macOS_Appearance_LinuxForm, ThePaletteFollowsTheDesktopScheme)
{
  FakeAppearance Fake;
  const auto Dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 128; };
  struct Case
  {
    QColor Desktop;
    int Scheme;
    bool Dark;
  };
  // A palette of the scheme's lightness where the two disagree; the desktop's own where
  // they agree or the scheme is not known.
  const Case Cases[] = {
      {LightWindow, Appearance::ColorSchemeDark, true},   {DarkWindow, Appearance::ColorSchemeLight, false},
      {LightWindow, Appearance::ColorSchemeLight, false}, {DarkWindow, Appearance::ColorSchemeDark, true},
      {DarkWindow, Appearance::ColorSchemeNone, true},    {LightWindow, Appearance::ColorSchemeNone, false},
      {DarkWindow, Appearance::ColorSchemeUnknown, true}, {LightWindow, Appearance::ColorSchemeUnknown, false},
  };
  for (const Case& C : Cases) {
    // A highlight unlike the default one, so the check below can tell that it was carried over
    // into the replaced palette.
    ScopedPalette Palette(C.Desktop, QColor(0x12, 0x34, 0x56));
    // Copied after the row's palette is set and before it is matched to the scheme; this is what
    // the switch back has to restore.
    const QPalette Desktop = QApplication::palette();
    Fake.Scheme = C.Scheme;
    MatchPaletteToAppearance();
    EXPECT_EQ(Dark(), C.Dark) << C.Scheme << " " << qPrintable(C.Desktop.name());
    EXPECT_EQ(IsDarkMode(), C.Dark) << "what the program draws agrees with its palette";
    if (C.Desktop == LightWindow && C.Scheme == Appearance::ColorSchemeDark) {
      EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x12, 0x34, 0x56))
          << "the desktop's highlight stays";
      // The difference is signed: text has to be lighter than its background by more than 128, so
      // dark text on a light base fails as well.
      EXPECT_GT(QApplication::palette().color(QPalette::Text).lightness() -
                    QApplication::palette().color(QPalette::Base).lightness(),
                128);
    }
    // A switch back to what the desktop's palette says brings that palette back.
    Fake.Scheme = IsDarkPalette(Desktop) ? Appearance::ColorSchemeDark : Appearance::ColorSchemeLight;
    MatchPaletteToAppearance();
    EXPECT_EQ(QApplication::palette(), Desktop) << C.Scheme << " " << qPrintable(C.Desktop.name());
  }
}

TEST(qnh_macOS_Appearance_LinuxForm, ColoursFromThePalette)
{
  FakeAppearance Fake;
  ScopedPalette Palette(LightWindow, QColor(0x12, 0x34, 0x56));
  // Accent and highlight have one source on Linux, the palette's highlight role, so both give the
  // same colour.
  EXPECT_EQ(qnh_linux::SystemAccentColor(), RGBToColor(0x12, 0x34, 0x56));
  EXPECT_EQ(qnh_linux::SystemHighlightColor(), RGBToColor(0x12, 0x34, 0x56));
  // The build's own form is the Linux one.
  EXPECT_EQ(SystemAccentColor(), RGBToColor(0x12, 0x34, 0x56));
}

TEST(qnh_macOS_Appearance_Portal, ValuesAsThePortalSendsThem)
{
  // The value is an unsigned integer that may come bare or inside one or more D-Bus variants; each
  // form has to be unwrapped to the same 1, which means dark.
  const QVariant One = QVariant::fromValue(uint(1));
  const QVariant Wrapped = QVariant::fromValue(QDBusVariant(One));
  const QVariant TwiceWrapped = QVariant::fromValue(QDBusVariant(Wrapped));
  EXPECT_EQ(PortalColorScheme(One), Appearance::ColorSchemeDark);
  EXPECT_EQ(PortalColorScheme(Wrapped), Appearance::ColorSchemeDark);
  EXPECT_EQ(PortalColorScheme(TwiceWrapped), Appearance::ColorSchemeDark);
  EXPECT_EQ(PortalColorScheme(QVariant::fromValue(uint(2))), Appearance::ColorSchemeLight);
  // A value newer than this program knows is no preference.
  EXPECT_EQ(PortalColorScheme(QVariant::fromValue(uint(7))), Appearance::ColorSchemeNone);
  // A value of the wrong type is unknown, unlike the number 7 above, which is a valid answer
  // without a preference.
  EXPECT_EQ(PortalColorScheme(QVariant(QStringLiteral("dark"))), Appearance::ColorSchemeUnknown);
}

class qnh_macOS_Appearance_Bus : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A skip in SetUp keeps the test body from running, so the tests below can rely on a bus.
    if (!Bus.Running())
      VELKARO_E2E_SKIP(QStringLiteral("no private bus: ") + Bus.Error());
  }
  // A portal with Parameters (JSON) on the bus.
  std::unique_ptr<DBusMock> StartPortal(const QString& Parameters)
  {
    auto Mock = std::make_unique<DBusMock>(Bus, "org.freedesktop.portal.Desktop",
                                           QStringList{"-t", FixturePath("dbus/portal_settings.py"), "-p", Parameters},
                                           "/org/freedesktop/portal/desktop");
    // EXPECT and not ASSERT, as the function has to return the mock; a portal that did not start
    // fails the test here and the body still goes on.
    EXPECT_TRUE(Mock->Running()) << qPrintable(Mock->Error());
    return Mock;
  }
  // Must stay above Client, which is built from its address; members are destroyed in reverse, so
  // the connection goes before the bus.
  PrivateBus Bus;
  BusConnection Client{Bus.Address()};
};

TEST_F(qnh_macOS_Appearance_Bus, LightAndDarkAsThePortalSays)
{
  // A light palette under a dark portal setting, and the other way round: the portal wins.
  struct Case
  {
    int Scheme;
    QColor Window;
    bool Dark;
  };
  // The two rows with scheme 0 state no preference, so there the palette decides.
  const Case Cases[] = {{1, LightWindow, true}, {2, DarkWindow, false}, {0, DarkWindow, true}, {0, LightWindow, false}};
  for (const Case& C : Cases) {
    // Each round has its own portal, which ends with the round and frees the bus name for the
    // next. It is declared first and so outlives Source.
    auto Portal = StartPortal(QStringLiteral("{\"color_scheme\": %1}").arg(C.Scheme));
    TPortalAppearance Source(Client.Bus);
    SetAppearance(&Source);
    ScopedPalette Palette(C.Window);
    EXPECT_EQ(Source.ColorScheme(), C.Scheme);
    EXPECT_EQ(IsDarkMode(), C.Dark) << C.Scheme;
    // Source is a local of this round, so it is unset before it is destroyed; a later reader would
    // otherwise ask an object that is gone.
    SetAppearance(nullptr);
  }
}

TEST_F(qnh_macOS_Appearance_Bus, WithoutThePortalOrItsSettingThePaletteDecides)
{
  {
    // Runs before any portal is started in this test, and its block ends the first source before
    // the second is made.
    TPortalAppearance Source(Client.Bus);
    SetAppearance(&Source);
    ScopedPalette Palette(DarkWindow);
    EXPECT_EQ(Source.ColorScheme(), Appearance::ColorSchemeUnknown) << "nobody owns the portal's name";
    EXPECT_TRUE(IsDarkMode());
    SetAppearance(nullptr);
  }
  // Here the portal's name has an owner but the setting is missing, which has to read as unknown,
  // just as with no portal at all.
  auto Portal = StartPortal(QStringLiteral("{\"missing\": true}"));
  TPortalAppearance Source(Client.Bus);
  SetAppearance(&Source);
  ScopedPalette Palette(LightWindow);
  EXPECT_EQ(Source.ColorScheme(), Appearance::ColorSchemeUnknown);
  EXPECT_FALSE(IsDarkMode());
  SetAppearance(nullptr);
}

TEST_F(qnh_macOS_Appearance_Bus, ASwitchWhileRunningIsSeenAndReported)
{
  auto Portal = StartPortal(QStringLiteral("{\"color_scheme\": 2}"));
  TPortalAppearance Source(Client.Bus);
  SetAppearance(&Source);
  // A light palette throughout the scheme changes, so a dark answer can only come from the portal.
  ScopedPalette Palette(LightWindow);
  int Calls = 0;
  WatchAppearance([&Calls] { ++Calls; });
  EXPECT_FALSE(IsDarkMode());

  const QDBusMessage Reply = CallOnBus(Client.Bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Test", "SetColorScheme", {QVariant::fromValue(uint(1))});
  ASSERT_NE(Reply.type(), QDBusMessage::ErrorMessage) << qPrintable(Reply.errorMessage());
  // The change arrives as a signal on the connection, so events have to be pumped until the
  // callback has run.
  EXPECT_TRUE(PumpUntil([&] { return Calls == 1; }));
  EXPECT_TRUE(IsDarkMode());

  CallOnBus(Client.Bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Test", "SetColorScheme", {QVariant::fromValue(uint(2))});
  EXPECT_TRUE(PumpUntil([&] { return Calls == 2; }));
  EXPECT_FALSE(IsDarkMode());

  // A palette change is an appearance change too.
  {
    // Setting the palette is the change under test. No events are pumped before the check, so the
    // report has to come during the call itself.
    ScopedPalette Dark(DarkWindow);
    // At least one more call than the two scheme changes made; one palette change may be reported
    // more than once.
    EXPECT_GE(Calls, 3);
  }
  // The callback refers to Calls, and Palette still restores the old palette when the test ends,
  // after Calls is gone. The watch is therefore dropped first.
  WatchAppearance({});
  SetAppearance(nullptr);
}

} // namespace
