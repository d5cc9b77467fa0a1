// Start-up and shut-down of the main window: the order of the start-up steps as one
// trace, the first-run question, and a shut-down that leaves no thread behind.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_IdleTimer.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_WorkerThreads.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeMounting.h"
#include "fakes/FakeProcessRunner.h"
#include "platform/AppTerminating.h"
#include "support/qnh_VersionInfo.h"

inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Writes the program's settings file with Preferences lines and one share per title
// (an SMB share, enabled, not mounted automatically).
void WriteSettings(const TemporaryHome& Home, const QStringList& PreferenceLines, const QStringList& Titles)
{
  QDir().mkpath(Home.ConfigHome());
  QString Text = QStringLiteral("[Info]\nFormatVersion=4\nShareCount=%1\n\n[Preferences]\n").arg(Titles.size());
  Text += PreferenceLines.join(u'\n') + u'\n';
  for (int i = 0; i < Titles.size(); ++i)
    Text += QStringLiteral("\n[Share%1]\nShareGUID={00000000-0000-4000-8000-%2}\nEnabled=Yes\nMenuTitle=%3\n"
                           "ShareType=stSMB\nURL=127.0.0.1\nRemotePath=share%1\n")
                .arg(i + 1)
                .arg(i + 1, 12, 10, QLatin1Char('0'))
                .arg(Titles[i]);
  QFile F(Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini"));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Text.toUtf8());
}

// The log and the other visible steps of start-up, in the order they happened.
class TraceSink : public TLogSink
{
public:
  TraceSink() : FPrevious(CurrentLogSink()) { SetLogSink(this); }
  ~TraceSink() override { SetLogSink(FPrevious); }
  void AddToLog(const QString& Text, bool) override
  {
    Trace << Text;
    if (OnEntry)
      OnEntry(Text);
  }
  // The entries that begin with one of Marks, in order, each as its mark.
  QStringList Steps(const QStringList& Marks) const
  {
    QStringList Found;
    for (const QString& T : Trace)
      for (const QString& M : Marks)
        if (T.startsWith(M)) {
          Found << M;
          break;
        }
    return Found;
  }
  QStringList Trace;
  std::function<void(const QString&)> OnEntry;

private:
  TLogSink* FPrevious;
};

class main_Lifecycle : public ::testing::Test
{
protected:
  main_Lifecycle()
  {
    SetApplicationTerminating(false);
    ShareList().Clear();
  }
  ~main_Lifecycle() override
  {
    ShareList().Clear();
    SetApplicationTerminating(false);
  }

  // The form answers the first-run question with Answer and notes it in the trace.
  void AnswerFirstRun(TVelkaro& Form, TModalResult Answer)
  {
    Form.ShowMessageDlg = [this, Answer](const QString&, const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
      Log.Trace << QStringLiteral("<question>");
      Questions << Msg;
      EXPECT_EQ(Type, mtInformation);
      EXPECT_TRUE(Buttons.Contains(mbNo) && Buttons.Contains(mbOK) && !Buttons.Contains(mbYes));
      return Answer;
    };
  }

  TemporaryHome Home;
  TraceSink Log;
  QStringList Questions;
};

TEST_F(main_Lifecycle, StartUpStepsRunInTheirOrder)
{
  WriteSettings(Home, {QStringLiteral("PollingSeconds=7")}, {QStringLiteral("Office")});
  TVelkaro Form;
  AnswerFirstRun(Form, mrNo);
  bool RunningAtInit = true, RunningAtStart = false;
  qint32 IntervalAtStart = 0;
  Log.OnEntry = [&](const QString& Text) {
    if (Text == QLatin1String("System init:"))
      RunningAtInit = Form.StatusThread()->isRunning();
    if (Text == QLatin1String("- Status monitoring thread activated")) {
      RunningAtStart = Form.StatusThread()->isRunning();
      QMutexLocker L(&Form.StatusThread()->Lock);
      IntervalAtStart = Form.StatusThread()->IntervalMS;
    }
  };
  Form.FormCreate();
  Log.OnEntry = nullptr;

  const QStringList Marks = {
      QStringLiteral("Loading INI file:"),
      QStringLiteral("  Local INI file: "),
      QStringLiteral("Start getting Settings"),
      QStringLiteral("System init:"),
      QStringLiteral("- Version: Velkaro "),
      QStringLiteral("- OS: "),
      QStringLiteral("- Status monitoring thread activated"),
      QStringLiteral("- Registered: Network Alias Lookup Thread"),
      QStringLiteral("- Processing Auto mounts that should mount at Startup"),
      QStringLiteral("Updating Tray Menu"),
      QStringLiteral("<question>"),
      QStringLiteral("No system tray available"),
  };
  // A share is defined: no question. Loading the settings rebuilds the menu as well.
  const QStringList Expected = {Marks[0], Marks[1], Marks[2], Marks[9], Marks[3], Marks[4],
                                Marks[5], Marks[6], Marks[7], Marks[8], Marks[9], Marks[11]};
  EXPECT_EQ(Log.Steps(Marks), Expected);
  EXPECT_TRUE(Questions.isEmpty());

  // The thread starts only once the settings gave it the user's interval.
  EXPECT_FALSE(RunningAtInit);
  EXPECT_TRUE(RunningAtStart);
  EXPECT_EQ(IntervalAtStart, 7000);
  // The network-mount route is found beside the start-up, and its line follows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Log.Steps({QStringLiteral("- Network mounts: ")}).isEmpty(); }, 10000));

  const QString LocalFile = Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini");
  EXPECT_TRUE(Log.Trace.contains(QStringLiteral("  Local INI file: ") + LocalFile));
  QString Version;
  AppVersionText(Version, false);
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Velkaro ") + Version + QStringLiteral(" - Share Definitions"));
  EXPECT_EQ(Form.Tray->MenuItem_About->text(), QStringLiteral("About Velkaro v") + Version);
  EXPECT_EQ(Form.MountAttemptsIdleTimer->Interval(), 30000);
  ASSERT_EQ(Form.cbShareType->count(), 10);
  // The editor shows the share that the load selected.
  ASSERT_GE(Form.SelectedNodeIndex(), 0);
  EXPECT_EQ(Form.cbShareType->currentIndex(), ShareList().Share(Form.SelectedNodeIndex()).ShareType);
  EXPECT_EQ(Form.cbShareType->findText(ShareTypeLongNames[stSeparator]), -1);
  EXPECT_EQ(Form.cbPrefs_Template_ShareType->count(), 10);
  EXPECT_EQ(Form.cbPrefs_Template_ShareType->currentIndex(), stUndefined);
  EXPECT_EQ(Form.pcShares->currentWidget(), Form.tsShares);

  // The menu lists the share; with no tray it is offered in the window, which is shown.
  const QList<QAction*> Items = Form.Tray->TrayMenu->actions();
  ASSERT_FALSE(Items.isEmpty());
  EXPECT_EQ(Items.first()->text(), QStringLiteral("Office"));
  EXPECT_TRUE(Form.menuBar()->actions().contains(Form.Tray->TrayMenu->menuAction()));
  EXPECT_FALSE(Form.isHidden());
  Form.FormDestroy();
}

TEST_F(main_Lifecycle, FirstStartAsksForABlankShare)
{
  for (const TModalResult Answer : {mrOK, mrNo}) {
    TemporaryHome Fresh;              // no settings file at all
    SetApplicationTerminating(false); // each pass is a run of its own; the last one ended
    Questions.clear();
    TVelkaro Form;
    AnswerFirstRun(Form, Answer);
    Form.FormCreate();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("You probably started Velkaro for the first time, as there are no "
                                                    "shares defined yet. Would you like me to create a blank Share "
                                                    "entry for you?")});
    EXPECT_EQ(ShareList().Count(), Answer == mrOK ? 1 : 0);
    EXPECT_FALSE(Form.isHidden());
    EXPECT_EQ(Form.pcShares->currentWidget(), Form.tsShares);
    EXPECT_TRUE(QFile::exists(Fresh.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini")));
    Form.FormDestroy();
  }
}

// The question comes while no window of the program is shown yet; it is shown all the same.
TEST_F(main_Lifecycle, FirstStartQuestionIsShownWhileNoWindowIs)
{
  TVelkaro Form; // the program's own dialog, not a test's answer
  QString Seen;
  QTimer Answerer;
  QObject::connect(&Answerer, &QTimer::timeout, [&] {
    for (QWidget* W : QApplication::topLevelWidgets()) {
      if (W->objectName() != QLatin1String("MessagePrompt") || !W->isVisible())
        continue;
      Seen = W->findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
      EXPECT_TRUE(Form.isHidden()) << "asked before the window is shown";
      W->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    }
  });
  Answerer.start(20);
  Form.FormCreate();
  Answerer.stop();
  EXPECT_EQ(Seen, QStringLiteral("You probably started Velkaro for the first time, as there are no shares defined yet. "
                                 "Would you like me to create a blank Share entry for you?"));
  EXPECT_EQ(ShareList().Count(), 1) << "answered OK";
  EXPECT_FALSE(Form.isHidden());
  Form.FormDestroy();
}

TEST_F(main_Lifecycle, ShutDownSavesThenUnmountsAndStopsTheThreads)
{
  FakeProcessRunner Runner;
  FakeVolumeUnmounter Unmounter;
  WriteSettings(Home, {QStringLiteral("QuickUnMountClose=Yes"), QStringLiteral("PollingSeconds=1")},
                {QStringLiteral("Office"), QStringLiteral("Archive")});
  TVelkaro Form;
  AnswerFirstRun(Form, mrNo);
  Form.FormCreate();
  ASSERT_TRUE(Preferences.QuickUnMountClose);
  ShareList().Share(1).Mounted = true;
  ShareList().Share(1).MountedPath = Home.Path() + QStringLiteral("/Archive");
  TStatusThread* Status = Form.StatusThread();
  ASSERT_NE(Status, nullptr);
  ASSERT_TRUE(Status->isRunning());
  // A report is due every second; it waits for the GUI thread, which is busy here.
  QThread::msleep(1500);
  Log.Trace.clear();

  Form.FormDestroy();

  const QStringList Marks = {QStringLiteral("Saving Settings"), QStringLiteral("- Executing Unmount for All shares")};
  EXPECT_EQ(Log.Steps(Marks), (QStringList{Marks[0], Marks[1], Marks[1]}));
  EXPECT_TRUE(
      Log.Trace.contains(QStringLiteral("- Executing Unmount for All shares: Requested Unmount for 1 defined share")));
  EXPECT_EQ(Form.StatusThread(), nullptr);
  EXPECT_EQ(Form.AliasLookupThread, nullptr);
  EXPECT_EQ(RunningWorkerThreads(), 0);
  EXPECT_EQ(Unmounter.Calls(), QStringList{Home.Path() + QStringLiteral("/Archive")});
}

} // namespace
