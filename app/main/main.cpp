#include "app/main/main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>

#include "app/main/MainFormMountPorts.h"
#include "app/main/MainFormTrayTargets.h"
#include "app/main/ShareTreeView.h"
#include "app/main/TreeImages.h"
#include "app/main/WidgetEvents.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "support/qnh_VersionInfo.h"
#include "support/qnh_XPNotifications.h"
#include "support/qnh_macOS_Appearance.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"
#include "ui_main.h"

// Null until a window has been fully constructed and again after that window is destroyed, so code
// running during construction must not rely on it.
TVelkaro* Velkaro = nullptr;

namespace {

// The tool buttons show glyphs of the program's icon font. Where that font is not
// installed, a plain symbol of the same meaning stands in for each glyph.
struct GlyphFallback
{
  // One UTF-16 unit holds every code in the table below, since they all lie under 0x10000; a
  // larger code would need a surrogate pair and could not be matched this way.
  ushort Glyph;
  // Must end with a null character, because QString::fromUtf16 is called without a length.
  const char16_t* Symbol;
};
// A button whose glyph is not listed here keeps its text when the icon font is missing, so a new
// glyph on a button needs an entry of its own.
const GlyphFallback GlyphFallbacks[] = {
    {0xE902, u"+"},      {0xEA6E, u"\u2015"}, {0xE92C, u"\u2750"}, {0xE901, u"\u2212"}, {0xE909, u"\u25B2"},
    {0xE90E, u"\u25BC"}, {0xEA48, u"\u21C5"}, {0xE90A, u"\u2715"}, {0xE915, u"\u25B6"}, {0xE916, u"\u23CF"},
};

// Changes either the font or the text of a button, not both. With the font installed only the
// family is replaced, so the size and weight from the form remain; without it the font stays and
// the text is swapped. A button holding U+E902, for example, then shows "+".
void UseIconFont(const QList<QToolButton*>& Buttons)
{
  const QString Family = QStringLiteral("Velkaro");
  // Asked once ahead of the loop, since the call lists every font family known to the system and
  // the answer is the same for each button.
  const bool Installed = QFontDatabase::families().contains(Family);
  for (QToolButton* B : Buttons) {
    if (Installed) {
      QFont F = B->font();
      F.setFamily(Family);
      B->setFont(F);
      continue;
    }
    // Taken before the loop, so a symbol that was just put in is not compared again. The size test
    // comes before the index, which keeps an empty text from being read out of range, and a
    // caption longer than one character is left alone.
    const QString Text = B->text();
    for (const GlyphFallback& G : GlyphFallbacks)
      if (Text.size() == 1 && Text[0].unicode() == G.Glyph)
        B->setText(QString::fromUtf16(G.Symbol));
  }
}

} // namespace

TVelkaro::TVelkaro(QWidget* Parent) : QMainWindow(Parent), FUi(std::make_unique<Ui::TVelkaro>())
{
  FUi->setupUi(this);
  Ui::TVelkaro& U = *FUi;
  pcShares = U.pcShares;
  tsShares = U.tsShares;
  tsPreferences = U.tsPreferences;
  pcShareDetails = U.pcShareDetails;
  tsSharesBasicSettings = U.tsSharesBasicSettings;
  tsSharesAdvancedSettings = U.tsSharesAdvancedSettings;
  ScrollBoxAdvSettings = U.ScrollBoxAdvSettings;
  lblAutomount = U.lblAutomount;
  pnShareTitle = U.pnShareTitle;
  cbEnabled = U.cbEnabled;
  edMenuTitle = U.edMenuTitle;
  cbShareType = U.cbShareType;
  cbAutoMount_AtServerAppear = U.cbAutoMount_AtServerAppear;
  btnMountTest = U.btnMountTest;
  btnTestUnMount = U.btnTestUnMount;
  tvDefinedShares = U.tvDefinedShares;
  pnSharesButtons = U.pnSharesButtons;
  btnAddShare = U.btnAddShare;
  btnAddSeparator = U.btnAddSeparator;
  btnCopyShare = U.btnCopyShare;
  btnRemoveShare = U.btnRemoveShare;
  btnShareUp = U.btnShareUp;
  btnShareDown = U.btnShareDown;
  btnSortShare = U.btnSortShare;
  btnClearShares = U.btnClearShares;
  btnMountShare = U.btnMountShare;
  btnUnmountShare = U.btnUnmountShare;
  gbPrefs_SettingsLocation = U.gbPrefs_SettingsLocation;
  rbPrefs_DefaultINILocation = U.rbPrefs_DefaultINILocation;
  rbPrefs_CustomINILocation = U.rbPrefs_CustomINILocation;
  edPrefs_SharedINILocation = U.edPrefs_SharedINILocation;
  btnPrefs_LocationLocal = U.btnPrefs_LocationLocal;
  btnPrefs_LocationDropBox = U.btnPrefs_LocationDropBox;
  btnPrefs_LocationiCloud = U.btnPrefs_LocationiCloud;
  btnPrefs_LocationCloudStorage = U.btnPrefs_LocationCloudStorage;
  btnBackupConfig = U.btnBackupConfig;
  btnLoadConfig = U.btnLoadConfig;
  btnImportv3Config = U.btnImportv3Config;
  cbPrefs_Template_ShareType = U.cbPrefs_Template_ShareType;
  btnAdminSaveSettings = U.btnAdminSaveSettings;
  btnGotoShares = U.btnGotoShares;
  btnGotoPreferences = U.btnGotoPreferences;

  AppVersionText(VersionText, true);

  // The pages are switched by the buttons of the bottom row, not by tabs.
  pcShares->tabBar()->hide();
  pcShares->setDocumentMode(true);

  UseIconFont({btnAddShare, btnAddSeparator, btnCopyShare, btnRemoveShare, btnShareUp, btnShareDown, btnSortShare,
               btnClearShares, btnMountShare, btnUnmountShare});

  // Light look until the appearance code chooses; the enabled pictures are the second half.
  ImageList_TreeView_Aqua = BuildTreeViewImages(false);
  ImageList_TreeView_Dark = BuildTreeViewImages(true);
  GroupImages_TreeView_Aqua = BuildTreeViewGroupImages(false);
  GroupImages_TreeView_Dark = BuildTreeViewGroupImages(true);
  EnabledIconOffset = qint32(ImageList_TreeView_Aqua.size() / 2);
  ShareList().SetNodePictures(ImageList_TreeView_Aqua, EnabledIconOffset, GroupImages_TreeView_Aqua);
  ButtonFontColors[0] = palette().color(QPalette::Link);
  ButtonFontColors[1] = QColor(0xC0, 0xC0, 0xC0);

  ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    // At start-up nothing of the program is shown yet; what it asks or warns about
    // then comes in a window of its own rather than not at all.
    if (!isVisible() && !QApplication::activeWindow())
      return MessageDlgOwnWindow(Caption, Msg, DlgType, Buttons);
    return MessageDlg(Caption, Msg, DlgType, Buttons, 0, this);
  };
  ShowNotification = [](const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon) {
    ::ShowNotification(Title, Message, Comment, UseAppIcon);
  };
  RunFileDialog = [](QFileDialog* Dialog) {
    return Dialog->exec() == QDialog::Accepted ? Dialog->selectedFiles().value(0) : QString();
  };

  tvDefinedShares->setModel(&ShareList());
  BuildTreePopupMenu();
  SetUpMountControl();
  // Each concern binds its own controls of the form and sets their first state.
  SetUpShareEditor();
  SetUpEditorTools();
  SetUpPreferencesPage();
  SetUpSystemEvents();
  SetUpWindowBehaviour();
  ConnectHandlers();
  UpdateShareButtons();

  // The first main window is the program's; the settings readers reach it through the hooks.
  if (!Velkaro) {
    Velkaro = this;
    SetMainFormHooks(this);
  }
}

// Outside sources of calls are stopped first, then the global references are withdrawn and the
// view is detached. The child widgets still exist throughout this body, since QObject deletes them
// only after it has finished.
TVelkaro::~TVelkaro()
{
  WatchAppearance({});
  // Without a shut-down (tests): the watchers and threads go before the window they report to.
  StopSystemWatchers();
  // Deleting a null pointer does nothing, so this also suits a window whose lookup thread was
  // never created or has already been released and its pointer cleared.
  delete AliasLookupThread;
  AliasLookupThread = nullptr;
  // The limit is in milliseconds, so destroying the window can block for up to ten seconds.
  StopStatusThread(10000);
  // MainFormHooks() returns a reference, so identity is tested by address. The cast picks the
  // TMainFormHooks part of this object, which need not start at the same address as the window
  // itself. Destroying a second, unregistered window thus leaves the hooks of the first in place.
  if (&MainFormHooks() == static_cast<TMainFormHooks*>(this))
    SetMainFormHooks(nullptr);
  // Tested apart from the hooks, because the two registrations can be changed independently.
  if (Velkaro == this)
    Velkaro = nullptr;
  // The list outlives the window; the view lets go of it first.
  tvDefinedShares->setModel(nullptr);
}

// Only creates the menu and its items; ConnectHandlers attaches the actions and therefore has to
// run later. The class gives these pointers no initial value, so they must not be read before this
// call.
void TVelkaro::BuildTreePopupMenu()
{
  PopupMenu_Treeview = new QMenu(this);
  PopupMenu_Treeview->setObjectName(QStringLiteral("PopupMenu_Treeview"));
  // The menu becomes the owner of each action, so the returned pointer is valid as long as the
  // menu. The object name makes the action reachable through findChild and must be unique to be
  // useful there.
  auto Item = [this](const char* Name, const QString& Caption) {
    QAction* A = PopupMenu_Treeview->addAction(Caption);
    A->setObjectName(QLatin1String(Name));
    return A;
  };
  MenuItem_RevealInFinderAsWell = Item("MenuItem_RevealInFinderAsWell", QStringLiteral("Reveal in Finder"));
  PopupMenu_Treeview->addSeparator();
  MenuItem_Mount = Item("MenuItem_Mount", QStringLiteral("Mount"));
  MenuItem_Unmount = Item("MenuItem_Unmount", QStringLiteral("Unmount"));
  PopupMenu_Treeview->addSeparator();
  MenuItem_Duplicate = Item("MenuItem_Duplicate", QStringLiteral("Duplicate"));
  PopupMenu_Treeview->addSeparator();
  MenuItem_MoveUp = Item("MenuItem_MoveUp", QStringLiteral("Move Up"));
  MenuItem_MoveDown = Item("MenuItem_MoveDown", QStringLiteral("Move Down"));
  PopupMenu_Treeview->addSeparator();
  MenuItem_Delete = Item("MenuItem_Delete", QStringLiteral("Delete"));
}

// Can be called before each use of a dialog. The first pointer stands for all four: they are
// created together in one call, so a new dialog added here is covered by the same test.
void TVelkaro::BuildFileDialogs()
{
  if (INIDirDialog)
    return;
  auto Dialog = [this](const char* Name) {
    auto* D = new QFileDialog(this);
    D->setObjectName(QLatin1String(Name));
    // Selects Qt's own dialog instead of the platform's. Qt wants this option set before other
    // properties are changed, which is why it sits in the shared lambda ahead of modes and
    // filters.
    D->setOption(QFileDialog::DontUseNativeDialog);
    return D;
  };
  INIDirDialog = Dialog("INIDirDialog");
  INIDirDialog->setWindowTitle(QStringLiteral("Select Directory for configuration file"));
  INIDirDialog->setFileMode(QFileDialog::Directory);
  // Has an effect only in the Directory mode chosen just before; it hides plain files from the
  // list.
  INIDirDialog->setOption(QFileDialog::ShowDirsOnly);

  SaveDialogBackupConfig = Dialog("SaveDialogBackupConfig");
  SaveDialogBackupConfig->setAcceptMode(QFileDialog::AcceptSave);
  // Lets the user enter the name of a file that does not exist yet, which a backup normally needs.
  SaveDialogBackupConfig->setFileMode(QFileDialog::AnyFile);
  SaveDialogBackupConfig->setNameFilter(QStringLiteral("INI (*.ini)"));

  OpenDialogBackupConfig = Dialog("OpenDialogBackupConfig");
  OpenDialogBackupConfig->setAcceptMode(QFileDialog::AcceptOpen);
  // Only a name that already exists is accepted, so an accepted dialog gives a file that was there
  // at that moment; reading it can still fail.
  OpenDialogBackupConfig->setFileMode(QFileDialog::ExistingFile);
  OpenDialogBackupConfig->setDefaultSuffix(QStringLiteral("ini"));
  OpenDialogBackupConfig->setNameFilter(QStringLiteral("INI (*.ini)"));

  OpenDialog_v3Config = Dialog("OpenDialog_v3Config");
  OpenDialog_v3Config->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog_v3Config->setFileMode(QFileDialog::ExistingFile);
  OpenDialog_v3Config->setNameFilter(QStringLiteral("INI file (*.ini)"));
}

void TVelkaro::ConnectHandlers()
{
  tvDefinedShares->OnClick = [this](const QPoint& Pos) { tvDefinedSharesClick(Pos); };
  tvDefinedShares->OnDragOver = [this](QObject* Source) { return tvDefinedSharesDragOver(Source); };
  tvDefinedShares->OnDragDrop = [this](QObject* Source, const QPoint& Pos) { tvDefinedSharesDragDrop(Source, Pos); };
  connect(tvDefinedShares->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tvDefinedSharesSelectionChanged(); });
  connect(tvDefinedShares, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    PopupMenu_TreeviewPopup();
    PopupMenu_Treeview->popup(tvDefinedShares->viewport()->mapToGlobal(Pos));
  });

  for (QToolButton* B : {btnAddShare, btnAddSeparator, btnCopyShare})
    connect(B, &QToolButton::clicked, this, [this, B] { AddANetworkshare(B); });
  connect(btnRemoveShare, &QToolButton::clicked, this, [this] { btnRemoveShareClick(); });
  connect(btnShareUp, &QToolButton::clicked, this, [this] { btnShareUpClick(); });
  connect(btnShareDown, &QToolButton::clicked, this, [this] { btnShareDownClick(); });
  connect(btnSortShare, &QToolButton::clicked, this, [this] { btnSortShareClick(); });
  connect(btnClearShares, &QToolButton::clicked, this, [this] { btnClearSharesClick(); });
  connect(btnMountShare, &QToolButton::clicked, this, [this] { btnMountShareClick(); });
  connect(btnUnmountShare, &QToolButton::clicked, this, [this] { btnUnmountShareClick(); });
  // The editor's test buttons act on the share in the editor, as the share page's buttons do.
  connect(btnMountTest, &QPushButton::clicked, this, [this] { btnMountShareClick(); });
  connect(btnTestUnMount, &QPushButton::clicked, this, [this] { btnUnmountShareClick(); });

  connect(MenuItem_RevealInFinderAsWell, &QAction::triggered, this, [this] { MenuItem_RevealInFinderAsWellClick(); });
  connect(MenuItem_Mount, &QAction::triggered, this, [this] { btnMountShareClick(); });
  connect(MenuItem_Unmount, &QAction::triggered, this, [this] { btnUnmountShareClick(); });
  connect(MenuItem_Duplicate, &QAction::triggered, this, [this] { AddANetworkshare(MenuItem_Duplicate); });
  connect(MenuItem_MoveUp, &QAction::triggered, this, [this] { btnShareUpClick(); });
  connect(MenuItem_MoveDown, &QAction::triggered, this, [this] { btnShareDownClick(); });
  connect(MenuItem_Delete, &QAction::triggered, this, [this] { btnRemoveShareClick(); });

  connect(btnBackupConfig, &QPushButton::clicked, this, [this] { btnBackupConfigClick(); });
  connect(btnLoadConfig, &QPushButton::clicked, this, [this] { btnLoadConfigClick(); });
  connect(btnImportv3Config, &QPushButton::clicked, this, [this] { btnImportv3ConfigClick(); });
  connect(btnAdminSaveSettings, &QPushButton::clicked, this, [this] { btnAdminSaveSettingsClick(); });
  for (QToolButton* B :
       {btnPrefs_LocationLocal, btnPrefs_LocationDropBox, btnPrefs_LocationiCloud, btnPrefs_LocationCloudStorage})
    connect(B, &QToolButton::clicked, this, [this, B] { btnPrefs_LocationButtonClick(B); });
  connect(rbPrefs_CustomINILocation, &QRadioButton::toggled, this, [this] { rbPrefs_CustomINILocationChange(); });

  for (QPushButton* B : {btnGotoShares, btnGotoPreferences})
    connect(B, &QPushButton::clicked, this, [this, B] { btnToggleSettingsAndShares(B); });

  // -- Share editor --
  connect(edMenuTitle, &QLineEdit::textChanged, this, [this] { edMenuTitleChange(); });
  connect(cbEnableAutoMenuTitle, &QCheckBox::toggled, this, [this] { cbEnableAutoMenuTitleChange(); });
  connect(cbShareType, &QComboBox::activated, this, [this] { cbShareTypeChange(); });
  connect(edServerAddress, &QLineEdit::textChanged, this, [this] { ShareDetailsChanged(edServerAddress); });
  connect(edServerAddress, &QLineEdit::editingFinished, this, [this] {
    ShareDetailsChanged(edServerAddress);
    edServerAddressExit();
  });
  TWidgetEvents::OnKeyUp(edServerAddress, [this](QKeyEvent*) { edServerOrPathAddressKeyUp(edServerAddress); });
  connect(cbServerPath, &QComboBox::editTextChanged, this, [this] { ShareDetailsChanged(cbServerPath); });
  connect(cbServerPath, &QComboBox::activated, this, [this] { ShareDetailsChanged(cbServerPath); });
  TWidgetEvents::OnKeyUp(cbServerPath->lineEdit(), [this](QKeyEvent*) { edServerOrPathAddressKeyUp(cbServerPath); });
  for (QCheckBox* B : {cbEnabled,
                       cbSeparatorHasHorizontalLine,
                       cbSeparatorIsSubMenu,
                       cbHideDesktopIcon,
                       cbAutoNameServerName,
                       cbAutoNameServerPath,
                       cbAutoNameShareType,
                       cbAutoNameWakeOnLAN,
                       cbAutoMount_AtStartup,
                       cbRevealOnMount,
                       cbUseSSL,
                       cbUseLogin,
                       cbAutoMount_AtServerAppear,
                       cbAutoMount_AtNetworkChange,
                       cbSpecificMACAddress,
                       cbMountReadOnly,
                       cbCustomDoNotCreateMountSubDir,
                       cbPingBeforeMount,
                       cbSendWOLbeforeMount,
                       cbMountDelayEnabled,
                       cbAllowForcedUnMount,
                       cbRunScriptAfterMount,
                       cbRunScriptBeforeMount,
                       cbFallbackServerEnabled})
    connect(B, &QCheckBox::toggled, this, [this, B] { ShareDetailsChanged(B); });
  // A radio group changes once, on the radio that was chosen.
  for (QRadioButton* B : {cbEntryIsNetworkshare, cbEntryIsSeparator, rbMountStyle_System, rbMountStyle_Commandline,
                          rbStandardMount, rbCustomMount})
    connect(B, &QRadioButton::toggled, this, [this, B](bool On) {
      if (On)
        ShareDetailsChanged(B);
    });
  for (QLineEdit* E :
       {edDomain,          edLoginUsername,   edLoginPassword,   edOptions,         edCustomMountPath, edRunScript,
        edRunScriptBefore, edAutoMountMAC1,   edAutoMountMAC2,   edAutoMountMAC3,   edAutoMountMAC4,   edAutoMountMAC5,
        edAutoMountMAC6,   edWOLMAC1,         edWOLMAC2,         edWOLMAC3,         edWOLMAC4,         edWOLMAC5,
        edWOLMAC6,         edWOLBroadcastIP1, edWOLBroadcastIP2, edWOLBroadcastIP3, edWOLBroadcastIP4})
    connect(E, &QLineEdit::textChanged, this, [this, E] { ShareDetailsChanged(E); });
  for (QSpinBox* E : {seServerPort, seMaxMountAttempts, seWakeOnLANPort, seMountDelay})
    connect(E, &QSpinBox::valueChanged, this, [this, E] { ShareDetailsChanged(E); });
  connect(memoNotes, &QPlainTextEdit::textChanged, this, [this] { ShareDetailsChanged(memoNotes); });
  connect(cbFallbackServer, &QComboBox::activated, this, [this] { ShareDetailsChanged(cbFallbackServer); });
  for (QLabel* L : {btnClearMenuTitle, btnClearServerAddress, btnClearDomain, btnClearUsername, btnClearPassword,
                    btnClearOptions, btnClearScript, btnClearScriptBefore, btnClearTemplateTitle, btnClearAdminContact})
    TWidgetEvents::OnClick(L, [this, L] { ClearButtonClick(L); });
  TWidgetEvents::OnClick(lblShowHidePassword, [this] { lblShowHidePasswordClick(); });
  TWidgetEvents::OnClick(lblMACNeededForMount, [this] { lblMACNeededForMountClick(); });
  for (QLabel* L : {lblWarning_Explain_URL1, lblWarning_Explain_URL2})
    TWidgetEvents::OnClick(L, [this, L] { WarningClick(L); });
  connect(btnSelectCustomMountDir, &QToolButton::clicked, this, [this] { btnSelectCustomMountDirClick(); });
  connect(btnDefaultIPPort, &QPushButton::clicked, this, [this] { btnDefaultIPPortClick(); });

  // -- Share editor tools --
  ConnectEditorTools();
  connect(btnInstallSSHKeys, &QPushButton::clicked, this, [this] { btnInstallSSHKeysClick(); });

  // -- Preferences page --
  for (QCheckBox* B : {cbPrefs_SaveWindowPositions, cbPrefs_RemounOnWakerUp, cbPrefs_QuickUnmountNetworkLoss,
                       cbPrefs_AlwaysPingBeforeMount, cbPrefs_QuickUnmountClose, cbPrefs_FastPing,
                       cbPrefs_MountWhenUnlocked, cbPrefs_EjectUSBOnSleep, cbPrefs_ShowConfirmations, cbPrefs_ShowHints,
                       cbPrefs_ShowNotifications, cbPrefs_BeepNotifications})
    connect(B, &QCheckBox::toggled, this, [this] { cbPrefs_ChangePreferences(); });
  for (QRadioButton* B : {cbPrefs_RevealDir, cbPrefs_RevealContent})
    connect(B, &QRadioButton::toggled, this, [this] { cbPrefs_ChangePreferences(); });
  connect(sePrefs_PollingIntervalSeconds, &QSpinBox::valueChanged, this, [this] { cbPrefs_ChangePreferences(); });
  for (QLineEdit* E : {edPrefs_Admin_SystemAdminContact, edPrefs_SharedINILocation})
    connect(E, &QLineEdit::textChanged, this, [this] { cbPrefs_ChangePreferences(); });
  connect(cbPrefs_Autostart, &QCheckBox::toggled, this, [this] { cbPrefs_AutostartChange(); });
  connect(cbPrefs_HidePasswords, &QCheckBox::toggled, this,
          [this] { cbPrefs_HidePasswordsChange(cbPrefs_HidePasswords); });
  connect(cbPrefs_Admin_LockPreferences, &QCheckBox::toggled, this, [this] { cbPrefs_Admin_LockPreferencesChange(); });
  for (QCheckBox* B : {cbPrefs_Template_Enabled, cbPrefs_Template_NamingShareType, cbPrefs_Template_NamingServerPath,
                       cbPrefs_Template_NamingServerName, cbPrefs_Template_NamingWOL, cbPrefs_Template_SendPing,
                       cbPrefs_Template_SendWOL, cbPrefs_Template_MenuGroupLine, cbPrefs_Template_RevealInFinder})
    connect(B, &QCheckBox::toggled, this, [this] { cbPrefs_NewShareTemplate(); });
  for (QRadioButton* B : {rbPrefs_Template_MountStyle_System, rbPrefs_Template_MountStyle_Commandline,
                          rbPrefs_Template_StandardMount, rbPrefs_Template_CustomMount})
    connect(B, &QRadioButton::toggled, this, [this] { cbPrefs_NewShareTemplate(); });
  for (QLineEdit* E : {edPrefs_Template_Title, edPrefs_Template_Options, edPrefs_Template_CustomMountPath})
    connect(E, &QLineEdit::textChanged, this, [this] { cbPrefs_NewShareTemplate(); });
  // An index set from code raises no change: only the user's choice is taken over.
  connect(cbPrefs_Template_ShareType, &QComboBox::activated, this, [this] { cbPrefs_NewShareTemplate(); });
  connect(cbPrefs_Template_AutoNaming, &QCheckBox::toggled, this, [this] { cbPrefs_Template_AutoNamingChange(); });
  connect(btnPrefs_Template_SelectCustomMountDir, &QToolButton::clicked, this,
          [this] { btnPrefs_Template_SelectDirClick(); });
  connect(btnResetPreferences, &QPushButton::clicked, this, [this] { btnResetPreferencesClick(); });
  connect(btnResetNewShareTemplate, &QPushButton::clicked, this, [this] { btnResetNewShareTemplateClick(); });

  // -- System events --

  // -- Window behaviour and log window --
  connect(btnQuit, &QPushButton::clicked, this, [this] { QuitApplication(btnQuit); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnShowLogWindow, &QPushButton::clicked, this, [this] { btnShowLogWindowClick(); });
  connect(btnClearLog, &QPushButton::clicked, this, [this] { btnClearLogClick(); });
}

// Any sender other than btnGotoShares, a null pointer included, leads to the preferences. Choosing
// the page that is already current changes nothing and raises no show event.
void TVelkaro::btnToggleSettingsAndShares(QObject* Sender)
{
  // The page's OnShow (tsSharesShow) sets the caption and the page buttons.
  pcShares->setCurrentWidget(Sender == btnGotoShares ? tsShares : tsPreferences);
}
