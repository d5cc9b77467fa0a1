#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

#include "platform/PlatformPaths.h"
#include "platform/ProcessStarter.h"

namespace {

class FreedesktopServices : public DesktopServices
{
public:
  void OpenItem(const QString& PathOrURL) override
  {
    // Detached: some openers run the viewer in the foreground, which must not freeze the GUI.
    Starter().Start(PlatformPaths::DocumentOpener(), {PathOrURL}, {});
  }

  void RevealItem(const QString& Path) override
  {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
      OpenParentFolder(Path);
      return;
    }
    QDBusMessage Call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    Call << QStringList{QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so that a missing file manager never blocks the caller until the bus time-out.
    auto* Watcher = new QDBusPendingCallWatcher(Bus.asyncCall(Call), QCoreApplication::instance());
    QObject::connect(Watcher, &QDBusPendingCallWatcher::finished, Watcher, [this, Path](QDBusPendingCallWatcher* W) {
      if (W->isError())
        OpenParentFolder(Path);
      W->deleteLater();
    });
  }

private:
  // Without a file manager service the nearest thing is the folder that holds the item.
  void OpenParentFolder(const QString& Path)
  {
    const QString Parent = QFileInfo(Path).absolutePath();
    OpenItem(Parent);
  }
};

FreedesktopServices TheSystemDesktop;
std::atomic<DesktopServices*> TheDesktop{nullptr};

} // namespace

DesktopServices& Desktop()
{
  DesktopServices* D = TheDesktop.load();
  return D ? *D : TheSystemDesktop;
}

void SetDesktopServices(DesktopServices* Services)
{
  TheDesktop.store(Services);
}
