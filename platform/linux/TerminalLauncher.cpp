/*
 * Runs a script in a terminal window by starting the terminal detached through Starter(). True
 * means that the terminal was started, and says nothing about how the script ended.
 */
#include "platform/TerminalLauncher.h"

#include <QStandardPaths>
#include <atomic>

#include "platform/ProcessStarter.h"

namespace {

// The user's terminal from $TERMINAL, else the Debian alternative; both take "-e program".
class DesktopTerminal : public TerminalLauncher
{
public:
  bool RunScript(const QString& Script) override
  {
    QString Program = qEnvironmentVariable("TERMINAL");
    if (Program.isEmpty())
      Program = QStringLiteral("x-terminal-emulator");
    // A value with a slash is used as a path as it stands, so a wrong one shows only when the
    // start fails; a bare name must be found in PATH.
    const QString Found = Program.contains(u'/') ? Program : QStandardPaths::findExecutable(Program);
    if (Found.isEmpty())
      return false;
    return Starter().Start(Found, {QStringLiteral("-e"), Script}, {});
  }
};

DesktopTerminal TheDesktopTerminal;
std::atomic<TerminalLauncher*> TheLauncher{nullptr};

} // namespace

TerminalLauncher& Terminal()
{
  TerminalLauncher* L = TheLauncher.load();
  return L ? *L : TheDesktopTerminal;
}

void SetTerminalLauncher(TerminalLauncher* Launcher)
{
  TheLauncher.store(Launcher);
}
