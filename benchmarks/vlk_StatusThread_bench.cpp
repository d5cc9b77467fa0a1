// Cost of one status pass on Linux against the ps pipeline of the macOS build, run for
// real here. The pipeline's work is done in child processes, so besides Google Benchmark's
// own times each benchmark reports "cpu_us": user plus system CPU of this process and of
// its waited-for children, per iteration.
//
// Set-up: the machine is topped up to 300 processes with sleeping children, and the mount
// table is the real one plus 20 network mounts. At the end one pass is set against one
// read of /proc/self/mountinfo (limit 5x).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "core/vlk_StatusThread.h"
#include "platform/MountTable.h"
#include "platform/WholeFile.h"
#include "platform/linux/MountTableLinux.h"

extern char** environ;

namespace {

constexpr int Processes = 300;
// Limit of one pass against one read of the mount table.
constexpr double PassLimit = 5.0;
constexpr int NetworkMounts = 20;

double CPUMicroseconds()
{
  rusage Self{}, Children{};
  getrusage(RUSAGE_SELF, &Self);
  getrusage(RUSAGE_CHILDREN, &Children);
  const auto US = [](const timeval& T) { return double(T.tv_sec) * 1e6 + double(T.tv_usec); };
  return US(Self.ru_utime) + US(Self.ru_stime) + US(Children.ru_utime) + US(Children.ru_stime);
}

int CountProcesses()
{
  return int(QDir("/proc").entryList({"[1-9]*"}, QDir::Dirs).size());
}

// Sleeping children that bring the process list up to Processes entries.
class ProcessFill
{
public:
  ProcessFill()
  {
    for (int N = CountProcesses(); N < Processes; ++N) {
      char Sleep[] = "sleep", Time[] = "600";
      char* Argv[] = {Sleep, Time, nullptr};
      pid_t PID = 0;
      if (posix_spawnp(&PID, "sleep", nullptr, nullptr, Argv, environ) == 0)
        FPIDs.push_back(PID);
    }
  }
  ~ProcessFill()
  {
    for (const pid_t PID : FPIDs)
      kill(PID, SIGKILL);
    for (const pid_t PID : FPIDs)
      waitpid(PID, nullptr, 0);
  }

private:
  std::vector<pid_t> FPIDs;
};

// The real table, read as the program reads it (parsed again only after a change), with
// network mounts added to it.
class BenchMountTable : public MountTable
{
public:
  BenchMountTable()
  {
    for (int I = 0; I < NetworkMounts; ++I) {
      const QByteArray N = QByteArray::number(I);
      switch (I % 4) {
      case 0:
        FExtra += "900 25 0:9" + N + " / /mnt/smb" + N + " rw,nosuid,nodev,relatime - cifs //DOMAIN;user" + N +
                  "@NAS._smb._tcp.local/Public%20Data" + N + " rw,vers=3.0\n";
        break;
      case 1:
        FExtra +=
            "900 25 0:9" + N + " / /mnt/nfs" + N + " rw,relatime - nfs4 192.168.1.20:/volume1/media" + N + " rw\n";
        break;
      case 2:
        FExtra += "900 25 0:9" + N + " / /home/me/Remote\\040" + N +
                  " rw,nosuid,nodev,relatime - fuse.sshfs me@10.0.0." + N + ":/home/me/Data\\040" + N +
                  "/ rw,user_id=0,group_id=0\n";
        break;
      default:
        FExtra +=
            "900 25 0:9" + N + " / /mnt/dav" + N + " rw - fuse.davfs https://dav.example.com:8443/files" + N + " rw\n";
      }
    }
    FExtraEntries = ParseMountInfo(FExtra);
    SetMountTable(this);
  }
  ~BenchMountTable() override { SetMountTable(nullptr); }
  QList<MountEntry> Read() override { return FSystem->Read() + FExtraEntries; }
  QList<MountEntry> Current() override { return FSystem->Current() + FExtraEntries; }

private:
  std::unique_ptr<MountTable> FSystem = MakeLinuxMountTable();
  QByteArray FExtra;
  QList<MountEntry> FExtraEntries;
};

template <class Step> void MeasureCPU(benchmark::State& State, Step Run)
{
  ProcessFill Fill;
  BenchMountTable Table;
  State.counters["processes"] = CountProcesses();
  const double Start = CPUMicroseconds();
  for (auto _ : State)
    Run();
  State.counters["cpu_us"] = benchmark::Counter((CPUMicroseconds() - Start) / double(State.iterations()));
}

// One timed pass of the Linux form, as the idle program makes them: the SSH clients from
// the process folders and the volumes from the mount table (parsed again only after the
// kernel's notice of a change), with their status text. Fresh: a pass asked for (after a
// mount, a wake-up, a network change), which reads the table afresh.
void MeasurePass(benchmark::State& State, bool Fresh)
{
  TStatusThread Thread(true);
  QString Status;
  MeasureCPU(State, [&] {
    Thread.ScanMountedShares(Status, Fresh);
    benchmark::DoNotOptimize(Status);
  });
  State.counters["volumes"] = double(Thread.MountedShares.size());
}

void BM_LinuxPass(benchmark::State& State)
{
  MeasurePass(State, false);
}
BENCHMARK(BM_LinuxPass)->Unit(benchmark::kMicrosecond);

void BM_LinuxPassAskedFor(benchmark::State& State)
{
  MeasurePass(State, true);
}
BENCHMARK(BM_LinuxPassAskedFor)->Unit(benchmark::kMicrosecond);

// The same timed pass as the idle program makes it: after the thread slept (here one second, in
// the program ten), with the caches taken by whatever else ran meanwhile.
void BM_LinuxPassAfterSleep(benchmark::State& State)
{
  TStatusThread Thread(true);
  QString Status;
  MeasureCPU(State, [&] {
    State.PauseTiming();
    QThread::sleep(1);
    State.ResumeTiming();
    Thread.ScanMountedShares(Status, false);
    benchmark::DoNotOptimize(Status);
  });
}
BENCHMARK(BM_LinuxPassAfterSleep)->Unit(benchmark::kMicrosecond)->Iterations(10);

// Only the SSH client list of the Linux form, the like-for-like part of the pipeline below:
// as a pass of the program finds it (followed from pass to pass), and read from every process.
void BM_LinuxSSHProcesses(benchmark::State& State)
{
  MeasureCPU(State, [] { benchmark::DoNotOptimize(ListSSHProcesses()); });
}
BENCHMARK(BM_LinuxSSHProcesses)->Unit(benchmark::kMicrosecond);

void BM_LinuxSSHProcessesReadingAll(benchmark::State& State)
{
  MeasureCPU(State, [] { benchmark::DoNotOptimize(StatusThread_Linux::ListSSHProcesses()); });
}
BENCHMARK(BM_LinuxSSHProcessesReadingAll)->Unit(benchmark::kMicrosecond);

// One read of the mount table's text, the yardstick of a pass.
void BM_MountTableRead(benchmark::State& State)
{
  MeasureCPU(State, [] { benchmark::DoNotOptimize(ReadWholeFile("/proc/self/mountinfo")); });
}
BENCHMARK(BM_MountTableRead)->Unit(benchmark::kMicrosecond);

void BM_MountTableReadAfterSleep(benchmark::State& State)
{
  MeasureCPU(State, [&] {
    State.PauseTiming();
    QThread::sleep(1);
    State.ResumeTiming();
    benchmark::DoNotOptimize(ReadWholeFile("/proc/self/mountinfo"));
  });
}
BENCHMARK(BM_MountTableReadAfterSleep)->Unit(benchmark::kMicrosecond)->Iterations(10);

// The macOS form's "sh -c" pipeline of ps and two greps, run for real through the process runner.
void BM_MacOSPipeline(benchmark::State& State)
{
  MeasureCPU(State, [] { benchmark::DoNotOptimize(StatusThread_macOS::ListSSHProcesses()); });
}
BENCHMARK(BM_MacOSPipeline)->Unit(benchmark::kMicrosecond);

// The console output, then one pass against one read of the mount table.
class PassReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& Reports) override
  {
    ConsoleReporter::ReportRuns(Reports);
    for (const Run& R : Reports)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred)
        FTimes[R.run_name.function_name] = R.GetAdjustedRealTime();
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    const auto Compare = [&](const char* What, const std::string& Pass, const std::string& Read) {
      if (!FTimes.count(Pass) || !FTimes.count(Read))
        return;
      const double Ratio = FTimes[Pass] / FTimes[Read];
      std::printf("One pass against one read of the mount table, %s (limit %.0fx): %.2fx  %s\n", What, PassLimit, Ratio,
                  Ratio <= PassLimit ? "ok" : "OVER");
    };
    std::printf("\n");
    Compare("one after the other", "BM_LinuxPass", "BM_MountTableRead");
    Compare("each after a second's sleep", "BM_LinuxPassAfterSleep", "BM_MountTableReadAfterSleep");
    std::fflush(stdout);
  }

private:
  std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv)
{
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  PassReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
