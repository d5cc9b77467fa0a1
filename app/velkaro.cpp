// The program: a menu-bar utility that keeps share definitions and mounts them.

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "app/about/about.h"
#include "app/log/log.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_WorkerThreads.h"
#include "core/vlk_preferences.h"
#include "platform/AppTerminating.h"
#include "platform/InstanceGuard.h"
#include "support/qnh_FileUtils.h"

namespace {

int SignalPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
  const char C = 1;
  // Only async-signal-safe work here; the event loop does the rest.
  [[maybe_unused]] ssize_t N = ::write(SignalPipe[1], &C, 1);
}

// SIGINT and SIGTERM end the program through its normal shut-down, so it exits with
// status 0. Start-up may be waiting in a dialog or a mount delay then, before the event
// loop runs (where quit() does nothing): the dialogs are answered as cancelled, the waits
// end on the flag, and the start-up stops at its next step.
void InstallQuitSignals(QApplication& App)
{
  if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &App);
  QObject::connect(Notifier, &QSocketNotifier::activated, &App, [&App] {
    char Buf[16];
    while (::read(SignalPipe[0], Buf, sizeof Buf) > 0) {
    }
    SetApplicationTerminating(true);
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Dialog = qobject_cast<QDialog*>(W); Dialog && Dialog->isVisible())
        Dialog->reject();
    App.quit();
  });
  struct sigaction Action
  {
  };
  Action.sa_handler = OnQuitSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velkaro"));
  QApplication::setOrganizationDomain(QStringLiteral("Quenhart.com"));
  QApplication::setApplicationVersion(QStringLiteral(VELKARO_VERSION));
  // A menu-bar program: closing a dialog or a window never ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQuitSignals(App);

  // A second copy on the same settings file would save over this one's edits at quit.
  InstanceGuard Guard(DefaultLocalINIFile());
  switch (Guard.Acquire()) {
  case InstanceGuard::TOutcome::HandedOver:
    std::fprintf(stderr, "%s\n", qPrintable(Guard.Text()));
    return 0;
  case InstanceGuard::TOutcome::Failed:
    std::fprintf(stderr, "%s\n", qPrintable(Guard.Text()));
    return 1;
  case InstanceGuard::TOutcome::First:
    break;
  }

  // The log window comes first and is the application's main form; it is not shown at start.
  TLogWindow Log;
  TfmAbout About;
  TVelkaro Main;
  // A later start shows this program's window, as the menu's "Share Definitions" does.
  Guard.OnShowRequest = [&Main] {
    Main.MenuItem_ShareDefinitionsClick(Main.Tray ? static_cast<QObject*>(Main.Tray->MenuItem_ShareDefinitions)
                                                  : nullptr);
    return Main.isVisible();
  };
  // After the constructor: the start-up runs nested event loops (dialogs, mount delays).
  Main.FormCreate();

  const int Result = ApplicationTerminating() ? 0 : App.exec();
  Main.FormDestroy();
  // A worker still waiting for its tool uses objects that the normal exit would tear
  // down under it; the settings are saved, so the program ends without that teardown.
  if (RunningWorkerThreads() > 0) {
    std::fflush(nullptr);
    std::_Exit(Result);
  }
  return Result;
}
