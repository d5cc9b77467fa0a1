#pragma once
// What end-to-end tests of the main window need for a real sshfs mount: whether this
// machine has the tools, a sweep of the mounts left in the test's folder, and a wait
// that keeps the window running and asks its status thread for reports meanwhile.

#include <QString>
#include <functional>

#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"

class QAction;
class SshdServer;
class TVelkaro;

// Empty when sshfs, sshpass and /dev/fuse are there; else what is missing.
QString SshfsToolsMissing();

// Whatever is still mounted below Folder goes when the sweeper goes, failed test or not.
struct MountSweeper
{
  QString Folder;
  ~MountSweeper();
};

// Runs the GUI until Done answers true (True) or TimeoutMS have passed (False).
bool WaitWithStatusReports(TVelkaro& Form, const std::function<bool()>& Done, int TimeoutMS = 30000);

// An SSHFS share "Data" of Server's folder "data" with the user's password, mounted
// under MountFolder, one attempt, no delay, no request running.
TNetworkShare SSHFSShareOf(const SshdServer& Server, const QString& MountFolder);

// The program-wide state a window test changes: the log goes to Log, no quit is under way
// and the share list is empty; the preferences as they were, no quit and an empty list come
// back when the scope ends, after the window declared in it.
struct WindowTestScope
{
  WindowTestScope();
  ~WindowTestScope();
  RecordingLogSink Log;
  const TPreferences Saved;
};

// Runs Form's start-up with every question answered No, then turns notifications off.
void StartQuietly(TVelkaro& Form);

// The tray menu's item of that caption; null when there is none.
QAction* TopItem(const TVelkaro& Form, const QString& Caption);
// The item of that caption in the sub-menu of the tray menu's item Top, the sub-menu opened
// first as on the screen; null when Top has no sub-menu or no such item.
QAction* SubItem(const TVelkaro& Form, const QString& Top, const QString& Caption);
