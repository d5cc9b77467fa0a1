#pragma once
// What the desktop says about its look: the user defaults of the macOS form, and the
// desktop's own colour-scheme setting with a call on every change of it.

#include <QString>
#include <functional>

class Appearance
{
public:
  virtual ~Appearance() = default;

  // The user default Key as text; empty when there is none (also where the system keeps
  // no such defaults).
  virtual QString UserDefault(const QString& Key) = 0;
  // The integer preference Key of the application domain Domain; False when it is
  // missing or no integer.
  virtual bool AppIntegerPreference(const QString& Key, const QString& Domain, int& Value) = 0;

  // The desktop's colour scheme: ColorSchemeDark, ColorSchemeLight, ColorSchemeNone (no
  // preference) or ColorSchemeUnknown when no source answered.
  virtual int ColorScheme() = 0;
  // OnChange runs on the GUI thread after every change of the colour scheme; an empty
  // function stops the calls.
  virtual void SetColorSchemeChanged(std::function<void()> OnChange) = 0;

  static constexpr int ColorSchemeUnknown = -1;
  static constexpr int ColorSchemeNone = 0;
  static constexpr int ColorSchemeDark = 1;
  static constexpr int ColorSchemeLight = 2;
};

Appearance& SystemAppearance();
// Installs Source (not owned); nullptr restores the system's.
void SetAppearance(Appearance* Source);
