#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeProcessRunner.h"
#include "support/linux/qnh_macOS_LoginItems_linux.h"
#include "support/macos/qnh_macOS_LoginItems_macos.h"
#include "support/qnh_macOS_LoginItems.h"

inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString Title = QStringLiteral("Velkaro");
const QString Executable = QStringLiteral("/Applications/Velkaro.app/Contents/MacOS/velkaro");
const QStringList ListArgs{"-e", qnh_macos::ListLoginItemsScript};

QString Captured(const char* Name)
{
  return ReadFixture(QStringLiteral("macos/") + QLatin1String(Name));
}

// The scripts other than the listing, in the order they ran.
QStringList ChangeScripts(const FakeProcessRunner& Runner)
{
  QStringList Scripts;
  for (const FakeProcessRunner::Call& C : Runner.Calls()) {
    EXPECT_EQ(C.Program, qnh_macos::OSAScript);
    if (C.Arguments != ListArgs)
      Scripts << C.Arguments.value(1);
  }
  return Scripts;
}

void WriteFile(const QString& Name, const QString& Text)
{
  QDir().mkpath(QFileInfo(Name).absolutePath());
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write(Text.toUtf8());
}

} // namespace

TEST(qnh_macOS_LoginItems_Mac, BundlePathAndQuoting)
{
  EXPECT_EQ(qnh_macos::LoginItemBundlePath(Executable), "/Applications/Velkaro.app");
  // The first ".app" followed by "/" ends the bundle, not a name that merely contains ".app".
  EXPECT_EQ(qnh_macos::LoginItemBundlePath("/Users/a/x.apps/V.app/Contents/MacOS/v"), "/Users/a/x.apps/V.app");
  EXPECT_EQ(qnh_macos::LoginItemBundlePath("/opt/velkaro/bin/velkaro"), "/opt/velkaro/bin/velkaro");
  EXPECT_EQ(qnh_macos::AppleScriptQuoted(R"(a"b\c)"), R"(a\"b\\c)");
}

// Only the item with the program's own bundle path counts; one whose path merely
// contains the title belongs to another program.
TEST(qnh_macOS_LoginItems_Mac, ListingIsReadForTheOwnPath)
{
  const struct
  {
    QString Output;
    bool Ours;
  } Cases[] = {
      {Captured("osascript_login_items.txt"), true},
      {Captured("osascript_login_items_foreign.txt"), false},
      {"/Applications/Velkaro.app\n", true},
      {"", false},
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::OSAScript, ListArgs, C.Output);
    EXPECT_EQ(qnh_macos::IsLoginItem(Title, Executable), C.Ours) << qPrintable(C.Output);
    EXPECT_EQ(Runner.Calls().size(), 1);
  }
}

TEST(qnh_macOS_LoginItems_Mac, AddRunsTheMakeScriptOnlyWhenMissing)
{
  {
    // Already there: only the listing runs, no second item is made.
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::OSAScript, ListArgs, Captured("osascript_login_items.txt"));
    EXPECT_TRUE(qnh_macos::AddLoginItem(Title, Executable));
    EXPECT_TRUE(ChangeScripts(Runner).isEmpty());
  }
  for (const bool SystemAdds : {true, false}) {
    FakeProcessRunner Runner;
    bool Added = false;
    Runner.SetHandler([&](const FakeProcessRunner::Call& C, ProcessResult& R) {
      R.Started = true;
      R.ExitCode = 0;
      if (C.Arguments == ListArgs)
        R.Output = Added ? Captured("osascript_login_items.txt") : Captured("osascript_login_items_foreign.txt");
      else
        Added = SystemAdds;
      return true;
    });
    const QString Quoted = QStringLiteral("/Users/\"q\"/Velkaro.app/Contents/MacOS/velkaro");
    EXPECT_EQ(qnh_macos::AddLoginItem(Title, Executable), SystemAdds);
    EXPECT_EQ(ChangeScripts(Runner),
              QStringList{"tell app \"System Events\" to make login item at end with properties {name: \"Velkaro\", "
                          "path:\"/Applications/Velkaro.app\", hidden:true}"});
    Runner.ClearCalls();
    qnh_macos::AddLoginItem(QStringLiteral("Vel\\karo"), Quoted);
    EXPECT_EQ(ChangeScripts(Runner).value(0),
              "tell app \"System Events\" to make login item at end with properties {name: \"Vel\\\\karo\", "
              "path:\"/Users/\\\"q\\\"/Velkaro.app\", hidden:true}");
  }
}

TEST(qnh_macOS_LoginItems_Mac, RemoveIsJudgedByTheListingAfterwards)
{
  const struct
  {
    QString After;
    int DeleteExit;
    bool Result;
  } Cases[] = {
      {Captured("osascript_login_items_foreign.txt"), 0, true},
      // No such item: the delete fails, the listing lacks it, so the program is no login item.
      {"", 1, true},
      {Captured("osascript_login_items.txt"), 1, false},
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::OSAScript, ListArgs, C.After);
    Runner.SetDefault(QString(), C.DeleteExit);
    EXPECT_EQ(qnh_macos::RemoveLoginItem(Title, Executable), C.Result);
    EXPECT_EQ(ChangeScripts(Runner), QStringList{"tell app \"System Events\" to delete login item \"Velkaro\""});
  }
  // osascript cannot run at all: nothing is listed, so adding fails and removing succeeds.
  FakeProcessRunner Runner;
  Runner.NotStartable(qnh_macos::OSAScript);
  EXPECT_FALSE(qnh_macos::IsLoginItem(Title, Executable));
  EXPECT_FALSE(qnh_macos::AddLoginItem(Title, Executable));
  EXPECT_TRUE(qnh_macos::RemoveLoginItem(Title, Executable));
}

TEST(qnh_macOS_LoginItems_Autostart, ExecQuotingRoundTrips)
{
  for (const QString& Path : {QStringLiteral("/usr/bin/velkaro"), QStringLiteral("/opt/my apps/velkaro"),
                              QStringLiteral("/o/\"q\"/$HOME/`x`/back\\slash/100%/v"), QStringLiteral("/t/a\tb")}) {
    const QString Exec = qnh_linux::DesktopExecQuoted(Path);
    EXPECT_EQ(qnh_linux::DesktopExecProgram(Exec), Path) << qPrintable(Exec);
    EXPECT_FALSE(Exec.contains(u'\t'));
  }
  EXPECT_EQ(qnh_linux::DesktopExecQuoted("/opt/100%/v"), "\"/opt/100%%/v\"");
  EXPECT_EQ(qnh_linux::DesktopExecProgram("/usr/bin/velkaro --flag %U"), "/usr/bin/velkaro");
  EXPECT_EQ(qnh_linux::DesktopExecProgram("\"/usr/bin/vel"), "");
}

// On, off and foreign entries in a private config folder; the real program path of this test.
TEST(qnh_macOS_LoginItems_Autostart, OnOffAndForeignEntries)
{
  TemporaryHome Home;
  const QString Exe = QCoreApplication::applicationFilePath();
  const QString File = qnh_linux::AutostartFile(QCoreApplication::applicationName());
  EXPECT_EQ(File, Home.ConfigHome() + "/autostart/" + QCoreApplication::applicationName() + ".desktop");
  EXPECT_FALSE(IsLoginItem());

  ASSERT_TRUE(AddLoginItem());
  EXPECT_TRUE(IsLoginItem());
  ASSERT_TRUE(QFile::exists(File));
  const QString Validator = QStandardPaths::findExecutable("desktop-file-validate");
  if (Validator.isEmpty()) {
    ADD_FAILURE() << "desktop-file-validate is not installed (desktop-file-utils)";
  } else {
    QProcess P;
    P.start(Validator, {File});
    ASSERT_TRUE(P.waitForFinished(10000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardOutput().toStdString() << P.readAllStandardError().toStdString();
  }
  EXPECT_TRUE(AddLoginItem()); // a second time changes nothing
  ASSERT_TRUE(RemoveLoginItem());
  EXPECT_FALSE(QFile::exists(File));
  EXPECT_TRUE(RemoveLoginItem()); // nothing to remove is success too

  // Entries of this name that are not ours: another program, or switched off.
  const QString Foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=\"/usr/local/bin/" +
                          QCoreApplication::applicationName() + "-old\" --tray\n";
  const QString Off = qnh_linux::AutostartEntryText("X", Exe);
  const QString Cases[] = {Foreign, QString(Off).append("Hidden=true\n"),
                           QString(Off).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
                           // The keys of another group do not count.
                           "[Other Group]\nExec=\"" + Exe + "\"\n"};
  for (const QString& Text : Cases) {
    WriteFile(File, Text);
    EXPECT_FALSE(IsLoginItem()) << qPrintable(Text);
    // Removing leaves another program's entry alone.
    EXPECT_TRUE(RemoveLoginItem());
    EXPECT_TRUE(QFile::exists(File));
    // Adding makes the entry start this program.
    EXPECT_TRUE(AddLoginItem()) << qPrintable(Text);
    EXPECT_TRUE(IsLoginItem());
  }
  // An entry naming this program by a plain, unquoted Exec counts as ours.
  WriteFile(File, "[Desktop Entry]\nType=Application\nName=V\nExec=" + Exe + "\n");
  EXPECT_TRUE(IsLoginItem());
}

// A link at the entry's name never has the entry written through it: its target (a
// file of the user's, or a name that is not there yet) stays as it was.
TEST(qnh_macOS_LoginItems_Autostart, LinkAtTheEntryIsReplacedNotFollowed)
{
  TemporaryHome Home;
  const QString File = qnh_linux::AutostartFile(QCoreApplication::applicationName());
  struct Case
  {
    const char* Name;
    QString Target;
    bool TargetExists;
  };
  const Case Cases[] = {
      {"a file of the user's", Home.Path() + "/notes.txt", true},
      {"a dangling link", Home.Path() + "/nothing-here.txt", false},
  };
  for (const Case& C : Cases) {
    QFile::remove(File);
    QDir().mkpath(QFileInfo(File).absolutePath());
    if (C.TargetExists)
      WriteFile(C.Target, "the user's own text\n");
    ASSERT_TRUE(QFile::link(C.Target, File)) << C.Name;
    EXPECT_TRUE(AddLoginItem()) << C.Name;
    EXPECT_FALSE(QFileInfo(File).isSymLink()) << C.Name;
    EXPECT_TRUE(QFileInfo(File).isFile()) << C.Name;
    EXPECT_TRUE(IsLoginItem()) << C.Name;
    if (C.TargetExists) {
      QFile Target(C.Target);
      ASSERT_TRUE(Target.open(QIODevice::ReadOnly));
      EXPECT_EQ(Target.readAll(), "the user's own text\n") << C.Name;
    } else {
      EXPECT_FALSE(QFileInfo::exists(C.Target)) << C.Name;
    }
    EXPECT_EQ(QFileInfo(File).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFileDevice::Permissions());
  }
}
