// The share editor's tools: address detection, tests, share browsing, port menu, fallbacks.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareBrowsing.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_NetworkTools.h"
#include "ui_main.h"

namespace {

// Hands the characters typed into an address box to its key filter. Keys that are no
// characters (Backspace, Delete, the arrows, Tab) and shortcuts (paste, undo) always pass:
// they edit the box rather than type into it.
class TAddressKeyFilter : public QObject
{
public:
  using TFilter = std::function<void(QObject* Sender, QChar& Key)>;
  // Parent owns the filter, so it lives as long as the form whose methods the callback uses. One
  // instance can serve several boxes, because the box that got the key is passed along with it.
  TAddressKeyFilter(QObject* Parent, TFilter Filter) : QObject(Parent), FFilter(std::move(Filter)) {}

protected:
  // Runs before the box handles the key. Returning true swallows the key press, returning false
  // lets the box process it as usual.
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() != QEvent::KeyPress)
      return false;
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
      return false;
    const QString Text = Key->text();
    // Control characters below 0x20 and Delete (0x7F) carry text too, so testing for empty text
    // alone would send Backspace (0x08) to the filter and have it rejected.
    if (Text.isEmpty() || Text.at(0).unicode() < 0x20 || Text.at(0).unicode() == 0x7F)
      return false;
    // The filter works on a copy and rejects a key by setting it to null. Replacing it with
    // another character has no effect on what is typed, since the box still handles the original
    // event.
    QChar Typed = Text.at(0);
    FFilter(Watched, Typed);
    return Typed.isNull();
  }

private:
  TFilter FFilter;
};

void FillAddressBoxes(const QList<QLineEdit*>& Boxes, const QStringList& Parts)
{
  // QStringList::value gives an empty string past the end, so boxes without a matching part are
  // emptied rather than left with an old value. With no parts at all, the whole group is cleared.
  for (int i = 0; i < Boxes.size(); ++i)
    Boxes[i]->setText(Parts.value(i));
}

// Sets the caret of Box at Position (clipped to its text), without a selection.
void PlaceCaret(QLineEdit* Box, int Position)
{
  Box->deselect();
  Box->setCursorPosition(std::min(Position, int(Box->text().size())));
}

} // namespace

// Must run before ConnectEditorTools, which connects signals of the port menu and its item created
// here.
void TVelkaro::SetUpEditorTools()
{
  menuArpIPs = new QMenu(this);
  menuArpIPs->setObjectName(QStringLiteral("menuArpIPs"));
  PopupMenu_DefaultPort = new QMenu(this);
  PopupMenu_DefaultPort->setObjectName(QStringLiteral("PopupMenu_DefaultPort"));
  MenuItem_DefaultPort = PopupMenu_DefaultPort->addAction(QStringLiteral("Default Port"));
  MenuItem_DefaultPort->setObjectName(QStringLiteral("MenuItem_DefaultPort"));
  // With this policy a right click raises customContextMenuRequested, which ConnectEditorTools
  // turns into a popup, instead of the widget's own context menu.
  seServerPort->setContextMenuPolicy(Qt::CustomContextMenu);
  btnAutomount_MacFromArp->setContextMenuPolicy(Qt::CustomContextMenu);
  // Both menus are opened through this one callable. QMenu::popup returns at once, so callers
  // carry on while the menu is still open.
  PopupMenuAtPointer = [](QMenu* Menu) { Menu->popup(QCursor::pos()); };
}

// Returns the whole group that holds Box, in reading order, whichever member is passed. Callers
// rely on that order: parts are written by position, and typing moves on to the following entry.
// An object outside the groups gives an empty list.
QList<QLineEdit*> TVelkaro::AddressBoxGroup(QObject* Box) const
{
  const QList<QList<QLineEdit*>> Groups{
      {edAutoMountIPAddress1, edAutoMountIPAddress2, edAutoMountIPAddress3, edAutoMountIPAddress4},
      {edAutoMountMAC1, edAutoMountMAC2, edAutoMountMAC3, edAutoMountMAC4, edAutoMountMAC5, edAutoMountMAC6},
      {edWOLMAC1, edWOLMAC2, edWOLMAC3, edWOLMAC4, edWOLMAC5, edWOLMAC6},
      {edWOLBroadcastIP1, edWOLBroadcastIP2, edWOLBroadcastIP3, edWOLBroadcastIP4}};
  for (const QList<QLineEdit*>& G : Groups)
    if (G.contains(Box))
      return G;
  return {};
}

QLineEdit* TVelkaro::NextAddressBox(QObject* Box) const
{
  const QList<QLineEdit*> Group = AddressBoxGroup(Box);
  const qsizetype At = Group.indexOf(Box);
  // An unknown box has index -1 and the last one has no successor; both give nullptr, which the
  // key filters take as nowhere to move on to.
  return At >= 0 && At + 1 < Group.size() ? Group[At + 1] : nullptr;
}

void TVelkaro::ConnectEditorTools()
{
  connect(btnAutomount_DetectMAC, &QPushButton::clicked, this,
          [this] { btnClick_DetectMACAddress(btnAutomount_DetectMAC); });
  connect(btnDetectMAC, &QPushButton::clicked, this, [this] { btnClick_DetectMACAddress(btnDetectMAC); });
  connect(btnAutomount_DefaultGateway, &QPushButton::clicked, this, [this] { btnAutomount_DefaultGatewayClick(); });
  connect(btnAutomount_MacFromArp, &QPushButton::clicked, this, [this] { btnAutomount_MacFromArpClick(); });
  // A right click reopens the list gathered by the last left click without reading the ARP table
  // again. Before the first lookup, or after an empty one, the menu has no entries and nothing
  // opens.
  connect(btnAutomount_MacFromArp, &QWidget::customContextMenuRequested, this, [this] {
    if (!menuArpIPs->isEmpty())
      PopupMenuAtPointer(menuArpIPs);
  });
  for (QPushButton* B : {btnAutomount_PasteIP, btnBroadcastIPPaste, btnDefaultBroadcastIP})
    connect(B, &QPushButton::clicked, this, [this, B] { InsertIPAddress(B); });
  connect(btnPasteMAC, &QPushButton::clicked, this, [this] { btnPasteMACClick(); });
  connect(btnPasteMAC1, &QPushButton::clicked, this, [this] { btnPasteMAC1Click(); });
  connect(btnPingTest, &QToolButton::clicked, this, [this] { btnPingTestClick(); });
  connect(btnTestWOL, &QPushButton::clicked, this, [this] { btnTestWOLClick(); });
  for (QToolButton* B : {btnTestScript, btnTestScriptBefore})
    connect(B, &QToolButton::clicked, this, [this, B] { btnTestScriptClick(B); });
  connect(seServerPort, &QWidget::customContextMenuRequested, this,
          [this] { PopupMenuAtPointer(PopupMenu_DefaultPort); });
  // aboutToShow fires just before the menu appears, so the item is enabled or disabled for the
  // share selected at that moment.
  connect(PopupMenu_DefaultPort, &QMenu::aboutToShow, this, [this] { PopupMenu_DefaultPortPopup(); });
  connect(MenuItem_DefaultPort, &QAction::triggered, this, [this] { MenuItem_DefaultPortClick(); });

  // One filter object covers both IPv4 groups; the handler finds the right neighbour through
  // NextAddressBox, so typing never runs from one group into the other.
  auto* IPFilter = new TAddressKeyFilter(this, [this](QObject* Box, QChar& Key) { edIPAddressKeyPress(Box, Key); });
  for (QLineEdit* Box : AddressBoxGroup(edAutoMountIPAddress1) + AddressBoxGroup(edWOLBroadcastIP1))
    Box->installEventFilter(IPFilter);
  auto* MACFilter = new TAddressKeyFilter(this, [this](QObject* Box, QChar& Key) { edMACKeyPress(Box, Key); });
  for (QLineEdit* Box : AddressBoxGroup(edAutoMountMAC1) + AddressBoxGroup(edWOLMAC1))
    Box->installEventFilter(MACFilter);

  // The list opens on a click on its arrow (the edit takes clicks on the text) or on F4 and Alt+Down.
  class TDropDownWatch : public QObject
  {
  public:
    TDropDownWatch(TVelkaro* Form) : QObject(Form), FForm(Form) {}

  protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
      // The filter sees the event before the combo box does, so the list is already refilled when
      // the box opens it. The event is passed on afterwards, as otherwise the list would not open.
      if (Event->type() == QEvent::MouseButtonPress) {
        FForm->cbServerPathDropDown();
      } else if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_F4 ||
            ((Key->key() == Qt::Key_Down || Key->key() == Qt::Key_Up) && (Key->modifiers() & Qt::AltModifier)))
          FForm->cbServerPathDropDown();
      }
      return false;
    }

  private:
    TVelkaro* FForm;
  };
  cbServerPath->installEventFilter(new TDropDownWatch(this));
}

// The button decides both where the address comes from and which boxes get the result:
// btnAutomount_DetectMAC reads the four IP boxes, btnDetectMAC uses the URL of the selected share.
// Any other sender, or btnDetectMAC with no share selected, is logged and ends the call.
void TVelkaro::btnClick_DetectMACAddress(QObject* Sender)
{
  // The all-zero address marks "not found". It stays in place when the ping fails or the lookup
  // finds nothing, so the single test further down covers both cases.
  QString MAC = QString::fromLatin1(ZeroMACAddress);
  AddToLog(QStringLiteral("Detecting MAC address based on IP address or servername"), true);
  QString Target;
  const qint32 Index = SelectedNodeIndex();
  if (Sender == btnAutomount_DetectMAC) {
    QStringList Parts;
    for (QLineEdit* Box : AddressBoxGroup(edAutoMountIPAddress1))
      Parts << Box->text();
    Target = Parts.join(u'.');
  } else if (Sender == btnDetectMAC && Index >= 0) {
    Target = ShareList().Share(Index).URL;
  } else {
    AddToLog(QStringLiteral("- Error: Not sure what to look for"), false);
    return;
  }
  if (Ping(Target, Preferences.FastPing, Preferences.FastPing))
    GetMACAddress(MAC, Target, true);
  if (MAC == QLatin1String(ZeroMACAddress)) {
    AddToLog(QStringLiteral("- Error: Unable to find or ping IP address or servername"), false);
    return;
  }
  AddToLog(QStringLiteral("- IP address or servername: ") + Target + QStringLiteral("\n  Found MAC: ") + MAC, false);
  QString Normal;
  QStringList Parts;
  NormalizeMAC(Normal, MAC, Parts);
  // Keeps the six box changes from being stored one at a time; the flag has to be back at 0 before
  // ControlsToShare stores the complete address once.
  UpdatingControls = 3;
  FillAddressBoxes(AddressBoxGroup(Sender == btnAutomount_DetectMAC ? edAutoMountMAC1 : edWOLMAC1), Parts);
  UpdatingControls = 0;
  ControlsToShare();
}

// First must belong to one of the four-box IPv4 groups, because indexes 0 to 3 are used unchecked.
// Missing parts empty their boxes.
void TVelkaro::FillIPv4Boxes(QLineEdit* First, const QStringList& Parts)
{
  const QList<QLineEdit*> Boxes = AddressBoxGroup(First);
  // Only the last box's change stores, so that no half-filled address is stored.
  UpdatingControls = 3;
  for (int i = 0; i < 3; ++i)
    Boxes[i]->setText(Parts.value(i));
  UpdatingControls = 0;
  // An unchanged last box raises no change: the store it would have made is made here.
  if (Boxes[3]->text() == Parts.value(3))
    ControlsToShare();
  else
    Boxes[3]->setText(Parts.value(3));
}

void TVelkaro::btnAutomount_DefaultGatewayClick()
{
  QString IP;
  QStringList Parts;
  GetDefaultGatewayParts(IP, Parts);
  AddToLog(QStringLiteral("Attempting to retrieve IPv4 address of Default Gateway. Found: ") + IP, true);
  FillIPv4Boxes(edAutoMountIPAddress1, Parts);
  // Runs after the boxes are filled, since the detection reads its target from them.
  btnClick_DetectMACAddress(btnAutomount_DetectMAC);
}

void TVelkaro::btnAutomount_MacFromArpClick()
{
  QString Addresses;
  GetARPAddressList(Addresses, false);
  // Skipping empty parts keeps a trailing line break from becoming a blank menu entry, and makes
  // an empty answer an empty list.
  const QStringList Lines = Addresses.split(u'\n', Qt::SkipEmptyParts);
  // Cleared even when the new list turns out empty, so a later right click cannot offer addresses
  // from an earlier lookup. Clearing also deletes the old actions, which the menu owns, along with
  // their connections.
  menuArpIPs->clear();
  if (Lines.isEmpty()) {
    ShowMessageIfNotifying(QStringLiteral("Arp returned empty list"),
                           QStringLiteral("Unable to retrieve IP addresses from ARP table"), mtInformation,
                           TMsgDlgButtons{mbOK});
    return;
  }
  for (const QString& Line : Lines) {
    QAction* Item = menuArpIPs->addAction(Line);
    connect(Item, &QAction::triggered, this, [this, Item] { InsertIPAddress(Item); });
  }
  PopupMenuAtPointer(menuArpIPs);
}

// Serves the ARP menu entries, two paste buttons and the default broadcast button. The sender
// picks the source text first, then the group of boxes to fill.
void TVelkaro::InsertIPAddress(QObject* Sender)
{
  QString Source;
  auto* MenuItem = qobject_cast<QAction*>(Sender);
  // Actions added by text are children of their menu, so the parent check accepts ARP entries and
  // turns away any other action.
  if (MenuItem && MenuItem->parent() == menuArpIPs)
    Source = MenuItem->text();
  else if (Sender == btnAutomount_PasteIP || Sender == btnBroadcastIPPaste)
    Source = QApplication::clipboard()->text();
  else if (Sender == btnDefaultBroadcastIP)
    Source = QStringLiteral("255.255.255.255");
  else {
    AddToLog(QStringLiteral("Inserting IP address: Failed, unknown IP address source"), true);
    return;
  }
  QString IP;
  QStringList Parts;
  ExtractIPv4(IP, Source, Parts, false);
  AddToLog(QStringLiteral("Inserting IP address") + (MenuItem ? QStringLiteral(" from ARP menu list") : QString()) +
               QStringLiteral(": ") + IP,
           true);
  // Broadcast addresses stop here without MAC detection, as such an address does not belong to a
  // single host. The other sources go on to look up the MAC of the address just filled in.
  if (Sender == btnBroadcastIPPaste || Sender == btnDefaultBroadcastIP) {
    FillIPv4Boxes(edWOLBroadcastIP1, Parts);
    return;
  }
  FillIPv4Boxes(edAutoMountIPAddress1, Parts);
  btnClick_DetectMACAddress(btnAutomount_DetectMAC);
}

void TVelkaro::PasteMACInto(QLineEdit* First)
{
  QString MAC;
  QStringList Parts;
  NormalizeMAC(MAC, QApplication::clipboard()->text(), Parts);
  // The boxes are filled without raising UpdatingControls, so each one that changes signals it as
  // if typed.
  FillAddressBoxes(AddressBoxGroup(First), Parts);
}

void TVelkaro::btnPasteMACClick()
{
  PasteMACInto(edAutoMountMAC1);
}

void TVelkaro::btnPasteMAC1Click()
{
  PasteMACInto(edWOLMAC1);
}

// Setting Key to null rejects the character; leaving it alone lets the box insert it. Digits that
// no longer fit are carried into the next box, so an address can be typed in one go.
void TVelkaro::edIPAddressKeyPress(QObject* Sender, QChar& Key)
{
  auto* Box = qobject_cast<QLineEdit*>(Sender);
  if (!Box)
    return;
  if (Key != u'.' && !(Key >= u'0' && Key <= u'9')) {
    Key = QChar();
    return;
  }
  // Typing replaces a selection, but the length and range tests below look at the box text.
  // Clearing first keeps a selected "192" from making the new digit count as a fourth one. The
  // whole box is emptied, even if just part of it was selected.
  if (Box->hasSelectedText())
    Box->clear();
  QLineEdit* Next = NextAddressBox(Box);
  // A dot finishes this number: focus moves to the next box, which is emptied for the new one, and
  // the dot itself is dropped.
  if (Key == u'.' && Next) {
    Next->setFocus();
    Next->clear();
    PlaceCaret(Next, 3);
    Key = QChar();
    return;
  }
  bool IsNumber = false;
  const int Value = (Box->text() + Key).toInt(&IsNumber);
  // The digit is judged as if appended to the text. "25" and 6 would make 256, so 25 stays and 6
  // starts the next box; "192" and 1 overflows by length. "19" and 2 gives 192 and is typed
  // normally. In the last box the surplus digit is discarded.
  if (IsNumber && (Box->text().size() > 2 || Value > 255)) {
    if (Next) {
      Next->setText(QString(Key));
      Next->setFocus();
      PlaceCaret(Next, 3);
    }
    Key = QChar();
  }
}

void TVelkaro::edMACKeyPress(QObject* Sender, QChar& Key)
{
  auto* Box = qobject_cast<QLineEdit*>(Sender);
  if (!Box)
    return;
  if (Key != u'-' && Key != u':' && !(Key >= u'0' && Key <= u'9') && !(Key >= u'A' && Key <= u'F')) {
    Key = QChar();
    return;
  }
  // Same reason as for IP boxes: a selected pair would otherwise count as full and push the new
  // character into the next box.
  if (Box->hasSelectedText())
    Box->clear();
  QLineEdit* Next = NextAddressBox(Box);
  if (Key == u':' && Next) {
    Next->setFocus();
    Next->clear();
    Key = QChar();
    return;
  }
  // A byte takes two characters, so with "AB" in the box a typed C becomes the start of the next
  // one. In the last box it is dropped.
  if (Box->text().size() >= 2) {
    if (Next) {
      Next->setText(QString(Key));
      Next->setFocus();
      PlaceCaret(Next, 2);
    }
    Key = QChar();
  }
}

// Results are shown through ShowMessageDlg directly, so the user who asked for the test gets an
// answer even with notifications turned off. An empty address is reported separately, without
// trying a ping.
void TVelkaro::btnPingTestClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0)
    return;
  const QString URL = ShareList().Share(Index).URL;
  const QString Caption = QStringLiteral("Velkaro - PING");
  if (URL.isEmpty()) {
    ShowMessageDlg(Caption, QStringLiteral("Ping FAILED\nServer Address not defined"), mtInformation,
                   TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("Ping FAILED - Server Address not defined (blank)"), true);
  } else if (Ping(URL, Preferences.FastPing, Preferences.FastPing)) {
    ShowMessageDlg(Caption, QStringLiteral("Successful Ping"), mtInformation, TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("Ping Successful - Server: ") + URL, true);
  } else {
    ShowMessageDlg(Caption, QStringLiteral("Ping FAILED"), mtInformation, TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("Ping FAILED - Server : ") + URL, true);
  }
}

void TVelkaro::btnTestWOLClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0)
    return;
  const TNetworkShare S = ShareList().Share(Index);
  // An all-zero MAC counts as missing, just like an empty one, so no packet is sent for it.
  if (S.WOLMac.isEmpty() || S.WOLMac == QLatin1String(ZeroMACAddress)) {
    AddToLog(QStringLiteral("Testing Wake on LAN: Unable to broadcast, incomplete info (MAC address missing)"), true);
    return;
  }
  AddToLog(QStringLiteral("Testing Wake on LAN:\n- MAC address :") + S.WOLMac + QStringLiteral("\n- Broadcast   :") +
               S.WOLBroadcast + QStringLiteral("\n- Port number :") + QString::number(S.WOLPort),
           false);
  if (!WakeOnLAN(S.WOLMac, S.WOLBroadcast, S.WOLPort))
    AddToLog(QStringLiteral(" --> Error sending WOL"), false);
}

// Runs the text now in the box belonging to the pressed button. Going through sh -c lets the
// command use shell syntax such as pipes, quotes and variables.
void TVelkaro::btnTestScriptClick(QObject* Sender)
{
  QString Script;
  if (Sender == btnTestScript)
    Script = edRunScript->text();
  else if (Sender == btnTestScriptBefore)
    Script = edRunScriptBefore->text();
  // The user's own command: running it is the point.
  if (!Script.isEmpty())
    Processes().Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script});
}

// Refills the list for the selected share each time it is about to open. Only NFS and SMB shares
// are queried; for other types, or with no selection, the list ends up empty.
void TVelkaro::cbServerPathDropDown()
{
  QString Paths;
  const qint32 Index = SelectedNodeIndex();
  if (Index >= 0) {
    const TNetworkShare S = ShareList().Share(Index);
    if (S.ShareType == stNFS)
      GetNFSExportsOfServer(Paths, S);
    else if (S.ShareType == stSMB)
      GetSMBSharesOfServer(Paths, S);
  }
  // The list changes, the typed path stays: nothing here is a change of the user's.
  const QString Typed = cbServerPath->currentText();
  // Clearing, filling and restoring all change the combo box, so the flag stays up until the typed
  // path is back in place.
  UpdatingControls = 2;
  cbServerPath->clear();
  cbServerPath->addItems(Paths.split(u'\n', Qt::SkipEmptyParts));
  // Adding items to an empty combo box makes the first one current and puts its text into the
  // edit. Deselecting it, then restoring the text saved before the clear, keeps the user's path.
  cbServerPath->setCurrentIndex(-1);
  cbServerPath->setEditText(Typed);
  UpdatingControls = 0;
}

void TVelkaro::PopupMenu_DefaultPortPopup()
{
  const qint32 Index = SelectedNodeIndex();
  const TNetworkShareType Type = Index >= 0 ? ShareList().Share(Index).ShareType : stUndefined;
  // These types must match the cases in MenuItem_DefaultPortClick: a type enabled here without a
  // case there would give an item that does nothing.
  MenuItem_DefaultPort->setEnabled(Index >= 0 &&
                                   (Type == stWebDav || Type == stFTP || Type == stSSHFS || Type == stSSH));
}

void TVelkaro::MenuItem_DefaultPortClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0)
    return;
  const TNetworkShare& S = ShareList().Share(Index);
  switch (S.ShareType) {
  case stWebDav:
    // WebDAV is the one type with two defaults: 443 with SSL, 80 without. The value goes into the
    // spin box, as if the user had entered it.
    seServerPort->setValue(S.WebDavUseSSL ? 443 : 80);
    break;
  case stFTP:
    seServerPort->setValue(21);
    break;
  case stSSHFS:
  case stSSH:
    seServerPort->setValue(22);
    break;
  default:
    break;
  }
}

TModalResult TVelkaro::ShowMessageIfNotifying(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                              TMsgDlgButtons Buttons)
{
  // mrNone here means the message was never shown, so a caller asking a question must not take it
  // for an answer.
  if (!Preferences.ShowNotifications)
    return mrNone;
  return ShowMessageDlg(Caption, Msg, DlgType, Buttons);
}
