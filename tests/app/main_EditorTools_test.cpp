// The share editor's tools: key filters of the address boxes, paste and insert buttons,
// the ping, Wake-on-LAN and script tests, the server-path list, the default-port menu and
// the fallback list.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ShareBrowsing.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/RecordingLogSink.h"

// GoogleTest finds this through the argument's namespace, so it stays outside the unnamed one;
// failed comparisons then show the text.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// What the faked ping prints. The tests pair it with the matching exit code, 1 for lost and 0 for
// answered, so that output and code agree.
const QString PingLost = QStringLiteral("1 packets transmitted, 0 received, 100% packet loss, time 0ms\n");
const QString PingAnswered = QStringLiteral("1 packets transmitted, 1 received, 0% packet loss, time 0ms\n");

struct Dialog
{
  QString Caption, Text;
};

// A shown main window whose dialogs, popup menus and program runs are recorded and not carried
// out. Shares, preferences and log are set up anew for each test.
struct main_EditorTools : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeProcessRunner Runner;
  // Copied when the fixture is built, before SetUp changes the preferences, and put back in
  // TearDown.
  TPreferences OldPreferences = Preferences;
  std::unique_ptr<TVelkaro> W;
  QList<Dialog> Dialogs;
  QList<QMenu*> Popups;

  void SetUp() override
  {
    ShareList().Clear();
    Preferences.FastPing = 1;
    Preferences.ShowNotifications = true;
    // Until a test says otherwise, each program run ends like a ping without an answer.
    Runner.SetDefault(PingLost, 1);
    W = std::make_unique<TVelkaro>();
    // A real dialog would wait for a user. Answering mrOK lets the code under test go on.
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      Dialogs << Dialog{Caption, Msg};
      return mrOK;
    };
    // Popup menus are only noted, not opened, so a test has to emit aboutToShow itself.
    W->PopupMenuAtPointer = [this](QMenu* Menu) { Popups << Menu; };
    // As at start-up: the type box lists the types, so that the editor keeps a share's type.
    QStringList TypeNames;
    // The names are added in the order of the enumeration, including stUndefined, so that a row's
    // number equals the type's value.
    for (int i = stSMB; i <= stUndefined; ++i)
      TypeNames << ShareTypeLongNames[i];
    W->cbShareType->addItems(TypeNames);
    W->InitShareTypeMasks();
    W->show();
  }
  void TearDown() override
  {
    // The window is destroyed while the shares and the preferences it was working with are still
    // there.
    W.reset();
    ShareList().Clear();
    Preferences = OldPreferences;
  }

  // Appends a share and returns its index. Each one gets a GUID of its own, since fallback servers
  // are referred to by GUID. A non-empty Fallback also switches the use of the fallback server on.
  qint32 Add(const QString& Title, TNetworkShareType Type, const QString& URL = "nas.local",
             const QString& Fallback = QString())
  {
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = Title;
    S.ShareType = Type;
    S.URL = URL;
    S.FallbackServerGUID = Fallback;
    S.UseFallbackServer = !Fallback.isEmpty();
    S.WOLBroadcast = "10.0.0.255";
    // The Wake-on-LAN panel and the gateway boxes are only enabled for shares that use them.
    S.WakeOnLAN = true;
    S.AutoMountOptions.Set(amOnNetworkChange, true);
    S.AutoMountGateway = true;
    ShareList().Add(S);
    return ShareList().Count() - 1;
  }
  // Makes the share current and loads it into the editor; a negative index selects nothing and
  // loads nothing. The log is emptied last, so that a test sees only what follows.
  void Select(qint32 Index)
  {
    W->SelectNode(Index);
    if (Index >= 0)
      W->ShareToControls();
    Log.Clear();
  }
  // The tools' log lines, without the editor's own.
  QStringList LogLines() const
  {
    QStringList L;
    for (const QString& T : Log.Texts())
      if (!T.startsWith("Updating "))
        L << T;
    return L;
  }
  QStringList Texts(const QList<QLineEdit*>& Boxes) const
  {
    QStringList T;
    for (QLineEdit* B : Boxes)
      T << B->text();
    return T;
  }
  // Types Keys into Box one by one, as key presses with their characters.
  static void Type(QLineEdit* Box, const QString& Keys)
  {
    // The keys go to Box even after the focus has moved on. For that reason the typed cases end
    // with the key that moves it. Key presses are used because setText would not run the key
    // filter.
    for (QChar C : Keys)
      QTest::keyClick(Box, C.toLatin1());
  }
};

} // namespace

TEST_F(main_EditorTools, IPv4BoxesTypeLikeOneAddress)
{
  Select(Add("NAS", stSMB));
  // The four boxes of the address in their order, found from its first one.
  const QList<QLineEdit*> Gateway = W->AddressBoxGroup(W->edAutoMountIPAddress1);
  const struct
  {
    int Box;            // the box typed into (0-based)
    const char* Before; // the group's texts before, separated by "|"
    const char* Keys;
    const char* After;
    int Focus; // the box with the focus afterwards, -1 when it does not move
  } Cases[] = {
      {0, "|||", "1921", "192|1||", 1},                                     // a fourth digit goes on in the next box
      {0, "|||", "265", "26|5||", 1},                                       // 265 is above 255
      {3, "|||", "265", "|||26", -1},                                       // the last box has no next one
      {1, "1|2|77|", ".", "1|2||", 2},                                      // "." moves on and empties the next box
      {3, "1|2|3|4", ".", "1|2|3|4.", -1}, {0, "|||", "a b-x:", "|||", -1}, // only digits and "."
  };
  for (const auto& C : Cases) {
    const QStringList Before = QString(C.Before).split('|');
    for (int i = 0; i < 4; ++i)
      Gateway[i]->setText(Before[i]);
    Gateway[C.Box]->setFocus();
    // Puts the cursor at the end without a selection, so that the keys are added to the text given
    // in Before and do not replace it.
    Gateway[C.Box]->end(false);
    Type(Gateway[C.Box], C.Keys);
    EXPECT_EQ(Texts(Gateway).join('|'), C.After) << C.Keys;
    EXPECT_EQ(W->focusWidget(), Gateway[C.Focus < 0 ? C.Box : C.Focus]) << C.Keys;
  }
  // A selection is replaced; editing keys and shortcuts pass.
  QLineEdit* Box = W->edWOLBroadcastIP1;
  Box->setText("123");
  // Three digits fill the box, but all of them are selected. The filter has to judge the text as
  // it will be after the replacement, 9, and not 1239.
  Box->selectAll();
  Type(Box, "9");
  EXPECT_EQ(Box->text(), "9");
  QTest::keyClick(Box, Qt::Key_Backspace);
  EXPECT_EQ(Box->text(), "");
  QApplication::clipboard()->setText("42");
  QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Box->text(), "42");
  // Undo takes the pasted 42 back, so the box returns to the empty text it had before.
  QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Box->text(), "");
}

TEST_F(main_EditorTools, MACBoxesTypeLikeOneAddress)
{
  Select(Add("NAS", stSMB));
  const QList<QLineEdit*> WOL = W->AddressBoxGroup(W->edWOLMAC1);
  // The same fields as in the IPv4 table, for six boxes with two characters each: ABC becomes AB
  // and C. ":" moves on as "." does there. In the last row "-" is typed and G is dropped, as it is
  // no hexadecimal digit.
  const struct
  {
    int Box;
    const char* Before;
    const char* Keys;
    const char* After;
    int Focus;
  } Cases[] = {
      {0, "|||||", "ab", "|||||", -1},    // lower case is discarded
      {0, "|||||", "ABC", "AB|C||||", 1}, // a third character goes on in the next box
      {5, "|||||1", ":", "|||||1:", -1},  // ":" in the last box is typed
      {1, "|1|22||||", ":", "|1||||", 2}, // ":" moves on and empties the next box
      {5, "|||||12", "3", "|||||12", -1}, // full, and no box after it
      {2, "|||||", "-G9", "||-9|||", -1},
  };
  for (const auto& C : Cases) {
    const QStringList Before = QString(C.Before).split('|');
    // value() gives an empty text where a part is missing, and parts beyond the sixth are not
    // used.
    for (int i = 0; i < 6; ++i)
      WOL[i]->setText(Before.value(i));
    WOL[C.Box]->setFocus();
    WOL[C.Box]->end(false);
    Type(WOL[C.Box], C.Keys);
    EXPECT_EQ(Texts(WOL).join('|'), C.After) << C.Keys;
    EXPECT_EQ(W->focusWidget(), WOL[C.Focus < 0 ? C.Box : C.Focus]) << C.Keys;
  }
  WOL[0]->setText("AB");
  // The cursor steps between A and B and Delete removes the B, so editing keys get through a full
  // box.
  QTest::keyClick(WOL[0], Qt::Key_Left);
  QTest::keyClick(WOL[0], Qt::Key_Delete);
  EXPECT_EQ(WOL[0]->text(), "A");
}

TEST_F(main_EditorTools, PasteAndInsertFillTheirGroupAndStore)
{
  const qint32 Index = Add("NAS", stSMB);
  Select(Index);
  // Dashes are accepted as separators, and the record is stored with colons.
  QApplication::clipboard()->setText("00-11-22-33-44-55");
  W->btnPasteMAC1->click();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edWOLMAC1)).join(' '), "00 11 22 33 44 55");
  EXPECT_EQ(ShareList().Share(Index).WOLMac, "00:11:22:33:44:55");
  // The text contains no MAC address, so the boxes are filled with zeros and do not keep what they
  // had.
  QApplication::clipboard()->setText("xyz");
  W->btnPasteMAC->click();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountMAC1)).join(' '), "00 00 00 00 00 00");

  // The broadcast record is stored by the last box only, also when its number stays.
  for (const char* Before : {"10.0.0.1", "10.0.0.255"}) {
    ShareList().Share(Index).WOLBroadcast = Before;
    Select(Index);
    QStringList SeenWhileFilling;
    QList<QMetaObject::Connection> Spies;
    for (QLineEdit* Box : W->AddressBoxGroup(W->edWOLBroadcastIP1).mid(0, 3))
      Spies << QObject::connect(Box, &QLineEdit::textChanged,
                                [&] { SeenWhileFilling << ShareList().Share(Index).WOLBroadcast; });
    W->btnDefaultBroadcastIP->click();
    // The spies write to a list that ends with this round of the loop, so they must be gone before
    // it.
    for (const auto& Spy : Spies)
      QObject::disconnect(Spy);
    EXPECT_EQ(Texts(W->AddressBoxGroup(W->edWOLBroadcastIP1)).join('.'), "255.255.255.255");
    EXPECT_EQ(SeenWhileFilling, QStringList(3, Before)) << Before;
    EXPECT_EQ(ShareList().Share(Index).WOLBroadcast, "255.255.255.255") << Before;
    EXPECT_TRUE(LogLines().contains("Inserting IP address: 255.255.255.255")) << qPrintable(LogLines().join('\n'));
  }

  // Leading zeros go; a gateway address is followed by its MAC detection.
  QApplication::clipboard()->setText("gateway is 010.001.002.003 here");
  Log.Clear();
  W->btnAutomount_PasteIP->click();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountIPAddress1)).join('.'), "10.1.2.3");
  EXPECT_EQ(LogLines(),
            (QStringList{"Inserting IP address: 10.1.2.3", "Detecting MAC address based on IP address or servername",
                         "- Error: Unable to find or ping IP address or servername"}));
  // The lookup uses the address just inserted, in its shortened form, and gives up after one ping,
  // which the default answer reports as lost.
  EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 1 -w 1 -q -- 10.1.2.3"});

  // From the neighbour-table menu.
  Log.Clear();
  // The source of the address is told by the object passed in. An action from the neighbour menu
  // supplies its own text.
  W->InsertIPAddress(W->menuArpIPs->addAction("192.168.7.9"));
  // Only the first line is compared, because the MAC detection that follows a gateway address logs
  // as well.
  EXPECT_EQ(LogLines().value(0), "Inserting IP address from ARP menu list: 192.168.7.9");
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountIPAddress1)).join('.'), "192.168.7.9");
  Log.Clear();
  // This button is none of the known sources, so nothing is inserted and the log says why.
  W->InsertIPAddress(W->btnTestWOL);
  EXPECT_EQ(LogLines(), QStringList{"Inserting IP address: Failed, unknown IP address source"});
}

TEST_F(main_EditorTools, MACDetectionWithoutAnAnswerLeavesTheBoxes)
{
  Select(Add("NAS", stSMB, "10.9.8.7"));
  // Filled beforehand, so that boxes cleared or zeroed by the failed detection would be noticed.
  for (QLineEdit* Box : W->AddressBoxGroup(W->edWOLMAC1))
    Box->setText("AA");
  W->btnDetectMAC->click();
  EXPECT_EQ(LogLines(), (QStringList{"Detecting MAC address based on IP address or servername",
                                     "- Error: Unable to find or ping IP address or servername"}));
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edWOLMAC1)).join(':'), "AA:AA:AA:AA:AA:AA");
  EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 1 -w 1 -q -- 10.9.8.7"});

  // With no share selected there is no server to take an address from. The handler is then called
  // directly, with the button that tells it which group is meant.
  Select(-1);
  Log.Clear();
  W->btnClick_DetectMACAddress(W->btnDetectMAC);
  EXPECT_EQ(LogLines().value(1), "- Error: Not sure what to look for");
}

TEST_F(main_EditorTools, PingTestSaysWhatItFound)
{
  // A non-empty Answer makes the faked ping succeed. The first row expects no run at all, since a
  // blank address is refused before ping is started.
  const struct
  {
    const char *URL, *Answer, *Dialog, *LogLine;
    int Calls;
  } Cases[] = {
      {"", "", "Ping FAILED\nServer Address not defined", "Ping FAILED - Server Address not defined (blank)", 0},
      {"nas.local", "answered", "Successful Ping", "Ping Successful - Server: nas.local", 1},
      {"nas.local", "", "Ping FAILED", "Ping FAILED - Server : nas.local", 1},
  };
  for (const auto& C : Cases) {
    // One share at a time, so that each row starts with the new share at index 0.
    ShareList().Clear();
    Select(Add("NAS", stSMB, C.URL));
    Runner.ClearCalls();
    Runner.SetDefault(C.Answer[0] ? PingAnswered : PingLost, C.Answer[0] ? 0 : 1);
    Dialogs.clear();
    Log.Clear();
    W->btnPingTest->click();
    // Has to stop the test here, as the next lines read the first dialog.
    ASSERT_EQ(Dialogs.size(), 1) << C.URL;
    EXPECT_EQ(Dialogs[0].Caption, "Velkaro - PING");
    EXPECT_EQ(Dialogs[0].Text, C.Dialog);
    EXPECT_EQ(LogLines(), QStringList{C.LogLine});
    EXPECT_TRUE(Log.Entries.value(0).BlankLineBefore);
    EXPECT_EQ(Runner.Calls().size(), C.Calls) << C.URL;
  }
}

TEST_F(main_EditorTools, WakeOnLANTestSendsTheStoredRecord)
{
  QUdpSocket Receiver;
  // Port 0 lets the system pick a free port, which is read back below. Listening on any address
  // lets the receiver get broadcasts too.
  ASSERT_TRUE(Receiver.bind(QHostAddress::AnyIPv4, 0));
  const qint32 Index = Add("Box", stWOL);
  Select(Index);
  W->btnTestWOL->click();
  // Add sets a broadcast address but no MAC address, so the test stops at the first missing part
  // and sends nothing.
  EXPECT_EQ(LogLines(), QStringList{"Testing Wake on LAN: Unable to broadcast, incomplete info (MAC address missing)"});

  // A reference into the list: the record is changed behind the editor's back, so a packet that
  // arrives shows that the stored values were used and not the boxes. It is good as long as no
  // share is added or removed.
  TNetworkShare& S = ShareList().Share(Index);
  S.WOLMac = "00:11:22:33:44:55";
  S.WOLBroadcast = "127.255.255.255";
  S.WOLPort = Receiver.localPort();
  Log.Clear();
  W->btnTestWOL->click();
  EXPECT_EQ(LogLines(), QStringList{QString("Testing Wake on LAN:\n- MAC address :00:11:22:33:44:55\n- Broadcast   "
                                            ":127.255.255.255\n- Port number :%1")
                                        .arg(Receiver.localPort())});
  EXPECT_FALSE(Log.Entries.value(0).BlankLineBefore);
  // The datagram may be there already, in which case waiting for the next one would run into the
  // time limit.
  ASSERT_TRUE(Receiver.hasPendingDatagrams() || Receiver.waitForReadyRead(2000));
  // A Wake-on-LAN packet is 6 leading bytes and 16 times the 6 bytes of the MAC address: 6 + 96 =
  // 102.
  EXPECT_EQ(Receiver.receiveDatagram().data().size(), 102);

  S.WOLPort = 0; // refused by the system
  Log.Clear();
  W->btnTestWOL->click();
  EXPECT_EQ(LogLines().value(1), " --> Error sending WOL");
}

TEST_F(main_EditorTools, ScriptTestsRunTheirOwnScript)
{
  Select(Add("Run", stScript));
  W->edRunScript->setText("echo after > \"$HOME/after\"");
  W->edRunScriptBefore->setText("");
  // This button has an empty script and runs nothing, although the other box is filled. So the two
  // buttons do not share a script.
  W->btnTestScriptBefore->click();
  EXPECT_TRUE(Runner.Calls().isEmpty());
  W->btnTestScript->click();
  ASSERT_EQ(Runner.Calls().size(), 1);
  EXPECT_EQ(Runner.Calls()[0].Program, "/bin/sh");
  // The script goes to the shell as one argument, with $HOME still in it, so that the shell
  // expands it.
  EXPECT_EQ(Runner.Calls()[0].Arguments, (QStringList{"-c", "echo after > \"$HOME/after\""}));
  EXPECT_TRUE(LogLines().isEmpty() || !LogLines().last().contains("after"));
}

TEST_F(main_EditorTools, ServerPathListShowsTheServersPaths)
{
  const qint32 SMB = Add("Files", stSMB, "nas.local");
  const qint32 NFS = Add("Exports", stNFS, "nfs.local");
  const qint32 FTP = Add("FTP", stFTP, "ftp.local");
  // Answers according to the program. The smbclient output has two disks and an IPC entry, the
  // showmount output a heading and two exports, both out of order, so that the lists show what is
  // filtered and sorted.
  Runner.SetHandler([](const FakeProcessRunner::Call& C, ProcessResult& R) {
    R.Started = true;
    R.ExitCode = 0;
    if (C.Program == vlk_linux::SmbClient)
      R.Output = "Disk|media|\nDisk|Backup|\nIPC|IPC$|\n";
    else if (C.Program == vlk_linux::Showmount)
      R.Output = "Export list for nfs.local:\n/srv/b *\n/srv/a *\n";
    else if (C.Program.endsWith("ping"))
      R.Output = PingAnswered;
    return true;
  });
  const auto Items = [&] {
    QStringList L;
    for (int i = 0; i < W->cbServerPath->count(); ++i)
      L << W->cbServerPath->itemText(i);
    return L;
  };
  Select(SMB);
  W->cbServerPath->setEditText("/typed");
  // The typed path is in the box and in the record, so a change to either while the list is filled
  // would be seen.
  ShareList().Share(SMB).RemotePath = "/typed";
  // F4 opens the list, and the list is filled first.
  QTest::keyClick(W->cbServerPath, Qt::Key_F4);
  W->cbServerPath->hidePopup();
  // The IPC entry is left out, and the names are sorted and get a leading slash.
  EXPECT_EQ(Items(), (QStringList{"/Backup", "/media"}));
  EXPECT_EQ(W->cbServerPath->currentText(), "/typed");
  EXPECT_EQ(ShareList().Share(SMB).RemotePath, "/typed");

  Select(NFS);
  W->cbServerPathDropDown();
  // The heading and the client part after each path are gone, and the paths are sorted.
  EXPECT_EQ(Items(), (QStringList{"/srv/a", "/srv/b"}));
  Select(FTP);
  Runner.ClearCalls();
  W->cbServerPathDropDown();
  // The list of the share selected before must not remain. For FTP it is emptied and no program is
  // asked.
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST_F(main_EditorTools, DefaultPortMenu)
{
  // 1234 is no default port of any row, so it shows whether the port was touched: types without a
  // default keep it and have the item disabled. For WebDAV the port depends on SSL, 443 with it
  // and 80 without.
  const struct
  {
    TNetworkShareType Type;
    bool SSL;
    bool Enabled;
    int Port;
  } Cases[] = {{stSMB, false, false, 1234}, {stWebDav, true, true, 443}, {stWebDav, false, true, 80},
               {stFTP, false, true, 21},    {stSSHFS, false, true, 22},  {stSSH, false, true, 22},
               {stNFS, false, false, 1234}};
  for (const auto& C : Cases) {
    ShareList().Clear();
    const qint32 Index = Add("S", C.Type);
    ShareList().Share(Index).WebDavUseSSL = C.SSL;
    ShareList().Share(Index).Port = 1234;
    Select(Index);
    W->seServerPort->setValue(1234);
    Popups.clear();
    W->seServerPort->customContextMenuRequested(QPoint(1, 1));
    ASSERT_EQ(Popups.size(), 1);
    // The menu was only recorded and not opened. Whether its item is enabled is decided by this
    // signal, so it is sent by hand.
    emit W->PopupMenu_DefaultPort->aboutToShow();
    EXPECT_EQ(W->MenuItem_DefaultPort->isEnabled(), C.Enabled) << C.Type;
    // Called directly, which also works for a disabled item. For SMB and NFS the handler itself
    // has to leave the port alone.
    W->MenuItem_DefaultPortClick();
    EXPECT_EQ(W->seServerPort->value(), C.Port) << C.Type;
    EXPECT_EQ(ShareList().Share(Index).Port, C.Port) << C.Type;
  }
  Select(-1);
  emit W->PopupMenu_DefaultPort->aboutToShow();
  EXPECT_FALSE(W->MenuItem_DefaultPort->isEnabled());
}

TEST_F(main_EditorTools, FallbackListOffersSharesOfTheSameTypeWithoutOwnFallback)
{
  const qint32 Main = Add("Main", stSMB);
  const qint32 Spare = Add("Spare", stSMB);
  Add("Other type", stNFS);
  const qint32 Chained = Add("Chained", stSMB, "x", "{SOMEONE}");
  const qint32 Third = Add("Third", stSMB);
  // Main now refers to Third by its GUID, which the list has to turn into the matching row.
  ShareList().Share(Main).FallbackServerGUID = ShareList().Share(Third).ShareGUID;
  const auto Entries = [&] {
    QStringList L;
    // The data of a row is the share's index in the list, or -1 for none, and so differs from the
    // row number.
    for (int i = 0; i < W->cbFallbackServer->count(); ++i)
      L << W->cbFallbackServer->itemText(i) + "=" + W->cbFallbackServer->itemData(i).toString();
    return L;
  };
  Select(Main);
  W->FillFallbackServerList();
  // Main itself, the NFS share and Chained, which has a fallback of its own, are left out. Third
  // is in row 2, and Main's stored fallback makes it the current one.
  EXPECT_EQ(Entries(),
            (QStringList{"<none>=-1", QString("Spare  [SMB]=%1").arg(Spare), QString("Third  [SMB]=%1").arg(Third)}));
  EXPECT_EQ(W->cbFallbackServer->currentIndex(), 2);
  Q_UNUSED(Chained);

  // The fallback share got a fallback of its own meanwhile.
  ShareList().Share(Third).FallbackServerGUID = ShareList().Share(Spare).ShareGUID;
  W->FillFallbackServerList();
  EXPECT_EQ(W->cbFallbackServer->currentIndex(), 0);
  EXPECT_EQ(W->cbFallbackServer->currentText(), "<none>");

  Select(-1);
  W->FillFallbackServerList();
  EXPECT_EQ(Entries(), QStringList{"<none>=-1"});
}

TEST_F(main_EditorTools, MessagesOnlyWhileNotifying)
{
  // The mrOK comes from the fixture's dialog, so the answer is passed on to the caller.
  EXPECT_EQ(W->ShowMessageIfNotifying("Caption", "Text", mtInformation, TMsgDlgButtons{mbOK}), mrOK);
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0].Caption, "Caption");
  Preferences.ShowNotifications = false;
  // Without notifications no dialog is shown and mrNone is returned, which a caller can tell from
  // a real answer.
  EXPECT_EQ(W->ShowMessageIfNotifying("Caption", "Text", mtInformation, TMsgDlgButtons{mbOK}), mrNone);
  EXPECT_EQ(Dialogs.size(), 1);
}
