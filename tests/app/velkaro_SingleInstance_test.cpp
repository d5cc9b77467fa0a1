// The program itself: one running copy per settings file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

#include "TestEnvironment.h"
#include "harness/VelkaroProgram.h"

namespace {

QByteArray ReadAll(const QString& File)
{
  QFile F(File);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

struct Setting
{
  const char* Name;
  bool RuntimeFolder; // else neither XDG_RUNTIME_DIR nor a session bus, as for root on a bare display
};

void PrintTo(const Setting& S, std::ostream* Out)
{
  *Out << S.Name;
}

class velkaro_SingleInstance : public ::testing::TestWithParam<Setting>
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(QFile::exists(VelkaroProgram::Path())) << "the program is built beside the tests";
    ASSERT_TRUE(QDir().mkpath(Home.ConfigHome()));
    // One share, so that no first-start question is asked and the window stays hidden.
    QFile Ini(Settings());
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("[Info]\nFormatVersion=4\nShareCount=1\n\n[Share1]\n"
              "ShareGUID={5A5A5A5A-0000-4000-8000-000000000001}\nEnabled=Yes\nMenuTitle=Mine\nShareType=stSMB\n"
              "URL=127.0.0.1\nRemotePath=mine\n");
  }
  QString Settings() const { return Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini"); }
  // The running copy has said where later starts reach it.
  bool Holding() const { return !ReadAll(Settings() + QStringLiteral(".lock")).isEmpty(); }
  void Prepare(VelkaroProgram& P)
  {
    if (GetParam().RuntimeFolder) {
      P.Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
    } else {
      P.Unset << QStringLiteral("XDG_RUNTIME_DIR") << QStringLiteral("DBUS_SESSION_BUS_ADDRESS")
              << QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }
  // A later start: it must end at once, with the running copy's answer.
  void ExpectHandOver()
  {
    const QByteArray Before = ReadAll(Settings());
    VelkaroProgram Later;
    Prepare(Later);
    Later.CaptureErrors = true;
    ASSERT_TRUE(Later.Start());
    ASSERT_TRUE(Later.WaitForEnd(5000)) << "the later start did not end";
    EXPECT_TRUE(Later.NormalExit());
    EXPECT_EQ(Later.ExitCode(), 0);
    EXPECT_TRUE(Later.ErrorOutput().contains("Velkaro is already running on " + QFile::encodeName(Settings()) +
                                             "; its window was shown."));
    // It neither read nor wrote the settings: the running copy keeps them.
    EXPECT_EQ(ReadAll(Settings()), Before);
  }

  TemporaryHome Home;
  QTemporaryDir Runtime;
};

TEST_P(velkaro_SingleInstance, ALaterStartHandsOverAndEnds)
{
  if (GetParam().RuntimeFolder)
    ASSERT_TRUE(QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  VelkaroProgram First;
  Prepare(First);
  ASSERT_TRUE(First.Start());
  ASSERT_TRUE(First.WaitFor([&] { return Holding(); }, 15000));

  ExpectHandOver();
  ExpectHandOver();
  EXPECT_TRUE(First.Running());
  EXPECT_GE(First.StopWith(SIGTERM, 10000), 0);
  EXPECT_EQ(First.ExitCode(), 0);
}

// A copy that died holds nothing: the next start runs, and answers the one after it.
TEST_P(velkaro_SingleInstance, ADeadCopyDoesNotBlockTheNextStart)
{
  if (GetParam().RuntimeFolder)
    ASSERT_TRUE(QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  {
    VelkaroProgram Dead;
    Prepare(Dead);
    ASSERT_TRUE(Dead.Start());
    ASSERT_TRUE(Dead.WaitFor([&] { return Holding(); }, 15000));
    Dead.StopWith(SIGKILL, 5000);
  }
  EXPECT_TRUE(Holding()) << "the dead copy's address is left behind";

  VelkaroProgram Next;
  Prepare(Next);
  ASSERT_TRUE(Next.Start());
  // Its own address replaces the dead copy's; then it is still running, not handed over.
  ASSERT_FALSE(Next.WaitForEnd(2000)) << "the start after a dead copy ended";
  ExpectHandOver();
  EXPECT_GE(Next.StopWith(SIGTERM, 10000), 0);
  EXPECT_EQ(Next.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(, velkaro_SingleInstance,
                         ::testing::Values(Setting{"RuntimeFolder", true}, Setting{"NoRuntimeFolderNoBus", false}),
                         [](const ::testing::TestParamInfo<Setting>& I) { return std::string(I.param.Name); });

} // namespace
