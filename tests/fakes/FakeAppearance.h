#pragma once
// An appearance that says what the test tells it: user defaults by key, integer
// preferences by domain and key, the desktop's colour scheme, and a switch of it.

#include <QMap>
#include <QString>

#include "platform/Appearance.h"

class FakeAppearance : public Appearance
{
public:
  FakeAppearance() { SetAppearance(this); }
  ~FakeAppearance() override { SetAppearance(nullptr); }

  QString UserDefault(const QString& Key) override { return Defaults.value(Key); }
  bool AppIntegerPreference(const QString& Key, const QString& Domain, int& Value) override
  {
    const QString Name = Domain + u'/' + Key;
    if (!Integers.contains(Name))
      return false;
    Value = Integers.value(Name);
    return true;
  }
  int ColorScheme() override { return Scheme; }
  void SetColorSchemeChanged(std::function<void()> OnChange) override { Changed = std::move(OnChange); }

  // The desktop switches to NewScheme and says so.
  void Switch(int NewScheme)
  {
    Scheme = NewScheme;
    if (Changed)
      Changed();
  }

  QMap<QString, QString> Defaults;
  QMap<QString, int> Integers; // "domain/key"
  int Scheme = ColorSchemeUnknown;
  std::function<void()> Changed;
};
