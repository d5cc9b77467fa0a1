// The share editor: every control of the two tabs stores into the selected share at once.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareEditorRules.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_control_helpers.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/PlatformPaths.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_NetworkTools.h"
#include "ui_main.h"

namespace {

// The password edit masks with "*", whatever the style would draw.
class TPasswordStyle : public QProxyStyle
{
public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override
  {
    if (Hint == SH_LineEdit_PasswordCharacter)
      return '*';
    // Hints other than the password character go to the base style, so the edit otherwise keeps
    // the look of the application style.
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

// Glyphs of the icon font, with plain symbols where the font is not installed.
constexpr ushort GlyphClear = 0xE913;
constexpr ushort GlyphPasswordHidden = 0xE9CE;
constexpr ushort GlyphPasswordShown = 0xE9D1;
constexpr ushort GlyphFolder = 0xE90C;
constexpr ushort GlyphWarning = 0xE90F;

// Asks the font database on each call instead of keeping the answer, so a font registered after
// start-up counts from the next UseGlyph on.
bool IconFontInstalled()
{
  return QFontDatabase::families().contains(QStringLiteral("Velkaro"));
}

// Gives only the text. With the icon font installed it is a private code point that an ordinary
// font cannot draw, so the control must carry that font too; UseGlyph sets both under the same
// condition.
QString Glyph(ushort Code)
{
  if (IconFontInstalled())
    return QString(QChar(Code));
  switch (Code) {
  case GlyphClear:
    return QStringLiteral("\u232B");
  case GlyphPasswordHidden:
    return QStringLiteral("\u25E1");
  case GlyphPasswordShown:
    return QStringLiteral("\u25C9");
  case GlyphFolder:
    return QStringLiteral("\u2026");
  case GlyphWarning:
    return QStringLiteral("\u26A0");
  // A glyph without a plain symbol here comes out as its raw code point, so a new Glyph constant
  // needs its own case above to stay readable without the font.
  default:
    return QString(QChar(Code));
  }
}

// Changes the family of the control's own font and keeps its size and weight. Calling it again on
// the same control is fine, which UpdatePasswordEye relies on. A widget that is neither a label
// nor a button gets the font but no text.
void UseGlyph(QWidget* Control, ushort Code)
{
  if (IconFontInstalled()) {
    QFont F = Control->font();
    F.setFamily(QStringLiteral("Velkaro"));
    Control->setFont(F);
  }
  if (auto* L = qobject_cast<QLabel*>(Control))
    L->setText(Glyph(Code));
  else if (auto* B = qobject_cast<QAbstractButton*>(Control))
    B->setText(Glyph(Code));
}

QString Quoted(const QString& Text)
{
  return u'"' + Text + u'"';
}

// The parts of the boxes of an address group joined with Separator.
QString JoinBoxes(const QList<QLineEdit*>& Boxes, QChar Separator)
{
  // The parts go in as typed, without a check, and an empty box still gets its separator: the
  // boxes 192, 168, nothing and 1 joined with a dot give "192.168..1". The result has as many
  // separators as there are boxes less one.
  QStringList Parts;
  for (const QLineEdit* B : Boxes)
    Parts << B->text();
  return Parts.join(Separator);
}

// Rewriting an unchanged text would move the caret of a user who is typing there (a
// status report shows the selected share again); an unchanged text raises no change anyway.
void ShowText(QLineEdit* Edit, const QString& Text)
{
  if (Edit->text() != Text)
    Edit->setText(Text);
}

// Parts may be shorter than Boxes: value(i) gives an empty text past the end, so boxes without a
// part are emptied rather than left with the digits of the share shown before.
void FillBoxes(const QList<QLineEdit*>& Boxes, const QStringList& Parts)
{
  for (int i = 0; i < Boxes.size(); ++i)
    ShowText(Boxes[i], Parts.value(i));
}

// Splits a stored address for FillBoxes. Only the list of parts is used; the joined form that
// NormalizeMAC also fills is dropped.
QStringList MACParts(const QString& Text)
{
  QString MAC;
  QStringList Parts;
  NormalizeMAC(MAC, Text, Parts);
  return Parts;
}

QStringList IPv4Parts(const QString& Text)
{
  QString IP;
  QStringList Parts;
  ExtractIPv4(IP, Text, Parts, false);
  return Parts;
}

} // namespace

// Copies the widget pointers of the form into the members that the other methods use, then sets
// what the form itself does not. FUi must hold a form that is already built, and this must run
// before the first ShareToControls or ControlsToShare.
void TVelkaro::SetUpShareEditor()
{
  Ui::TVelkaro& U = *FUi;
  lblMenuTitle = U.lblMenuTitle;
  btnClearMenuTitle = U.btnClearMenuTitle;
  lblMounted = U.lblMounted;
  lblEntryType = U.lblEntryType;
  cbEntryIsNetworkshare = U.cbEntryIsNetworkshare;
  cbEntryIsSeparator = U.cbEntryIsSeparator;
  cbSeparatorHasHorizontalLine = U.cbSeparatorHasHorizontalLine;
  cbSeparatorIsSubMenu = U.cbSeparatorIsSubMenu;
  ScrollBoxBasicSettings = U.ScrollBoxBasicSettings;
  pnBasicSettings = U.pnBasicSettings;
  lblBasicOptions = U.lblBasicOptions;
  lblShareType = U.lblShareType;
  bevelLine1 = U.bevelLine1;
  lblGenericOptions = U.lblGenericOptions;
  cbEnableAutoMenuTitle = U.cbEnableAutoMenuTitle;
  cbAutoNameShareType = U.cbAutoNameShareType;
  cbAutoNameServerPath = U.cbAutoNameServerPath;
  cbAutoNameServerName = U.cbAutoNameServerName;
  cbAutoNameWakeOnLAN = U.cbAutoNameWakeOnLAN;
  lblAutoName_Example = U.lblAutoName_Example;
  lblAutoName_SMB = U.lblAutoName_SMB;
  lblAutoName_ServerPath = U.lblAutoName_ServerPath;
  lblAutoName_ServerAddress = U.lblAutoName_ServerAddress;
  lblAutoName_WOL = U.lblAutoName_WOL;
  cbAutoMount_AtStartup = U.cbAutoMount_AtStartup;
  lblOnMount = U.lblOnMount;
  cbRevealOnMount = U.cbRevealOnMount;
  cbHideDesktopIcon = U.cbHideDesktopIcon;
  bevelLine2 = U.bevelLine2;
  lblWOLorRunScript = U.lblWOLorRunScript;
  lblServerAddress = U.lblServerAddress;
  edServerAddress = U.edServerAddress;
  btnClearServerAddress = U.btnClearServerAddress;
  btnPingTest = U.btnPingTest;
  lblServerPort = U.lblServerPort;
  seServerPort = U.seServerPort;
  cbUseSSL = U.cbUseSSL;
  lblServerPath = U.lblServerPath;
  cbServerPath = U.cbServerPath;
  lblDomain = U.lblDomain;
  edDomain = U.edDomain;
  btnClearDomain = U.btnClearDomain;
  bevelLine3 = U.bevelLine3;
  lblUseLogin = U.lblUseLogin;
  cbUseLogin = U.cbUseLogin;
  lblLoginUsername = U.lblLoginUsername;
  edLoginUsername = U.edLoginUsername;
  btnClearUsername = U.btnClearUsername;
  lblLoginPassword = U.lblLoginPassword;
  edLoginPassword = U.edLoginPassword;
  lblShowHidePassword = U.lblShowHidePassword;
  btnClearPassword = U.btnClearPassword;
  btnInstallSSHKeys = U.btnInstallSSHKeys;
  bevelLine4 = U.bevelLine4;
  pnShareWarning = U.pnShareWarning;
  lblWarningIcon = U.lblWarningIcon;
  lblWarning_Explain = U.lblWarning_Explain;
  lblWarning_Explain_SeeAlso = U.lblWarning_Explain_SeeAlso;
  lblWarning_Explain_URL1 = U.lblWarning_Explain_URL1;
  lblWarning_Explain_URL2 = U.lblWarning_Explain_URL2;
  pnAdvSettings = U.pnAdvSettings;
  lblAdvancedOptions = U.lblAdvancedOptions;
  cbAutoMount_AtNetworkChange = U.cbAutoMount_AtNetworkChange;
  cbSpecificMACAddress = U.cbSpecificMACAddress;
  lblMACNeededForMount = U.lblMACNeededForMount;
  pnAutomountMACAddress = U.pnAutomountMACAddress;
  edAutoMountMAC1 = U.edAutoMountMAC1;
  edAutoMountMAC2 = U.edAutoMountMAC2;
  edAutoMountMAC3 = U.edAutoMountMAC3;
  edAutoMountMAC4 = U.edAutoMountMAC4;
  edAutoMountMAC5 = U.edAutoMountMAC5;
  edAutoMountMAC6 = U.edAutoMountMAC6;
  btnPasteMAC = U.btnPasteMAC;
  pnAutomountMACAddress_Find = U.pnAutomountMACAddress_Find;
  lblAutoMount_IP = U.lblAutoMount_IP;
  pnIPAddress = U.pnIPAddress;
  edAutoMountIPAddress1 = U.edAutoMountIPAddress1;
  edAutoMountIPAddress2 = U.edAutoMountIPAddress2;
  edAutoMountIPAddress3 = U.edAutoMountIPAddress3;
  edAutoMountIPAddress4 = U.edAutoMountIPAddress4;
  btnAutomount_PasteIP = U.btnAutomount_PasteIP;
  btnAutomount_DetectMAC = U.btnAutomount_DetectMAC;
  lblAutoMount_FindMAC = U.lblAutoMount_FindMAC;
  btnAutomount_MacFromArp = U.btnAutomount_MacFromArp;
  btnAutomount_DefaultGateway = U.btnAutomount_DefaultGateway;
  lblMaxMountAttempts = U.lblMaxMountAttempts;
  seMaxMountAttempts = U.seMaxMountAttempts;
  lblMaxMountAttemptsExplain = U.lblMaxMountAttemptsExplain;
  bevelLine5 = U.bevelLine5;
  lblAdvMountOptions = U.lblAdvMountOptions;
  pnMountStyle = U.pnMountStyle;
  lblMountStyle = U.lblMountStyle;
  rbMountStyle_System = U.rbMountStyle_System;
  rbMountStyle_Commandline = U.rbMountStyle_Commandline;
  lblOptions = U.lblOptions;
  edOptions = U.edOptions;
  btnClearOptions = U.btnClearOptions;
  lblCustomMountPath = U.lblCustomMountPath;
  pnMountPath = U.pnMountPath;
  rbStandardMount = U.rbStandardMount;
  rbCustomMount = U.rbCustomMount;
  edCustomMountPath = U.edCustomMountPath;
  btnSelectCustomMountDir = U.btnSelectCustomMountDir;
  cbCustomDoNotCreateMountSubDir = U.cbCustomDoNotCreateMountSubDir;
  cbMountReadOnly = U.cbMountReadOnly;
  bevelLine6 = U.bevelLine6;
  lblEtraMountOptions = U.lblEtraMountOptions;
  cbRunScriptBeforeMount = U.cbRunScriptBeforeMount;
  edRunScriptBefore = U.edRunScriptBefore;
  btnClearScriptBefore = U.btnClearScriptBefore;
  btnClearTemplateTitle = U.btnClearTemplateTitle;
  btnClearAdminContact = U.btnClearAdminContact;
  btnTestScriptBefore = U.btnTestScriptBefore;
  cbRunScriptAfterMount = U.cbRunScriptAfterMount;
  edRunScript = U.edRunScript;
  btnClearScript = U.btnClearScript;
  btnTestScript = U.btnTestScript;
  cbPingBeforeMount = U.cbPingBeforeMount;
  cbMountDelayEnabled = U.cbMountDelayEnabled;
  seMountDelay = U.seMountDelay;
  lblMountDelay = U.lblMountDelay;
  cbSendWOLbeforeMount = U.cbSendWOLbeforeMount;
  pnWakeOnLAN = U.pnWakeOnLAN;
  lblWOLMAC = U.lblWOLMAC;
  edWOLMAC1 = U.edWOLMAC1;
  edWOLMAC2 = U.edWOLMAC2;
  edWOLMAC3 = U.edWOLMAC3;
  edWOLMAC4 = U.edWOLMAC4;
  edWOLMAC5 = U.edWOLMAC5;
  edWOLMAC6 = U.edWOLMAC6;
  btnPasteMAC1 = U.btnPasteMAC1;
  btnDetectMAC = U.btnDetectMAC;
  lblWOLBroadcast = U.lblWOLBroadcast;
  edWOLBroadcastIP1 = U.edWOLBroadcastIP1;
  edWOLBroadcastIP2 = U.edWOLBroadcastIP2;
  edWOLBroadcastIP3 = U.edWOLBroadcastIP3;
  edWOLBroadcastIP4 = U.edWOLBroadcastIP4;
  btnBroadcastIPPaste = U.btnBroadcastIPPaste;
  btnDefaultBroadcastIP = U.btnDefaultBroadcastIP;
  lblWOLPort = U.lblWOLPort;
  seWakeOnLANPort = U.seWakeOnLANPort;
  btnDefaultIPPort = U.btnDefaultIPPort;
  btnTestWOL = U.btnTestWOL;
  cbFallbackServerEnabled = U.cbFallbackServerEnabled;
  cbFallbackServer = U.cbFallbackServer;
  cbAllowForcedUnMount = U.cbAllowForcedUnMount;
  lblNotes = U.lblNotes;
  memoNotes = U.memoNotes;
  lblCurrentShare_GUIDlabel = U.lblCurrentShare_GUIDlabel;
  lblCurrentShare_GUID = U.lblCurrentShare_GUID;
  lblCurrentShare_MountingPathLabel = U.lblCurrentShare_MountingPathLabel;
  lblCurrentShare_Path = U.lblCurrentShare_Path;
  pnShareDetailsDummy = U.pnShareDetailsDummy;
  lblMenuGroup = U.lblMenuGroup;

  // The last two belong to edits of the preferences, not of a share. ClearButtonClick pairs each
  // of these ten labels with its edit, so a new clear label needs an entry in both places.
  for (QLabel* L : {btnClearMenuTitle, btnClearServerAddress, btnClearDomain, btnClearUsername, btnClearPassword,
                    btnClearOptions, btnClearScript, btnClearScriptBefore, btnClearTemplateTitle, btnClearAdminContact})
    UseGlyph(L, GlyphClear);
  UseGlyph(btnSelectCustomMountDir, GlyphFolder);
  UseGlyph(lblWarningIcon, GlyphWarning);
  UseGlyph(lblShowHidePassword, GlyphPasswordHidden);
  for (QLabel* L : {lblWarning_Explain_URL1, lblWarning_Explain_URL2}) {
    QFont F = L->font();
    F.setUnderline(true);
    L->setFont(F);
    QPalette P = L->palette();
    // The label draws plain text with the WindowText colour, so the link colour is put under that
    // role. The text is just a caption; the address itself is kept in the tool tip, see
    // UpdateShareWarning.
    P.setColor(QPalette::WindowText, P.color(QPalette::Link));
    L->setPalette(P);
  }
  // The option boxes of the automatic title follow its master box.
  for (QCheckBox* B : {cbAutoNameServerName, cbAutoNameServerPath, cbAutoNameShareType, cbAutoNameWakeOnLAN})
    B->setEnabled(false);
  // Entry 0 stands for no fallback throughout: its data is -1, while the other entries carry the
  // index of a share. FillFallbackServerList rebuilds the list with the same first entry.
  cbFallbackServer->addItem(QStringLiteral("<none>"), -1);

  auto* PasswordStyle = new TPasswordStyle();
  // setStyle does not take ownership of a style, so the edit is made its parent and deletes it
  // along with itself.
  PasswordStyle->setParent(edLoginPassword);
  edLoginPassword->setStyle(PasswordStyle);

  // Until a share is shown: the details pages, no menu-group placeholder, no warning.
  pnShareDetailsDummy->setVisible(false);
  pnShareWarning->setVisible(false);
  lblMounted->setVisible(false);
  for (QWidget* W :
       {static_cast<QWidget*>(lblCurrentShare_GUIDlabel), static_cast<QWidget*>(lblCurrentShare_GUID),
        static_cast<QWidget*>(lblCurrentShare_MountingPathLabel), static_cast<QWidget*>(lblCurrentShare_Path)})
    W->setVisible(false);
}

namespace {

QList<QLineEdit*> Boxes(std::initializer_list<QLineEdit*> List)
{
  return QList<QLineEdit*>(List);
}

// Caption texts that follow the share type.
struct TTypeCaptions
{
  QString MountTest;
  bool TestUnMountShown;
  QString MountDelay;
  QString ScriptAfter;
  QString ScriptBefore;
};

// Wake-on-LAN and script shares get their own captions and no unmount test. The default serves the
// remaining types, menu groups and undefined shares included.
TTypeCaptions CaptionsFor(TNetworkShareType Type)
{
  switch (Type) {
  case stWOL:
    return {QStringLiteral("Test WOL"), false, QStringLiteral("Script Delay"), QStringLiteral("Script after WOL"),
            QStringLiteral("Script before WOL")};
  case stScript:
    return {QStringLiteral("Test Script"), false, QStringLiteral("Script Delay"), QStringLiteral("Script to execute"),
            QStringLiteral("Run script before mount:")};
  default:
    return {QStringLiteral("Test Mount"), true, QStringLiteral("Mount Delay"),
            QStringLiteral("Run script after mount:"), QStringLiteral("Run script before mount:")};
  }
}

} // namespace

// Shows the record of the selected share. UpdatingControls is set before the first setter, so the
// change signals raised here end at the guard of ControlsToShare instead of writing a half-shown
// record back. With no share selected the controls stay as they are and the flag is released
// again.
void TVelkaro::ShareToControls()
{
  UpdatingControls = 2;
  AddToLog(QStringLiteral("Updating Controls to show selected Share Details"), false);
  const qint32 N = SelectedNodeIndex();
  if (N < 0) {
    UpdatingControls = 0;
    return;
  }
  // A copy, not a reference: the values shown stay the same from the first setter to the last,
  // whatever the handlers do that run in between.
  const TNetworkShare S = ShareList().Share(N);
  const TNetworkShareType Type = ValidShareType(S.ShareType);

  ShowControlsForShareType(Type);

  pnShareTitle->setVisible(true);
  pcShareDetails->setVisible(Type != stSeparator);
  // isHidden() tells whether this widget itself was hidden. isVisible() would also be false while
  // a parent is not on screen, and the placeholder would then appear beside a share that has
  // details.
  pnShareDetailsDummy->setVisible(pcShareDetails->isHidden());

  cbEnabled->setChecked(S.Enabled);
  ShowText(edMenuTitle, S.MenuTitle);
  cbEntryIsSeparator->setChecked(Type == stSeparator);
  cbEntryIsNetworkshare->setChecked(Type != stSeparator);
  cbSeparatorHasHorizontalLine->setEnabled(cbEntryIsSeparator->isChecked());
  cbSeparatorHasHorizontalLine->setChecked(S.SeparatorLine);
  // A menu group can be a submenu only if it has a title, and the test reads the edit, so the
  // title has to be shown before this line.
  cbSeparatorIsSubMenu->setEnabled(cbEntryIsSeparator->isChecked() && !edMenuTitle->text().isEmpty());
  cbSeparatorIsSubMenu->setChecked(S.SeparatorIsSubMenu);
  lblMounted->setVisible(S.Mounted);
  // The box offers no menu-group entry: a menu group shows "Undefined", which is what
  // it becomes when it is turned into a network share.
  cbShareType->setCurrentIndex(Type == stSeparator ? int(stUndefined) : int(Type));
  cbHideDesktopIcon->setChecked(S.HideDesktopIcon);

  // The master box has no field of its own: it is ticked when the set holds at least one option.
  // It goes before its four options because its change handler sets all four to its own state; the
  // lines below then put the choice of the record back.
  cbEnableAutoMenuTitle->setChecked(!S.AutoMenuTitle.IsEmpty());
  cbAutoNameServerName->setChecked(S.AutoMenuTitle.Contains(atServername));
  cbAutoNameServerPath->setChecked(S.AutoMenuTitle.Contains(atServerpath));
  cbAutoNameShareType->setChecked(S.AutoMenuTitle.Contains(atShareType));
  cbAutoNameWakeOnLAN->setChecked(S.AutoMenuTitle.Contains(atWakeOnLAN));
  cbAutoMount_AtStartup->setChecked(S.AutoMountOptions.Contains(amAtStartup));
  cbRevealOnMount->setChecked(S.RevealOnMount);

  ShowText(edServerAddress, S.URL);
  seServerPort->setValue(S.Port);
  cbUseSSL->setChecked(S.WebDavUseSSL);
  if (cbServerPath->currentText() != S.RemotePath)
    cbServerPath->setCurrentText(S.RemotePath);
  ShowText(edDomain, S.Domain);
  cbUseLogin->setChecked(S.UseLogin);
  for (QWidget* W : std::initializer_list<QWidget*>{edLoginUsername, edLoginPassword, lblLoginUsername,
                                                    lblLoginPassword, lblShowHidePassword})
    W->setEnabled(S.UseLogin);
  ShowText(edLoginUsername, S.Username);
  ShowText(edLoginPassword, S.Password);
  btnInstallSSHKeys->setEnabled(!S.Username.isEmpty() && !S.Password.isEmpty());

  edLoginPassword->setEchoMode(Preferences.AlwaysHidePassword ? QLineEdit::Password : QLineEdit::Normal);
  UpdatePasswordEye();

  // The number is the index in the list as it is, so the first share reads "entry #0".
  lblCurrentShare_GUID->setText(S.ShareGUID + QStringLiteral(" (entry #") + QString::number(N) + u')');
  // The type mask kept under the name of this label decides whether the type has a mount path at
  // all. Without a row for the name, or with a type outside its mask, the label reads "N/A"; "(not
  // mounted)" is left for types that could have a path.
  const TShareTypeMaskRow* PathRow = ShareTypeMaskRow(QStringLiteral("lblCurrentShare_Path"));
  if (PathRow && PathRow->Mask.Contains(Type))
    lblCurrentShare_Path->setText(S.Mounted ? S.MountedPath : QStringLiteral("(not mounted)"));
  else
    lblCurrentShare_Path->setText(QStringLiteral("N/A"));

  cbAutoMount_AtServerAppear->setChecked(S.AutoMountOptions.Contains(amOnServerAppear));
  cbAutoMount_AtNetworkChange->setChecked(S.AutoMountOptions.Contains(amOnNetworkChange));
  cbSpecificMACAddress->setChecked(S.AutoMountGateway);
  FillBoxes(
      Boxes({edAutoMountMAC1, edAutoMountMAC2, edAutoMountMAC3, edAutoMountMAC4, edAutoMountMAC5, edAutoMountMAC6}),
      MACParts(S.AutoMountGatewayMAC));
  FillBoxes(Boxes({edAutoMountIPAddress1, edAutoMountIPAddress2, edAutoMountIPAddress3, edAutoMountIPAddress4}),
            IPv4Parts(S.AutoMountGatewayIP));
  // Two levels of enabling: the address fields follow the box for a specific MAC address, while
  // that box and the panel with the search tools follow the box for mounting at a network change.
  for (QWidget* W :
       std::initializer_list<QWidget*>{pnAutomountMACAddress, lblAutoMount_FindMAC, btnAutomount_MacFromArp,
                                       btnAutomount_DefaultGateway, lblAutoMount_IP, pnIPAddress})
    W->setEnabled(cbSpecificMACAddress->isChecked());
  pnAutomountMACAddress_Find->setEnabled(cbAutoMount_AtNetworkChange->isChecked());
  cbSpecificMACAddress->setEnabled(cbAutoMount_AtNetworkChange->isChecked());

  // Relies on the order of the enum: the types before stSSHFS offer both mount styles, those from
  // stSSHFS on do not. A new type must be placed on the right side of it.
  const bool HasStyle = Type < stSSHFS;
  rbMountStyle_System->setEnabled(HasStyle);
  rbMountStyle_System->setVisible(HasStyle);
  // Asks isHidden() and not isVisible(), because the radio button is also not visible while its
  // tab is in the background, and that must not hide the standard path option.
  rbStandardMount->setVisible(!rbMountStyle_System->isHidden());
  // A type without a choice of style is shown as it mounts, from the command line, also
  // when its record (hand-written, or from an old template) says otherwise.
  const TMounStyle Style = (Type >= stSSHFS && Type != stUndefined) ? msCommandline : S.MountStyle;
  // The wanted button is switched on rather than the other one off, since the checked button of an
  // exclusive group does not let itself be unchecked.
  if (Style == msSystemDefault)
    rbMountStyle_System->setChecked(true);
  else
    rbMountStyle_Commandline->setChecked(true);
  lblOptions->setEnabled(rbMountStyle_Commandline->isChecked());
  edOptions->setEnabled(rbMountStyle_Commandline->isChecked());
  ShowText(edOptions, S.CMDOptions);
  rbStandardMount->setEnabled(Style == msSystemDefault);
  // The standard path needs both the system style and a record without a custom path. Either of
  // the other cases ticks the custom button below, so a command-line share shows it even when
  // UseCustomPath is false. Exactly one of the two conditions holds for any record.
  if (!S.UseCustomPath && Style == msSystemDefault)
    rbStandardMount->setChecked(true);
  rbCustomMount->setEnabled(true);
  if (S.UseCustomPath || Style == msCommandline)
    rbCustomMount->setChecked(true);
  cbMountReadOnly->setChecked(S.MountReadOnly);
  cbCustomDoNotCreateMountSubDir->setEnabled(S.UseCustomPath);
  cbCustomDoNotCreateMountSubDir->setChecked(S.CustomIsMountPoint);
  edCustomMountPath->setEnabled(S.UseCustomPath);
  ShowText(edCustomMountPath, S.CustomMountPath);
  btnSelectCustomMountDir->setEnabled(S.UseCustomPath);

  seMaxMountAttempts->setValue(S.MountAttempts);
  cbPingBeforeMount->setChecked(S.PingBeforeMount);
  cbSendWOLbeforeMount->setChecked(S.WakeOnLAN);
  pnWakeOnLAN->setEnabled(S.WakeOnLAN);
  FillBoxes(Boxes({edWOLMAC1, edWOLMAC2, edWOLMAC3, edWOLMAC4, edWOLMAC5, edWOLMAC6}), MACParts(S.WOLMac));
  FillBoxes(Boxes({edWOLBroadcastIP1, edWOLBroadcastIP2, edWOLBroadcastIP3, edWOLBroadcastIP4}),
            IPv4Parts(S.WOLBroadcast));
  seWakeOnLANPort->setValue(S.WOLPort);

  const TTypeCaptions Captions = CaptionsFor(Type);
  btnMountTest->setText(Captions.MountTest);
  btnTestUnMount->setVisible(Captions.TestUnMountShown);
  cbMountDelayEnabled->setText(Captions.MountDelay);
  cbRunScriptAfterMount->setText(Captions.ScriptAfter);
  cbRunScriptBeforeMount->setText(Captions.ScriptBefore);
  cbMountDelayEnabled->setChecked(S.UseMountDelay);
  seMountDelay->setValue(S.MountDelay);
  seMountDelay->setEnabled(cbMountDelayEnabled->isChecked());
  cbAllowForcedUnMount->setChecked(S.AllowForcedUnMount);

  // A script share is its script, so the box is shown ticked whatever the record says, and the box
  // for a script before mounting is shown unticked. ControlsToShare stores by the same rule.
  cbRunScriptAfterMount->setChecked(S.UseAutoRunScript || Type == stScript);
  // The state of the box counts as well as its tick: a ticked box that is disabled for this type
  // leaves its edit and buttons off.
  const bool AfterOn = cbRunScriptAfterMount->isChecked() && cbRunScriptAfterMount->isEnabled();
  for (QWidget* W : std::initializer_list<QWidget*>{edRunScript, btnTestScript, btnClearScript})
    W->setEnabled(AfterOn);
  ShowText(edRunScript, S.AutoRunScript);
  cbRunScriptBeforeMount->setChecked(S.UseScriptBefore && Type != stScript);
  const bool BeforeOn = cbRunScriptBeforeMount->isChecked() && cbRunScriptBeforeMount->isEnabled();
  for (QWidget* W : std::initializer_list<QWidget*>{edRunScriptBefore, btnTestScriptBefore, btnClearScriptBefore})
    W->setEnabled(BeforeOn);
  ShowText(edRunScriptBefore, S.ScriptBeforeMount);

  // setPlainText would reset the caret and the undo history, so equal notes are left alone while a
  // status report shows the share again.
  if (memoNotes->toPlainText() != S.Notes)
    memoNotes->setPlainText(S.Notes);
  cbFallbackServerEnabled->setChecked(S.UseFallbackServer);
  cbFallbackServer->setEnabled(cbFallbackServerEnabled->isChecked());
  FillFallbackServerList();
  if (!S.FallbackServerGUID.isEmpty()) {
    const qint32 Fallback = FindShareIndexByGUID(S.FallbackServerGUID);
    QString Caption = QStringLiteral("<none>");
    if (ShareList().IsValidIndex(Fallback))
      ShareCaptionWithType(Caption, ShareList().Share(Fallback));
    const int Entry = cbFallbackServer->findText(Caption);
    cbFallbackServer->setCurrentIndex(Entry >= 0 ? Entry : 0);
  }
  if (cbFallbackServer->currentText().trimmed().isEmpty())
    cbFallbackServer->setCurrentIndex(0);
  cbFallbackServer->setEnabled(cbFallbackServerEnabled->isChecked());

  pnShareWarning->setVisible(ShareWarningVisible(S, SSHFSInstalled));

  // Released after the last setter above. From here on a change of a control counts as one by the
  // user and is stored.
  UpdatingControls = 0;
  UpdateShareWarning(N);
  UpdateShareButtons();
}

// Stores the controls in the record of the selected share and works out anew which controls are
// enabled. It sets controls itself, so the flag that keeps signals out while a share is shown also
// stops it from calling itself again. The derived parts, namely the automatic title, the warning,
// the tree and the tray menu, come last because they read the finished record.
void TVelkaro::ControlsToShare()
{
  if (UpdatingControls != 0)
    return;
  const qint32 N = SelectedNodeIndex();
  if (N < 0)
    return;
  UpdatingControls = 2;
  AddToLog(QStringLiteral("Updating Share Details"), true);
  // A reference into the list, so each assignment below changes the stored record at once and
  // nothing has to be written back.
  TNetworkShare& S = ShareList().Share(N);

  // Must be compared before the next line overwrites the old value; it decides further down
  // whether an alias lookup is requested.
  const bool EnabledChanged = cbEnabled->isChecked() != S.Enabled;
  S.Enabled = cbEnabled->isChecked();
  S.MenuTitle = edMenuTitle->text();

  const int ComboType = cbShareType->currentIndex();
  // The menu-group box wins over the type box, which has no entry for a menu group. An index
  // outside stSMB to stUndefined, such as -1 for no selection, is stored as stUndefined, so the
  // cast never makes a value that the enum lacks.
  S.ShareType = cbEntryIsSeparator->isChecked()
                    ? stSeparator
                    : (ComboType >= stSMB && ComboType <= stUndefined ? TNetworkShareType(ComboType) : stUndefined);
  cbEntryIsSeparator->setChecked(S.ShareType == stSeparator);
  cbEntryIsNetworkshare->setChecked(S.ShareType != stSeparator);
  S.SeparatorLine = cbSeparatorHasHorizontalLine->isChecked();
  S.SeparatorIsSubMenu = cbSeparatorIsSubMenu->isChecked();
  pcShareDetails->setVisible(cbEntryIsNetworkshare->isChecked());
  pnShareDetailsDummy->setVisible(!cbEntryIsNetworkshare->isChecked());
  if (cbEntryIsSeparator->isChecked())
    pnShareWarning->setVisible(false);
  cbSeparatorHasHorizontalLine->setEnabled(cbEntryIsSeparator->isChecked());
  cbSeparatorHasHorizontalLine->setChecked(S.SeparatorLine);
  cbSeparatorIsSubMenu->setEnabled(cbEntryIsSeparator->isChecked() && !edMenuTitle->text().isEmpty());
  cbSeparatorIsSubMenu->setChecked(S.SeparatorIsSubMenu);

  // The set is emptied first, so options cannot outlive the master box being unticked.
  S.AutoMenuTitle.Clear();
  if (cbEnableAutoMenuTitle->isChecked()) {
    S.AutoMenuTitle.Set(atServername, cbAutoNameServerName->isChecked());
    S.AutoMenuTitle.Set(atServerpath, cbAutoNameServerPath->isChecked());
    S.AutoMenuTitle.Set(atShareType, cbAutoNameShareType->isChecked());
    S.AutoMenuTitle.Set(atWakeOnLAN, cbAutoNameWakeOnLAN->isChecked());
  }
  // An empty set and an unticked master box mean the same thing. When the last of the four options
  // is unticked, the master is unticked too, as ShareToControls would show it.
  if (S.AutoMenuTitle.IsEmpty())
    cbEnableAutoMenuTitle->setChecked(false);
  S.HideDesktopIcon = cbHideDesktopIcon->isChecked();

  ApplyHideDesktopIcon(S);

  // The set is refilled in two steps: the startup flag here, the server and network flags further
  // down. Code placed between the two must not read the set, as it is incomplete there.
  S.AutoMountOptions.Clear();
  S.AutoMountOptions.Set(amAtStartup, cbAutoMount_AtStartup->isChecked());
  S.RevealOnMount = cbRevealOnMount->isChecked();

  const bool ServerChanged = edServerAddress->text() != S.URL;
  S.URL = edServerAddress->text();
  // A typed server is looked up once the edit is left; a share switched on at once.
  if (ServerChanged)
    ServerLookupPendingGUID = S.ShareGUID;
  // Only the step from disabled to enabled asks for a lookup here. Storing an enabled share again,
  // or disabling one, does not.
  if (EnabledChanged && S.Enabled) {
    AddToLog(QStringLiteral("- Servername changed or Share Enabled\n  Network Alias Lookup Requested for: ") +
                 Quoted(S.URL) + QStringLiteral(" (") + S.MenuTitle + u')',
             true);
    RequestAliasLookup(N);
  }

  S.Port = seServerPort->value();
  S.WebDavUseSSL = cbUseSSL->isChecked();
  S.RemotePath = cbServerPath->currentText();
  S.Domain = edDomain->text();
  S.UseLogin = cbUseLogin->isChecked();
  for (QWidget* W : std::initializer_list<QWidget*>{edLoginUsername, edLoginPassword, lblLoginUsername,
                                                    lblLoginPassword, lblShowHidePassword})
    W->setEnabled(S.UseLogin);
  S.Username = edLoginUsername->text();
  S.Password = edLoginPassword->text();
  btnInstallSSHKeys->setEnabled(!S.Username.isEmpty() && !S.Password.isEmpty() && S.UseLogin);

  S.AutoMountOptions.Set(amOnServerAppear, cbAutoMount_AtServerAppear->isChecked());
  S.AutoMountOptions.Set(amOnNetworkChange, cbAutoMount_AtNetworkChange->isChecked());
  cbSpecificMACAddress->setEnabled(cbAutoMount_AtNetworkChange->isChecked());
  lblMACNeededForMount->setEnabled(cbAutoMount_AtNetworkChange->isChecked());
  S.AutoMountGateway = cbSpecificMACAddress->isChecked();
  // With the specific address switched off the record gets a zero address, so digits left in the
  // boxes are not stored. Switched on, the six boxes are joined: 00, 11, 22, 33, 44 and 55 give
  // "00:11:22:33:44:55".
  S.AutoMountGatewayMAC = S.AutoMountGateway ? JoinBoxes(Boxes({edAutoMountMAC1, edAutoMountMAC2, edAutoMountMAC3,
                                                                edAutoMountMAC4, edAutoMountMAC5, edAutoMountMAC6}),
                                                         u':')
                                             : QStringLiteral("00:00:00:00:00:00");
  S.AutoMountGatewayIP = S.AutoMountGateway ? JoinBoxes(Boxes({edAutoMountIPAddress1, edAutoMountIPAddress2,
                                                               edAutoMountIPAddress3, edAutoMountIPAddress4}),
                                                        u'.')
                                            : QStringLiteral("0.0.0.0");
  for (QWidget* W :
       std::initializer_list<QWidget*>{pnAutomountMACAddress, lblAutoMount_FindMAC, btnAutomount_MacFromArp,
                                       btnAutomount_DefaultGateway, lblAutoMount_IP, pnIPAddress})
    W->setEnabled(cbSpecificMACAddress->isChecked());
  pnAutomountMACAddress_Find->setEnabled(cbAutoMount_AtNetworkChange->isChecked());

  const bool HasStyle = S.ShareType < stSSHFS;
  rbMountStyle_System->setEnabled(HasStyle);
  rbMountStyle_System->setVisible(HasStyle);
  rbStandardMount->setVisible(!rbMountStyle_System->isHidden());
  // Must come before the style is read below: for types without a choice the button is forced
  // first, so that msCommandline is what gets stored.
  if (S.ShareType >= stSSHFS && S.ShareType != stUndefined)
    rbMountStyle_Commandline->setChecked(true);
  S.MountStyle = rbMountStyle_System->isChecked() ? msSystemDefault : msCommandline;
  S.CMDOptions = edOptions->text();
  lblOptions->setEnabled(S.MountStyle == msCommandline);
  edOptions->setEnabled(S.MountStyle == msCommandline);
  S.UseCustomPath = rbCustomMount->isChecked();
  S.MountReadOnly = cbMountReadOnly->isChecked();
  rbStandardMount->setEnabled(S.MountStyle == msSystemDefault);
  rbStandardMount->setChecked(!S.UseCustomPath);
  rbCustomMount->setEnabled(true);
  if (S.MountStyle == msCommandline)
    rbCustomMount->setChecked(true);
  cbCustomDoNotCreateMountSubDir->setEnabled(S.UseCustomPath);
  S.CustomIsMountPoint = cbCustomDoNotCreateMountSubDir->isChecked();
  edCustomMountPath->setEnabled(rbCustomMount->isChecked());
  btnSelectCustomMountDir->setEnabled(rbCustomMount->isChecked());
  S.CustomMountPath = edCustomMountPath->text();

  S.MountAttempts = seMaxMountAttempts->value();
  S.PingBeforeMount = cbPingBeforeMount->isChecked();
  S.WakeOnLAN = cbSendWOLbeforeMount->isChecked();
  pnWakeOnLAN->setEnabled(S.WakeOnLAN);
  // Unlike the gateway addresses, these are stored whether or not Wake-on-LAN is ticked, so
  // switching it off and on again keeps what was typed.
  S.WOLMac = JoinBoxes(Boxes({edWOLMAC1, edWOLMAC2, edWOLMAC3, edWOLMAC4, edWOLMAC5, edWOLMAC6}), u':');
  S.WOLPort = seWakeOnLANPort->value();
  S.WOLBroadcast = JoinBoxes(Boxes({edWOLBroadcastIP1, edWOLBroadcastIP2, edWOLBroadcastIP3, edWOLBroadcastIP4}), u'.');
  S.UseMountDelay = cbMountDelayEnabled->isChecked();
  S.MountDelay = seMountDelay->value();
  seMountDelay->setEnabled(cbMountDelayEnabled->isChecked());
  S.AllowForcedUnMount = cbAllowForcedUnMount->isChecked();

  // The counterpart of the rule in ShareToControls: a script share always uses its script and
  // never has one before it.
  S.UseAutoRunScript = cbRunScriptAfterMount->isChecked() || S.ShareType == stScript;
  S.UseScriptBefore = cbRunScriptBeforeMount->isChecked() && S.ShareType != stScript;
  S.AutoRunScript = edRunScript->text();
  S.ScriptBeforeMount = edRunScriptBefore->text();
  const bool AfterOn = cbRunScriptAfterMount->isChecked() && cbRunScriptAfterMount->isEnabled();
  for (QWidget* W : std::initializer_list<QWidget*>{edRunScript, btnTestScript, btnClearScript})
    W->setEnabled(AfterOn);
  const bool BeforeOn = cbRunScriptBeforeMount->isChecked() && cbRunScriptBeforeMount->isEnabled();
  for (QWidget* W : std::initializer_list<QWidget*>{edRunScriptBefore, btnTestScriptBefore, btnClearScriptBefore})
    W->setEnabled(BeforeOn);

  UpdateTreeNodeLook(N);
  S.Notes = memoNotes->toPlainText();

  S.UseFallbackServer = cbFallbackServerEnabled->isChecked();
  cbFallbackServer->setEnabled(S.UseFallbackServer);
  // The entry carries the index of a share, but the record keeps its GUID, as an index changes
  // when the list does. With no current entry the data is invalid and toInt() gives 0, which can
  // be a valid index, so the test for a current index above 0 is needed as well.
  const qint32 FallbackIndex = cbFallbackServer->currentData().toInt();
  if (S.UseFallbackServer && cbFallbackServer->currentIndex() > 0 && ShareList().IsValidIndex(FallbackIndex)) {
    S.FallbackServerGUID = ShareList().Share(FallbackIndex).ShareGUID;
  } else {
    // Without a real choice the record holds neither a GUID nor the flag. The tick box is left
    // alone and the list stays enabled if it was ticked, so the user can tick first and pick a
    // share afterwards.
    cbFallbackServer->setCurrentIndex(0);
    S.FallbackServerGUID.clear();
    S.UseFallbackServer = false;
  }

  QString Title;
  BuildAutoMenuTitle(Title, S, true);
  // The flag is still set here, so edMenuTitleChange returns at once. Otherwise the title just
  // built would count as typed by hand and switch the automatic title off.
  ShowText(edMenuTitle, Title);

  UpdatingControls = 0;
  UpdateShareWarning(N);
  // Drawn a second time, because the notes, the fallback server and the automatic title were
  // settled after the first call.
  UpdateTreeNodeLook(N);
  UpdateTrayMenu();
}

// The port is set before the store, so one pass saves the tick and its port together. 443 and 80
// are the standard ports of HTTPS and HTTP; a port of the user's own, say 8080, is replaced when
// the box is ticked or unticked.
void TVelkaro::ShareDetailsChanged(QObject* Sender)
{
  // Only a tick or untick by the user moves the port; showing a record keeps its port.
  if (Sender == cbUseSSL && UpdatingControls == 0)
    seServerPort->setValue(cbUseSSL->isChecked() ? 443 : 80);
  ControlsToShare();
}

// A title typed by hand ends the automatic one, which would otherwise overwrite it at the next
// store. The guard is needed because ShareToControls and ControlsToShare both write to this edit.
void TVelkaro::edMenuTitleChange()
{
  if (UpdatingControls != 0)
    return;
  cbEnableAutoMenuTitle->setChecked(false);
  ControlsToShare();
}

// Ticking the master ticks all four options, and unticking it clears them. Starting with none
// ticked would not work: ControlsToShare finds an empty set and unticks the master again.
void TVelkaro::cbEnableAutoMenuTitleChange()
{
  const bool On = cbEnableAutoMenuTitle->isChecked();
  for (QCheckBox* B : {cbAutoNameServerName, cbAutoNameServerPath, cbAutoNameShareType, cbAutoNameWakeOnLAN}) {
    B->setEnabled(On);
    B->setChecked(On);
  }
  ControlsToShare();
}

// Gives the selected share the defaults of a newly chosen type. It does not test UpdatingControls
// and overwrites port, options and login, so it is meant for a choice by the user and must not run
// when ShareToControls merely shows a type.
void TVelkaro::cbShareTypeChange()
{
  const TNetworkShareType Type = ValidShareType(cbShareType->currentIndex());
  ShowControlsForShareType(Type);
  qint32 Port = 0;
  const qint32 N = SelectedNodeIndex();
  if (N >= 0) {
    TNetworkShare& S = ShareList().Share(N);
    // Stored ahead of ControlsToShare, since FillFallbackServerList below offers only shares whose
    // type equals the one in the record.
    S.ShareType = Type;
    const TShareTypeDefaults D = ShareTypeDefaults(Type, S.WebDavUseSSL);
    Port = D.Port;
    if (D.SendWOL) {
      // Ticked before the clicks below: click() does nothing on a disabled button, and storing
      // this tick is what enables the Wake-on-LAN panel.
      cbSendWOLbeforeMount->setChecked(true);
      if (!edServerAddress->text().isEmpty()) {
        // The detection and the broadcast default are the tools' own buttons.
        btnDetectMAC->click();
        btnDefaultBroadcastIP->click();
        btnDefaultIPPortClick();
      }
    }
    if (D.SetOptions) {
      edOptions->setText(D.Options);
      // Asks the list again instead of going through S, so this does not depend on the reference
      // still being good after the button handlers have run.
      ShareList().Share(N).CMDOptions = D.Options;
    }
    if (D.LoginOff) {
      ShareList().Share(N).UseLogin = false;
      cbUseLogin->setChecked(false);
    }
  }
  // Port is still 0 here if no share is selected.
  seServerPort->setValue(Port);
  FillFallbackServerList();
  // A fallback must have the type of its share, so the choice made for the old type is dropped.
  // ControlsToShare then clears the GUID in the record, because entry 0 means none.
  cbFallbackServer->setCurrentIndex(0);
  ControlsToShare();
}

// ShareWarningFor decides and this only shows the result. Visible and Filled are separate: an
// unfilled result changes whether the panel is shown but leaves its texts as they were. An invalid
// index changes nothing.
void TVelkaro::UpdateShareWarning(qint32 NodeIndex)
{
  if (!ShareList().IsValidIndex(NodeIndex))
    return;
  const TShareWarning W = ShareWarningFor(ShareList().Share(NodeIndex), SSHFSInstalled, PlatformPaths::SSHFS());
  pnShareWarning->setVisible(W.Visible);
  if (!W.Filled)
    return;
  lblWarning_Explain->setText(W.Explanation);
  // Null and empty differ here: a null text keeps the present one, an empty text that is not null
  // would clear it.
  if (!W.SeeAlso.isNull())
    lblWarning_Explain_SeeAlso->setText(W.SeeAlso);
  const std::pair<QLabel*, const TShareWarningLink*> Links[] = {{lblWarning_Explain_URL1, &W.Link1},
                                                                {lblWarning_Explain_URL2, &W.Link2}};
  for (const auto& [Label, Link] : Links) {
    Label->setVisible(!Link->Caption.isEmpty());
    Label->setText(Link->Caption);
    // The tool tip is not just a hint: WarningClick opens what stands in it.
    Label->setToolTip(Link->URL);
  }
  // The heading is shown if at least one link is. isHidden() is asked because the labels are not
  // visible while the panel around them is hidden, whatever their own state.
  lblWarning_Explain_SeeAlso->setVisible(!lblWarning_Explain_URL1->isHidden() || !lblWarning_Explain_URL2->isHidden());
}

void TVelkaro::WarningClick(QObject* Sender)
{
  if (auto* Label = qobject_cast<QLabel*>(Sender))
    OpenURLOrFile(Label->toolTip());
}

// Showing passwords needs the administrator's consent, hiding them does not. If AdminAuthenticate
// returns false the preference stays true and the edit keeps its mask; if it returns true the
// preference becomes false, which also holds for the shares shown afterwards.
void TVelkaro::lblShowHidePasswordClick()
{
  if (Preferences.AlwaysHidePassword || edLoginPassword->echoMode() == QLineEdit::Password)
    Preferences.AlwaysHidePassword = !AdminAuthenticate();
  else
    Preferences.AlwaysHidePassword = true;
  // The preferences page shows the same preference; its next store must not undo this one.
  {
    const QSignalBlocker Quiet(cbPrefs_HidePasswords);
    cbPrefs_HidePasswords->setChecked(Preferences.AlwaysHidePassword);
  }
  edLoginPassword->setEchoMode(Preferences.AlwaysHidePassword ? QLineEdit::Password : QLineEdit::Normal);
  UpdatePasswordEye();
}

// Reads the echo mode of the edit and not the preference, so it has to be called after
// setEchoMode, as both callers do.
void TVelkaro::UpdatePasswordEye()
{
  UseGlyph(lblShowHidePassword,
           edLoginPassword->echoMode() == QLineEdit::Password ? GlyphPasswordHidden : GlyphPasswordShown);
}

// Gives a typed remote path its leading slash and then stores: typing "s" into the empty box makes
// it "/s" with the caret at the end. An empty path stays empty, and other senders go straight to
// the store.
void TVelkaro::edServerOrPathAddressKeyUp(QObject* Sender)
{
  const QString Text = cbServerPath->currentText();
  if (Sender == cbServerPath && !Text.isEmpty() && !Text.startsWith(u'/')) {
    cbServerPath->setEnabled(false);
    cbServerPath->setCurrentText(u'/' + Text);
    cbServerPath->setEnabled(true);
    // Disabling the box took the focus away, so it is given back for the user to go on typing.
    cbServerPath->setFocus();
    if (QLineEdit* Edit = cbServerPath->lineEdit()) {
      // Without this the text could be left selected or the caret in the wrong place, and the next
      // key would replace the path or land inside it.
      Edit->deselect();
      Edit->setCursorPosition(Edit->text().size());
    }
  }
  ShareDetailsChanged(Sender);
}

// Asks for the alias lookup that ControlsToShare noted while the address was being typed, so there
// is one request per edit and not one per key.
void TVelkaro::edServerAddressExit()
{
  if (ServerLookupPendingGUID.isEmpty())
    return;
  const qint32 Index = FindShareIndexByGUID(ServerLookupPendingGUID);
  // Cleared before the checks, so leaving the edit again without a change asks for nothing, and a
  // share deleted in the meantime is forgotten.
  ServerLookupPendingGUID.clear();
  if (!ShareList().IsValidIndex(Index))
    return;
  const TNetworkShare& S = ShareList().Share(Index);
  // Nothing is lost for a disabled share: ControlsToShare requests the lookup itself once the
  // share is enabled.
  if (!S.Enabled)
    return;
  AddToLog(QStringLiteral("- Servername changed or Share Enabled\n  Network Alias Lookup Requested for: ") +
               Quoted(S.URL) + QStringLiteral(" (") + S.MenuTitle + u')',
           true);
  RequestAliasLookup(Index);
}

void TVelkaro::lblMACNeededForMountClick()
{
  cbSpecificMACAddress->setChecked(!cbSpecificMACAddress->isChecked());
}

// The dialog is made on first use and kept, with this window as its owner; title and start folder
// are set for each call. An empty result means that no folder was chosen.
QString TVelkaro::ChooseMountFolder(const QString& Title, const QString& Current)
{
  if (!SelectMountDirectoryDialog) {
    SelectMountDirectoryDialog = new QFileDialog(this);
    SelectMountDirectoryDialog->setObjectName(QStringLiteral("SelectMountDirectoryDialog"));
    SelectMountDirectoryDialog->setOption(QFileDialog::DontUseNativeDialog);
    SelectMountDirectoryDialog->setFileMode(QFileDialog::Directory);
    SelectMountDirectoryDialog->setOption(QFileDialog::ShowDirsOnly);
  }
  SelectMountDirectoryDialog->setWindowTitle(Title);
  QString Start = Current;
  // Qt does not expand the tilde. mid(1) drops just that character, so "~/Mounts" becomes the home
  // path followed by "/Mounts", and "~" alone becomes the home path. A form such as "~name/x" is
  // not expanded.
  if (Start == u'~' || Start.startsWith(QStringLiteral("~/")))
    Start = QDir::homePath() + Start.mid(1);
  Start = QFileInfo(Start).absoluteFilePath();
  // A path that is empty, does not exist or is not a folder starts the dialog in the home folder.
  if (Current.isEmpty() || !QFileInfo(Start).isDir())
    Start = QDir::homePath();
  SelectMountDirectoryDialog->setDirectory(Start);
  return RunFileDialog(SelectMountDirectoryDialog);
}

void TVelkaro::btnSelectCustomMountDirClick()
{
  const qint32 N = SelectedNodeIndex();
  if (N < 0)
    return;
  const QString Chosen =
      ChooseMountFolder(QStringLiteral("Select Custom Mount Path"), ShareList().Share(N).CustomMountPath);
  if (Chosen.isEmpty())
    return;
  edCustomMountPath->setText(Chosen);
  // The node may have changed while the dialog ran.
  const qint32 Now = SelectedNodeIndex();
  // Goes to the share selected now, whose path the edit shows, and not to the one the dialog was
  // opened for.
  if (Now >= 0)
    ShareList().Share(Now).CustomMountPath = Chosen;
}

void TVelkaro::btnDefaultIPPortClick()
{
  seWakeOnLANPort->setValue(9);
}

// Clears the edit that belongs to the sender. It does not touch the record itself: the edit
// reports the change, and it is stored like typed text. A sender outside the table does nothing.
void TVelkaro::ClearButtonClick(QObject* Sender)
{
  const std::pair<QObject*, QLineEdit*> Pairs[] = {
      {btnClearMenuTitle, edMenuTitle},
      {btnClearServerAddress, edServerAddress},
      {btnClearDomain, edDomain},
      {btnClearUsername, edLoginUsername},
      {btnClearPassword, edLoginPassword},
      {btnClearOptions, edOptions},
      {btnClearScript, edRunScript},
      {btnClearScriptBefore, edRunScriptBefore},
      {btnClearTemplateTitle, edPrefs_Template_Title},
      {btnClearAdminContact, edPrefs_Admin_SystemAdminContact},
  };
  for (const auto& [Button, Edit] : Pairs)
    if (Sender == Button)
      Edit->clear();
}

// Rebuilds the choices for the selected share and picks the one its GUID names. The entries carry
// list indexes, which hold only as long as the list is unchanged, so the box is filled again each
// time a share is shown or its type changes.
void TVelkaro::FillFallbackServerList()
{
  cbFallbackServer->clear();
  cbFallbackServer->addItem(QStringLiteral("<none>"), -1);
  const qint32 N = SelectedNodeIndex();
  if (N < 0)
    return;
  const TNetworkShare& S = ShareList().Share(N);
  qint32 Selected = 0;
  for (qint32 i = 0; i < ShareList().Count(); ++i) {
    const TNetworkShare& Candidate = ShareList().Share(i);
    // A share that falls back itself is no fallback, so no chains or loops arise.
    if (i == N || Candidate.ShareType != S.ShareType || !Candidate.FallbackServerGUID.isEmpty())
      continue;
    QString Caption;
    ShareCaptionWithType(Caption, Candidate);
    cbFallbackServer->addItem(Caption, i);
    // The position in the box is not the index in the list, as skipped shares get no entry: share
    // 5 may well be entry 2. The entry just added is the last, hence the count less one.
    if (!S.FallbackServerGUID.isEmpty() && Candidate.ShareGUID == S.FallbackServerGUID)
      Selected = cbFallbackServer->count() - 1;
  }
  cbFallbackServer->setCurrentIndex(Selected);
}
