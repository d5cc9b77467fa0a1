// A share made from "+" and edited in the share editor alone, to an SSHFS definition
// that mounts for real against an sshd on loopback and unmounts again.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <utility>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SshdServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"
#include "platform/PlatformPaths.h"

namespace {

void Type(QWidget* Edit, const QString& Text)
{
  Edit->setFocus();
  QTest::keyClicks(Edit, Text);
}

} // namespace

TEST(main_ShareEditor_E2E, SSHFSShareMadeInTheEditorMounts)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  TemporaryHome Home;
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("work/notes.txt", "made in the editor\n"));
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);
  Form.resize(1280, 800);
  Form.show();

  const auto WaitFor = [&](const std::function<bool()>& Done) { return WaitWithStatusReports(Form, Done); };
  const auto Text = [&] { return qPrintable(Log.Texts().join(u'\n')); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  // "+" and then only the editor's controls.
  Form.btnAddShare->click();
  ASSERT_EQ(ShareList().Count(), 1);
  Form.cbShareType->setCurrentIndex(stSSHFS);
  emit Form.cbShareType->activated(stSSHFS);
  EXPECT_EQ(Form.seServerPort->value(), 22);
  Form.cbEnabled->click();
  Form.edMenuTitle->selectAll();
  Type(Form.edMenuTitle, QStringLiteral("Work"));
  Type(Form.edServerAddress, Server.Host());
  Form.seServerPort->setValue(Server.Port());
  Type(Form.cbServerPath->lineEdit(), Server.UserHome().mid(1) + QStringLiteral("/work"));
  if (!Form.cbUseLogin->isChecked())
    Form.cbUseLogin->click();
  Type(Form.edLoginUsername, Server.User());
  Form.edLoginPassword->setText(Server.Password());
  Form.edOptions->selectAll();
  Type(Form.edOptions, QStringLiteral("-o follow_symlinks -o ") + Server.ClientOptions(false));
  Form.rbCustomMount->click();
  Form.edCustomMountPath->selectAll();
  Type(Form.edCustomMountPath, Home.Path() + QStringLiteral("/Mounts"));
  Form.seMaxMountAttempts->setValue(1);

  const TNetworkShare& S = ShareList().Share(0);
  EXPECT_EQ(S.ShareType, stSSHFS);
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.MenuTitle, QStringLiteral("Work"));
  EXPECT_EQ(S.RemotePath, Server.UserHome() + QStringLiteral("/work"));
  EXPECT_EQ(S.Password, Server.Password());
  EXPECT_EQ(S.MountStyle, msCommandline);
  const QString GUID = S.ShareGUID;

  // The share page's buttons, then the editor's test buttons, which act the same way.
  const std::pair<QAbstractButton*, QAbstractButton*> Routes[] = {{Form.btnMountShare, Form.btnUnmountShare},
                                                                  {Form.btnMountTest, Form.btnTestUnMount}};
  for (const auto& [Mount, Unmount] : Routes) {
    SCOPED_TRACE(qPrintable(Mount->objectName()));
    ASSERT_TRUE(Mount->isEnabled());
    EXPECT_FALSE(Unmount->isEnabled());
    Mount->click();
    ASSERT_TRUE(WaitFor([&] { return ShareList().Share(FindShareIndexByGUID(GUID)).Mounted; })) << Text();
    const TNetworkShare& Mounted = ShareList().Share(FindShareIndexByGUID(GUID));
    QFile F(Mounted.MountedPath + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Mounted.MountedPath);
    EXPECT_EQ(F.readAll(), QByteArray("made in the editor\n"));
    F.close();
    // The editor shows the share as mounted.
    EXPECT_FALSE(Form.lblMounted->isHidden());

    ASSERT_TRUE(Unmount->isEnabled());
    Unmount->click();
    ASSERT_TRUE(WaitFor([&] { return !ShareList().Share(FindShareIndexByGUID(GUID)).Mounted; })) << Text();
  }

  Form.FormDestroy();
}
