#pragma once
// Administrator authorization through polkit on the system bus: CheckAuthorization for
// this process, with user interaction allowed, for an action that always asks for
// administrator authentication. Only an answer that says authorized grants.

#include <QDBusConnection>

#include "platform/Authorization.h"

class PolkitAuthorization : public Authorization
{
public:
  // The stock action of polkit's own package: administrator authentication, never kept.
  static inline const QString AdminActionId = QStringLiteral("org.freedesktop.policykit.exec");

  // TimeoutMS bounds the wait for polkit (and the user typing a password): a polkit
  // that hangs must not freeze the window for ever.
  explicit PolkitAuthorization(const QDBusConnection& SystemBus, int TimeoutMS = 300000);
  Answer RequestAdminRights() override;

private:
  QDBusConnection FBus;
  int FTimeoutMS;
};

// The start time of process Pid in clock ticks after boot (field 22 of /proc/<pid>/stat);
// 0 when it cannot be read.
quint64 ProcessStartTime(qint64 Pid);
