#pragma once
// The desktop portal's colour-scheme setting on a session bus, read once and then
// kept up to date by the portal's change signal.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include "platform/Appearance.h"

class TPortalAppearance : public QObject, public Appearance
{
  Q_OBJECT
public:
  // Bus is the session bus to ask; the portal is not asked before the first read.
  explicit TPortalAppearance(const QDBusConnection& Bus, QObject* Parent = nullptr);

  // There are no user defaults here.
  QString UserDefault(const QString& Key) override;
  bool AppIntegerPreference(const QString& Key, const QString& Domain, int& Value) override;
  int ColorScheme() override;
  void SetColorSchemeChanged(std::function<void()> OnChange) override;

  // The longest wait for the portal's answer.
  static constexpr int ReadTimeoutMS = 1500;

public Q_SLOTS:
  void SettingChanged(const QString& Namespace, const QString& Key, const QDBusVariant& Value);

private:
  void ReadOnce();
  QDBusConnection FBus;
  bool FRead = false;
  int FScheme = ColorSchemeUnknown;
  std::function<void()> FOnChange;
};

// The portal's colour-scheme value as this interface counts it: unknown values are no
// preference. Value may be wrapped in variants any number of times.
int PortalColorScheme(const QVariant& Value);
