// How the GUI thread's work grows with the number of shares: one status report, one
// retry pass, one rebuild of the menu-bar menu, a load and a save of the settings file
// and the start-up until the menu is built, each with 5,000 and with 50,000 shares. After
// the runs a table gives every figure at both sizes (the best of several runs) and the
// ratio between them.
//
// Runs on the offscreen platform in a temporary home folder, with the log window taking
// the log as in the program. Every iteration ends by delivering all pending events (posted
// events, deferred deletes), so no figure carries work left over by an earlier one.
//
//   build/main_Lifecycle_bench [--benchmark_filter=...]

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

#include "app/log/log.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "platform/AppTerminating.h"
#include "platform/Clock.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

constexpr int Small = 5000;
constexpr int Large = 50000;
// Limit of the growth in time from Small to Large shares (ten times the shares); in
// instructions the limit is 11x (benchmarks/lifecycle_instructions).
constexpr double GrowthLimit = 13.0;
// Each figure is the best of this many runs, so that other load on the machine counts less.
constexpr int Runs = 5;

// The timed part of one iteration. Under callgrind started with --collect-atstart=no
// (benchmarks/lifecycle_instructions) only that part counts, so the instructions per
// iteration can be compared where timings are too noisy.
class Timed
{
public:
  explicit Timed(benchmark::State& State) : FState(State) { CALLGRIND_TOGGLE_COLLECT; }
  ~Timed() { CALLGRIND_TOGGLE_COLLECT; }
  void Pause()
  {
    CALLGRIND_TOGGLE_COLLECT;
    FState.PauseTiming();
  }
  void Resume()
  {
    FState.ResumeTiming();
    CALLGRIND_TOGGLE_COLLECT;
  }

private:
  benchmark::State& FState;
};

// Everything that is waiting in the event queues, deferred deletes included.
void DeliverPendingEvents()
{
  for (int Round = 0; Round < 3; ++Round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Count shares of every kind on loopback addresses (nothing leaves the machine), a group
// with a line every 25 entries, every seventh share mounted. Shares 1 to 4 of every 25
// tried to mount two minutes ago and wait for their retry.
void FillShares(int Count)
{
  ShareList().Clear();
  const TNetworkShareType Types[] = {stSMB, stAFP, stNFS, stWebDav, stFTP, stSSHFS, stSSH, stWOL, stScript};
  const double TwoMinutesAgo = NowDays() - 120.0 / 86400.0;
  for (int i = 0; i < Count; ++i) {
    TNetworkShare S = ShareTemplate;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.RevealOnMount = false;
    S.HideDesktopIcon = false;
    if (i % 25 == 0) {
      S.ShareType = stSeparator;
      S.MenuTitle = QStringLiteral("Group %1").arg(i / 25);
      S.SeparatorLine = true;
      S.SeparatorIsSubMenu = (i / 25) % 2 == 0;
    } else {
      S.ShareType = Types[i % 9];
      S.MenuTitle = QStringLiteral("Share %1 on server%2").arg(i).arg(i % 17);
      S.URL = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
      S.RemotePath = QStringLiteral("/export/share%1").arg(i);
      S.Username = QStringLiteral("user%1").arg(i);
      S.Password = QStringLiteral("secret%1").arg(i);
      S.Mounted = i % 7 == 0;
      if (S.Mounted)
        S.MountedPath = QStringLiteral("/media/share%1").arg(i);
      if (!S.Mounted && i % 25 < 5) {
        S.MountAttemptsLeft = 2;
        S.LastMountAttempt = TwoMinutesAgo;
      }
    }
    ShareList().Add(S);
  }
}

// What the status thread finds for the shares FillShares marks mounted (the settings file
// does not keep that mark).
TMountedShares MountedVolumes()
{
  TMountedShares Found;
  const TShareList& L = ShareList();
  for (qint32 i = 0; i < L.Count(); ++i) {
    const TNetworkShare& S = L.Share(i);
    if (i % 7 != 0 || S.ShareType < stSMB || S.ShareType > stSSH)
      continue;
    TMountedShare M;
    M.Server = S.URL;
    M.ShareType = S.ShareType;
    M.Path = S.RemotePath;
    M.User = S.Username;
    M.MountPoint = QStringLiteral("/media/share%1").arg(i);
    Found << M;
  }
  return Found;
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

// A settings file with Count shares, written by the program itself.
void WriteSettingsFile(int Count)
{
  TVelkaro Form;
  Form.SetUpSettingsFile();
  FillShares(Count);
  Form.SaveSettings();
  ShareList().Clear();
}

// A started program with Count shares and its window hidden, as with a tray. Its own
// status thread keeps running; the reports measured here read the results of Results.
class StartedProgram
{
public:
  explicit StartedProgram(int Count)
  {
    WriteSettingsFile(Count);
    Form = std::make_unique<TVelkaro>();
    Form->FormCreate();
    Form->hide();
    // No alias lookups: those of every server, asked for at start, would be answered while
    // the reports are measured (each answer looks at every share), and change the shares'
    // aliases from one report to the next.
    delete Form->AliasLookupThread;
    Form->AliasLookupThread = nullptr;
    DeliverPendingEvents();
    Results.MountedShares = MountedVolumes();
    Results.GatewayIP = Results.PreviousGatewayIP = QStringLiteral("127.0.0.254");
    Results.GatewayMAC = Results.PreviousGatewayMAC = QStringLiteral("02:00:00:00:00:01");
    Results.NetworkActive = true;
    Form->SetStatusThread(&Results);
    // The first report finds the volumes mounted; the measured ones find nothing new.
    Form->StatusUpdate(QString());
    DeliverPendingEvents();
  }
  ~StartedProgram()
  {
    Form->SetStatusThread(nullptr);
    Form->FormDestroy();
    Form.reset();
    SetApplicationTerminating(false);
    ShareList().Clear();
    DeliverPendingEvents();
  }

  TStatusThread Results{true};
  std::unique_ptr<TVelkaro> Form;
};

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

void FillLogToItsLimit()
{
  if (LogWindow != nullptr)
    while (LogWindow->LineLimit() > 0 && LogWindow->Lines().size() < LogWindow->LineLimit())
      LogWindow->AddToLog(QStringLiteral("Filler line of an earlier hour"), false);
}

// One report of the status thread as the main window handles it: matching the mounted
// volumes, the share list, the tree, the retry pass and the menu rebuild at its end.
void BM_StatusReport(benchmark::State& State)
{
  StartedProgram Program(int(State.range(0)));
  FillLogToItsLimit();
  for (auto _ : State) {
    Timed T(State);
    Program.Form->StatusUpdate(Program.Results.StatusText);
    DeliverPendingEvents();
  }
  State.counters["shares"] = ShareList().Count();
  State.counters["mounted"] = Program.Results.MountedShares.size();
}

// One tick of the retry timer with a share in four of every 25 due for its retry (the
// mount threads it would start are not started: every share ran out of time at once).
void BM_RetryPass(benchmark::State& State)
{
  FillShares(int(State.range(0)));
  const QList<TNetworkShare> Before = ShareList().Shares();
  TStatusThread Results(true);
  TVelkaro Form;
  Form.SetStatusThread(&Results);
  for (auto _ : State) {
    Timed T(State);
    T.Pause();
    for (qint32 i = 0; i < Before.size(); ++i)
      ShareList().Share(i) = Before[i];
    // The screen is locked: every due retry is counted but starts no mount thread.
    Form.ScreenLocked = true;
    Preferences.MountWhenUnlocked = true;
    T.Resume();
    Form.MountAttemptTimer();
    DeliverPendingEvents();
  }
  Preferences.MountWhenUnlocked = false;
  Form.SetStatusThread(nullptr);
  State.counters["shares"] = ShareList().Count();
  ShareList().Clear();
}

// One rebuild of the menu-bar menu. The log is at its line limit, as in a program that
// has run for a while: every rebuild logs a line, and the log window then drops one.
// With AllChanged every mounted share went and every other share came before each
// rebuild, so every item changes its kind.
void MeasureMenuRebuild(benchmark::State& State, bool AllChanged)
{
  FillLogToItsLimit();
  FillShares(int(State.range(0)));
  NoTargets Targets;
  TTrayMenu Menu(Targets);
  Menu.UpdateTrayMenu();
  DeliverPendingEvents();
  for (auto _ : State) {
    Timed T(State);
    if (AllChanged) {
      T.Pause();
      TShareList& L = ShareList();
      for (qint32 i = 0; i < L.Count(); ++i)
        L.Share(i).Mounted = !L.Share(i).Mounted;
      T.Resume();
    }
    Menu.UpdateTrayMenu();
    // The old sub-menus are freed once control is back in the event loop: part of it.
    DeliverPendingEvents();
  }
  State.counters["shares"] = ShareList().Count();
  State.counters["items"] = Menu.TrayMenu->actions().size();
  ShareList().Clear();
}

// Nothing changed, as after most status reports.
void BM_MenuRebuild(benchmark::State& State)
{
  MeasureMenuRebuild(State, false);
}

void BM_MenuRebuildAllChanged(benchmark::State& State)
{
  MeasureMenuRebuild(State, true);
}

void BM_StartUpUntilMenuBuilt(benchmark::State& State)
{
  WriteSettingsFile(int(State.range(0)));
  for (auto _ : State) {
    Timed T(State);
    auto Form = std::make_unique<TVelkaro>();
    Form->FormCreate();
    benchmark::DoNotOptimize(Form->Tray->TrayMenu->actions().size());
    T.Pause();
    Form->FormDestroy();
    Form.reset();
    SetApplicationTerminating(false);
    DeliverPendingEvents();
    T.Resume();
  }
  State.counters["shares"] = double(State.range(0));
  ShareList().Clear();
}

void BM_LoadSettings(benchmark::State& State)
{
  WriteSettingsFile(int(State.range(0)));
  TVelkaro Form;
  Form.SetUpSettingsFile();
  for (auto _ : State) {
    Timed T(State);
    Form.LoadSettings(QString());
    DeliverPendingEvents();
  }
  State.counters["shares"] = ShareList().Count();
  ShareList().Clear();
}

void BM_SaveSettings(benchmark::State& State)
{
  TVelkaro Form;
  Form.SetUpSettingsFile();
  FillShares(int(State.range(0)));
  for (auto _ : State) {
    Timed T(State);
    Form.SaveSettings();
    DeliverPendingEvents();
  }
  State.counters["shares"] = ShareList().Count();
  ShareList().Clear();
}

// The console output, then one line per benchmark with both sizes and their ratio.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& Reports) override
  {
    ConsoleReporter::ReportRuns(Reports);
    for (const Run& R : Reports) {
      if (R.run_type != Run::RT_Iteration || R.error_occurred)
        continue;
      const std::string Name = R.run_name.function_name;
      const std::string Arg = R.run_name.args;
      const double MS = R.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                        benchmark::GetTimeUnitMultiplier(R.time_unit);
      auto [It, New] = FTimes[Name].try_emplace(Arg, MS);
      if (!New)
        It->second = std::min(It->second, MS);
    }
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::printf("\nGrowth from %d to %d shares (limit %.0fx), real time per iteration, best of %d runs:\n", Small,
                Large, GrowthLimit, Runs);
    const std::string S = std::to_string(Small), L = std::to_string(Large);
    for (const auto& [Name, Times] : FTimes) {
      if (!Times.count(S) || !Times.count(L))
        continue;
      const double Ratio = Times.at(L) / Times.at(S);
      std::printf("  %-26s %5d shares %9.3f ms   %5d shares %9.3f ms   ratio %6.2fx  %s\n", Name.c_str(), Small,
                  Times.at(S), Large, Times.at(L), Ratio, Ratio <= GrowthLimit ? "ok" : "OVER");
    }
    std::fflush(stdout);
  }

private:
  std::map<std::string, std::map<std::string, double>> FTimes;
};

// Under callgrind, which counts instructions that do not vary, one run of each is enough
// (and the start-up at the larger size takes minutes there).
void RegisterBenchmarks()
{
  const bool Counted = RUNNING_ON_VALGRIND != 0;
  const auto Add = [&](const char* Name, void (*Function)(benchmark::State&)) {
    return benchmark::RegisterBenchmark(Name, Function)
        ->Arg(Small)
        ->Arg(Large)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(Counted ? 1 : Runs);
  };
  Add("BM_StatusReport", BM_StatusReport);
  Add("BM_RetryPass", BM_RetryPass);
  Add("BM_MenuRebuild", BM_MenuRebuild);
  // The same number of rebuilds at both sizes, counted or timed: the first two make the
  // sub-menus that the later ones take over, and left to itself the run would do 166
  // rebuilds of the smaller menu but only 7 of the larger, in which those two would weigh
  // twenty times as much.
  Add("BM_MenuRebuildAllChanged", BM_MenuRebuildAllChanged)->Iterations(20);
  // The construction of the main window counts: start-up begins with it.
  Add("BM_StartUpUntilMenuBuilt", BM_StartUpUntilMenuBuilt)->Iterations(Counted ? 1 : 5);
  Add("BM_LoadSettings", BM_LoadSettings);
  Add("BM_SaveSettings", BM_SaveSettings);
}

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
  RegisterBenchmarks();
  GrowthReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
