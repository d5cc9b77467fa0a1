#pragma once
// The mount thread: mounts one share (command line, system mount service, sshfs) or
// opens one SSH session, and hands one status text to the GUI thread.

#include <QString>
#include <QThread>
#include <functional>

#include "core/vlk_networkshares.h"
#include "platform/ToolForm.h"

// The result events of the worker threads: one status text, called in the GUI thread.
using TMountUpdateEvent = std::function<void(const QString& Status)>;
using TUnmountUpdateEvent = std::function<void(const QString& Status)>;
using TStatusUpdateEvent = std::function<void(const QString& Status)>;

// A value for the inside of double quotes in an sh command text: a backslash before every
// double quote, dollar sign, back quote and backslash.
QString ShellQuoted(const QString& Value);
// A share whose server, or whose user name where it starts a tool argument, begins with "-"
// is refused before any tool runs: the tool would take the value for one of its options.
// The field that does ("Server name", "User name"), else empty.
QString OptionLikeField(const TNetworkShare& Share, bool UserStartsArgument);
// The reason shown for such a share.
QString OptionLikeText(const QString& Field);
// A mount folder as an absolute path: a leading "~" is the home folder, a relative path
// starts at the current folder.
QString AbsoluteMountPath(const QString& Path);

// What ssh's own messages of a failed login say, in a few words ("Wrong password",
// "Unknown or changed host key", "Connection refused", else ssh's last line); empty
// when there are none.
QString SSHFailureReason(const QString& SSHMessages);
// Word for sshfs's ssh_command option, given as one "-o" argument: sshfs splits the
// command at blanks, the option parser at commas, and both take a backslash as escape.
QString SSHCommandWord(const QString& Word);

// Session scripts and their password pipes carry this name prefix, so that the clean-up
// of old scripts never touches anything else in the work folder.
extern const QString SessionScriptPrefix;

class TMountThread : public QThread
{
public:
  // The thread frees itself when its run has ended. Without CreateSuspended it starts at once.
  explicit TMountThread(bool CreateSuspended);
  ~TMountThread() override;

  QString StatusText;
  // Why the attempt failed, when the route knows it; empty otherwise.
  QString FailureReason;
  TMountUpdateEvent OnShowStatus;
  QString ThreadLabel;
  TNetworkShare Share;
  QString SSHPassDir;
  // The platform whose tool arguments the routes use (sshfs options, the terminal window).
  TToolForm ToolForm;
  // How long a session's password waits for the terminal's sshpass to open the pipe.
  int SessionPipeWaitMS = 60000;

  // Starts the thread and counts it among the running workers.
  void Start();
  // The thread body; runs the route, then reports through the synchronise call.
  void Execute();
  // GUI thread: hands StatusText to OnShowStatus.
  void ShowStatus();

  void MountWithCommandline(QString& Result);
  void MountWithNetFS(QString& Result);
  void MountSSHFS(QString& Result);
  void OpenSSHSession(QString& Result);
  // The mount folder of command-line and SSHFS mounts; the folder is made unless CreateFolder is off.
  void GetUniqueMountPath(QString& Path, bool CreateFolder = true);
  void GetNetworkMountPoints(QString& List);

protected:
  void run() override;

private:
  bool FCounted = false;
};
