#include "platform/Appearance.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <atomic>

#include "platform/linux/AppearanceLinux.h"

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");

std::atomic<Appearance*> TheAppearance{nullptr};

} // namespace

int PortalColorScheme(const QVariant& Value)
{
  QVariant V = Value;
  while (V.metaType() == QMetaType::fromType<QDBusVariant>())
    V = V.value<QDBusVariant>().variant();
  bool Ok = false;
  const uint N = V.toUInt(&Ok);
  if (!Ok)
    return Appearance::ColorSchemeUnknown;
  return N == 1 || N == 2 ? int(N) : Appearance::ColorSchemeNone;
}

TPortalAppearance::TPortalAppearance(const QDBusConnection& Bus, QObject* Parent) : QObject(Parent), FBus(Bus)
{
}

QString TPortalAppearance::UserDefault(const QString&)
{
  return QString();
}

bool TPortalAppearance::AppIntegerPreference(const QString&, const QString&, int&)
{
  return false;
}

void TPortalAppearance::ReadOnce()
{
  if (FRead)
    return;
  FRead = true;
  if (!FBus.isConnected())
    return;
  // Listening first: a change between the read and the subscription is not lost. QtDBus
  // knows its own variant type only once it was used; before that, a slot that takes one
  // is refused without a word.
  QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
  // The slot's signature as QtDBus matches it: normalised, without blanks.
  FBus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
               "1SettingChanged(QString,QString,QDBusVariant)");
  QDBusMessage Call =
      QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, QStringLiteral("Read"));
  Call << AppearanceNamespace << ColorSchemeKey;
  const QDBusMessage Reply = FBus.call(Call, QDBus::Block, ReadTimeoutMS);
  if (Reply.type() == QDBusMessage::ReplyMessage && !Reply.arguments().isEmpty())
    FScheme = PortalColorScheme(Reply.arguments().constFirst());
}

int TPortalAppearance::ColorScheme()
{
  ReadOnce();
  return FScheme;
}

void TPortalAppearance::SetColorSchemeChanged(std::function<void()> OnChange)
{
  FOnChange = std::move(OnChange);
  // The change signal is listened for from here on, even before the first read.
  ReadOnce();
}

void TPortalAppearance::SettingChanged(const QString& Namespace, const QString& Key, const QDBusVariant& Value)
{
  if (Namespace != AppearanceNamespace || Key != ColorSchemeKey)
    return;
  const int Scheme = PortalColorScheme(QVariant::fromValue(Value));
  if (Scheme == FScheme)
    return;
  FScheme = Scheme;
  if (FOnChange)
    FOnChange();
}

Appearance& SystemAppearance()
{
  if (Appearance* A = TheAppearance.load())
    return *A;
  // Built on first use, on the GUI thread, once the application exists.
  static TPortalAppearance* System = new TPortalAppearance(QDBusConnection::sessionBus());
  return *System;
}

void SetAppearance(Appearance* Source)
{
  TheAppearance.store(Source);
}
