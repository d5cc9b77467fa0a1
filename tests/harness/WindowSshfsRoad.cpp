#include "harness/WindowSshfsRoad.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/mount.h>

#include "app/main/main.h"
#include "core/vlk_StatusThread.h"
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
        if (TStatusThread* Status = Form.StatusThread())
          Status->SetForcedUpdate(true);
        return false;
      },
      TimeoutMS);
}
