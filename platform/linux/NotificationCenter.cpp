/*
 * Sends a notification to the desktop's notification server over the session bus, without waiting
 * for the answer. Deliver joins the texts into one escaped body, adds hints and posts the Notify
 * call; an image travels as a NotificationImage, whose stream operator writes the D-Bus structure.
 * Without a session bus the notification is dropped silently.
 */
#include "platform/NotificationCenter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <atomic>

namespace {

// The "image-data" hint: raw RGBA rows.
struct NotificationImage
{
  QImage Image;
};

QDBusArgument& operator<<(QDBusArgument& A, const NotificationImage& I)
{
  const QImage Img = I.Image.convertToFormat(QImage::Format_RGBA8888);
  A.beginStructure();
  // The receiver expects this order: width, height, bytes per row, alpha, bits per sample,
  // channels, pixels. A 2 x 2 image sends 2, 2, 8, true, 8, 4 and 16 bytes.
  A << Img.width() << Img.height() << int(Img.bytesPerLine()) << true << 8 << 4
    << QByteArray(reinterpret_cast<const char*>(Img.constBits()), Img.sizeInBytes());
  A.endStructure();
  return A;
}

// Registering the type needs a reading operator too; this one leaves the image untouched.
const QDBusArgument& operator>>(const QDBusArgument& A, NotificationImage&)
{
  return A;
}

} // namespace

// The unnamed namespace is closed around this macro because it has to stand at global scope.
Q_DECLARE_METATYPE(NotificationImage)

namespace {

// org.freedesktop.Notifications on the session bus. The call is asynchronous, so a
// missing server never holds up the caller until the bus time-out.
class FreedesktopNotifications : public NotificationCenter
{
public:
  void Deliver(const SystemNotification& N) override
  {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
      return;
    // The static runs the registration once, before the first image is put into a call; an
    // unregistered type cannot be sent.
    static const QMetaType ImageType = qDBusRegisterMetaType<NotificationImage>();
    Q_UNUSED(ImageType);

    QStringList Lines;
    if (!N.Subtitle.isEmpty())
      Lines << N.Subtitle;
    if (!N.InformativeText.isEmpty())
      Lines << N.InformativeText;
    // Servers may read the body as markup; user texts must stay text.
    QString Body = Lines.join(u'\n');
    // The ampersand goes first, or "<" would end up as "&amp;lt;" instead of "&lt;".
    Body.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));

    QVariantMap Hints;
    Hints.insert(QStringLiteral("suppress-sound"), true); // the program sounds its own beep
    if (N.IconName.isEmpty() && !N.ContentImage.isNull())
      Hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage{N.ContentImage}));

    QDBusMessage Call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The 0 means a new notification that replaces none, and -1 leaves the display time to the
    // server.
    Call << QGuiApplication::applicationDisplayName() << uint(0) << N.IconName << N.Title << Body << QStringList()
         << Hints << int(-1);
    Bus.asyncCall(Call);
  }
};

FreedesktopNotifications TheSystemCenter;
std::atomic<NotificationCenter*> TheCenter{nullptr};

} // namespace

NotificationCenter& Notifications()
{
  NotificationCenter* C = TheCenter.load();
  return C ? *C : TheSystemCenter;
}

void SetNotificationCenter(NotificationCenter* Center)
{
  TheCenter.store(Center);
}
