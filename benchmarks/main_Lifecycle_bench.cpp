// Start-up until the menu-bar menu is built, one rebuild of that menu, and a load and a
// save of the settings file, each with 500 shares. Runs on the offscreen platform in a
// temporary home folder, with the log window taking the log as in the program.

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/log/log.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "platform/AppTerminating.h"

namespace {

constexpr int ShareCount = 500;

// 500 shares of every kind, a group with a line every 25 entries, every seventh one mounted.
void FillShares()
{
  ShareList().Clear();
  const TNetworkShareType Types[] = {stSMB, stAFP, stNFS, stWebDav, stFTP, stSSHFS, stSSH, stWOL, stScript};
  for (int i = 0; i < ShareCount; ++i) {
    TNetworkShare S = ShareTemplate;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    if (i % 25 == 0) {
      S.ShareType = stSeparator;
      S.MenuTitle = QStringLiteral("Group %1").arg(i / 25);
      S.SeparatorLine = true;
      S.SeparatorIsSubMenu = (i / 25) % 2 == 0;
    } else {
      S.ShareType = Types[i % 9];
      S.MenuTitle = QStringLiteral("Share %1 on server%2").arg(i).arg(i % 17);
      S.URL = QStringLiteral("server%1.example.lan").arg(i % 17);
      S.RemotePath = QStringLiteral("/export/share%1").arg(i);
      S.Username = QStringLiteral("user%1").arg(i);
      S.Password = QStringLiteral("secret%1").arg(i);
      S.Mounted = i % 7 == 0;
      if (S.Mounted)
        S.MountedPath = QStringLiteral("/media/share%1").arg(i);
    }
    ShareList().Add(S);
  }
}

class Home
{
public:
  Home()
  {
    qputenv("HOME", FDir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (FDir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("TMPDIR", (FDir.path() + QStringLiteral("/tmp")).toUtf8());
    for (const char* Sub : {"/.config", "/.local/share", "/tmp"})
      QDir().mkpath(FDir.path() + QLatin1String(Sub));
  }

private:
  QTemporaryDir FDir;
};

// A settings file with the 500 shares, written by the program itself.
void WriteSettingsFile()
{
  TVelkaro Form;
  Form.SetUpSettingsFile();
  FillShares();
  Form.SaveSettings();
  ShareList().Clear();
}

class NoTargets : public TTrayMenuTargets
{
public:
  bool ControlsUpdating() override { return false; }
  bool ProtectPreferences() override { return false; }
  bool RevealInFinderShowsContent() override { return false; }
  void UpdateShareButtons() override {}
  void RequestMount(TNetworkShare&) override {}
  void RequestUnmount(TNetworkShare) override {}
  void OpenOrReveal(const QString&, bool) override {}
  void ForgetNetworkState() override {}
  void ShowShareDefinitions(bool) override {}
  void OpenLogWindowClick() override {}
  void AutoMountAtStartup() override {}
  void UnmountAllShares() override {}
  void EjectRemovableDrives() override {}
  void ShowAbout() override {}
  void CopyVersionInfo() override {}
  void OpenHelp() override {}
  void QuitApplication() override {}
};

// Argument 0: the log is nearly empty, as at start. Argument 1: the log is at its line
// limit, as in a program that has run for a while; every rebuild logs a line, and the
// log window then drops its oldest line for it.
void BM_MenuRebuild(benchmark::State& State)
{
  if (State.range(0) == 1 && LogWindow != nullptr)
    while (LogWindow->LineLimit() > 0 && LogWindow->Lines().size() < LogWindow->LineLimit())
      LogWindow->AddToLog(QStringLiteral("Filler line of an earlier hour"), false);
  FillShares();
  NoTargets Targets;
  TTrayMenu Menu(Targets);
  for (auto _ : State) {
    Menu.UpdateTrayMenu();
    // The old sub-menus are freed once control is back in the event loop: part of it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  State.counters["log_lines"] = LogWindow ? LogWindow->Lines().size() : 0;
  ShareList().Clear();
}
BENCHMARK(BM_MenuRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StartUpUntilMenuBuilt(benchmark::State& State)
{
  WriteSettingsFile();
  for (auto _ : State) {
    auto Form = std::make_unique<TVelkaro>();
    Form->FormCreate();
    benchmark::DoNotOptimize(Form->Tray->TrayMenu->actions().size());
    State.PauseTiming();
    Form->FormDestroy();
    Form.reset();
    SetApplicationTerminating(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    State.ResumeTiming();
  }
}
// The construction of the main window counts: start-up begins with it.
BENCHMARK(BM_StartUpUntilMenuBuilt)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadSettings(benchmark::State& State)
{
  WriteSettingsFile();
  TVelkaro Form;
  Form.SetUpSettingsFile();
  for (auto _ : State)
    Form.LoadSettings(QString());
  State.counters["shares"] = ShareList().Count();
  ShareList().Clear();
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& State)
{
  TVelkaro Form;
  Form.SetUpSettingsFile();
  FillShares();
  for (auto _ : State)
    Form.SaveSettings();
  State.counters["shares"] = ShareList().Count();
  ShareList().Clear();
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  Home TemporaryHome;
  QApplication App(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  TLogWindow Log;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
