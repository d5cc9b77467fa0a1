#include "harness/WindowSshfsRoad.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <sys/mount.h>

#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "harness/SshdServer.h"
#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

QString SshfsToolsMissing()
{
  if (!QFileInfo(PlatformPaths::SSHFS()).isFile())
    return QStringLiteral("sshfs is not installed");
  if (!QFileInfo(PlatformPaths::SSHPassDir() + QStringLiteral("sshpass")).isFile())
    return QStringLiteral("sshpass is not installed");
  if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
    return QStringLiteral("no /dev/fuse");
  return QString();
}

MountSweeper::~MountSweeper()
{
  // Folder is compared as a plain text prefix and must be set, since an empty one matches every
  // mount point. MNT_DETACH takes a mount out of the tree even while it is still in use.
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint.startsWith(Folder))
      ::umount2(QFile::encodeName(E.MountPoint).constData(), MNT_DETACH);
}

bool WaitWithStatusReports(TVelkaro& Form, const std::function<bool()>& Done, int TimeoutMS)
{
  return QTest::qWaitFor(
      [&] {
        if (Done())
          return true;
        // Asked again on every poll, so the wait does not depend on the thread's own update
        // rhythm.
        if (TStatusThread* Status = Form.StatusThread())
          Status->SetForcedUpdate(true);
        return false;
      },
      TimeoutMS);
}

TNetworkShare SSHFSShareOf(const SshdServer& Server, const QString& MountFolder)
{
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Data");
  S.ShareType = stSSHFS;
  S.URL = Server.Host();
  S.Port = Server.Port();
  S.UseLogin = true;
  S.Username = Server.User();
  S.Password = Server.Password();
  S.RemotePath = Server.UserHome() + QStringLiteral("/data");
  S.CustomMountPath = MountFolder;
  // Called without the key, so that the login has to use the password set above.
  S.CMDOptions = QStringLiteral("-o ") + Server.ClientOptions(false);
  S.UseMountDelay = true;
  S.MountDelay = 0;
  S.MountAttempts = 1;
  S.MountAttemptsLeft = -1;
  return S;
}

WindowTestScope::WindowTestScope() : Saved(Preferences)
{
  SetApplicationTerminating(false);
  ShareList().Clear();
}

WindowTestScope::~WindowTestScope()
{
  ShareList().Clear();
  SetApplicationTerminating(false);
  Preferences = Saved;
}

void StartQuietly(TVelkaro& Form)
{
  // Set before FormCreate, because a real dialog during start-up would wait for an answer nobody
  // gives.
  Form.ShowMessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) { return mrNo; };
  Form.FormCreate();
  Preferences.ShowNotifications = false;
}

QAction* TopItem(const TVelkaro& Form, const QString& Caption)
{
  for (QAction* Item : Form.Tray->TrayMenu->actions())
    if (Item->text() == Caption)
      return Item;
  return nullptr;
}

QAction* SubItem(const TVelkaro& Form, const QString& Top, const QString& Caption)
{
  QAction* Parent = TopItem(Form, Top);
  if (Parent == nullptr || Parent->menu() == nullptr)
    return nullptr;
  emit Parent->menu()->aboutToShow(); // as it opens on the screen
  for (QAction* Item : Parent->menu()->actions())
    if (Item->text() == Caption)
      return Item;
  return nullptr;
}
