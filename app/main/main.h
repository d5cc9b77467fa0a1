#pragma once
// The main window: share definitions, preferences and the settings file. Its handlers
// keep their names and are connected in one place (ConnectHandlers); their bodies are
// split by concern over main_*.cpp.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/main/SystemEventControl.h"
#include "core/vlk_MainFormHooks.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_networkshares.h"
#include "support/qnh_EnhancedMessageDialogs.h"

namespace Ui {
class TVelkaro;
}
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QPlainTextEdit;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TShareTreeView;
class TIdleTimer;
class TMainFormMountPorts;
class TStatusThread;
class TTrayMenu;
class TMainFormTrayTargets;
class TNetworkAliasLookupWorkerThread;

// Order of two share-tree nodes by their displayed texts: -1, 0 or 1.
int TreeNodeTextCompare(const TNetworkShare& Node1, const TNetworkShare& Node2);

class TVelkaro : public QMainWindow, public TMainFormHooks
{
  Q_OBJECT
public:
  explicit TVelkaro(QWidget* Parent = nullptr);
  ~TVelkaro() override;

  // ---- Share tree ----
  // A left click in the tree at ClickPos (viewport coordinates): only x is looked at.
  void tvDefinedSharesClick(const QPoint& ClickPos);
  // Sets the node's text and pictures from its record; nothing for an index without node.
  void UpdateTreeNodeLook(qint32 NodeIndex);
  void tvDefinedSharesSelectionChanged();
  void UpdateShareButtons();
  // Sender: btnAddShare, btnAddSeparator, btnCopyShare or MenuItem_Duplicate.
  void AddANetworkshare(QObject* Sender);
  void btnRemoveShareClick();
  void btnClearSharesClick();
  void btnSortShareClick();
  void btnShareUpClick();
  void btnShareDownClick();
  bool tvDefinedSharesDragOver(QObject* Source) const;
  void tvDefinedSharesDragDrop(QObject* Source, const QPoint& DropPos);
  void PopupMenu_TreeviewPopup();
  // The tree menu's "Reveal in Finder": the selected share's mounted folder.
  void MenuItem_RevealInFinderAsWellClick();

  // The selected node's absolute index, -1 without a selection.
  qint32 SelectedNodeIndex() const;
  // Selects the node at Index (none for -1) without running the selection handler.
  void SelectNode(qint32 Index);

  // ---- Settings file ----
  // Writes the local settings file from the preferences, template and tree, then
  // mirrors it to the shared place.
  void SaveSettings();
  // Reads the settings (after refreshing the local file from the shared copy) into the
  // preferences, controls, template and tree. An empty SharedFile takes the shared path
  // from the local file.
  void LoadSettings(const QString& SharedFile);
  // Keeps FileName's present content as FileName + ".bak"; True when the ".bak" holds
  // it now, or when FileName does not exist.
  bool MakeBackupFile(const QString& FileName);
  // Releases ConfigIni (writing it when it was changed) and opens FileName.
  void OpenIniFile(const QString& FileName);
  void ImportV3Config();
  void btnBackupConfigClick();
  void btnLoadConfigClick();
  void btnImportv3ConfigClick();
  void btnAdminSaveSettingsClick();
  // Sender: one of the four location buttons.
  void btnPrefs_LocationButtonClick(QObject* Sender);
  void rbPrefs_CustomINILocationChange();
  // The local settings file's place, then the first load. Runs once, before the
  // window is used.
  void SetUpSettingsFile();

  // ---- Pages ----
  // Sender btnGotoShares shows the share page, any other sender the preferences.
  void btnToggleSettingsAndShares(QObject* Sender);

  // ---- Mount and unmount requests, status reports, retry timer, automatic mounting ----
  // The decisions live in MountControl(); these are the window's entry points.
  // Share is a record of the share list.
  void RequestMount(TNetworkShare& Share);
  void RequestUnmount(TNetworkShare Share);
  void UnmountAllShares();
  // The Mount and Unmount buttons (and tree menu items) for the selected share.
  void btnMountShareClick();
  void btnUnmountShareClick();
  void StatusUpdate(const QString& Status);
  // The status thread's next poll reports even when nothing changed, so that a share
  // list read anew shows the mounted shares again.
  void StatusThreadClearStatus();
  bool MatchMountedShare(const TMountedShare& Share);
  void MountStatusUpdate(const QString& Status);
  void UnmountStatusUpdate(const QString& Status);
  void ForceStatusUpdate();
  void SetStatusInterval(qint32 Seconds);
  void ApplyPollingInterval();
  void SetRawStatusDumps(bool Enabled);
  void ApplyHideDesktopIcon(TNetworkShare Share);
  void MountAttemptTimer();
  void MountAttemptsIdleTimerStartTimer();
  void MountAttemptsIdleTimerStopTimer();
  void AutoMountAtStartup();
  void AutoMountOnNetworkChange();
  void UpdateMountOnAppearList() override;
  TMountControl& MountControl();
  // The running status thread (not owned); its reports come to StatusUpdate.
  TStatusThread* StatusThread() const;
  void SetStatusThread(TStatusThread* Thread);
  // The screen is locked (kept by the screen-lock watch).
  bool ScreenLocked = false;
  TIdleTimer* MountAttemptsIdleTimer = nullptr;
  QLabel* lblNetworkStatus = nullptr;
  QLabel* lblRetryMount = nullptr;
  // ---- Start-up, shut-down and the menu-bar menu ----
  // The start-up sequence; runs once, after the constructor (it runs nested event loops).
  void FormCreate();
  // The shut-down sequence; runs once, when the event loop has ended.
  void FormDestroy();
  // Rebuilds the share part of the menu-bar menu (before start-up only the share
  // buttons are updated).
  void UpdateTrayMenu();
  void UpdateAdminMenuCaptions();
  // Opens the window under the administrator lock: on the share page for
  // MenuItem_ShareDefinitions, on the preferences for any other sender.
  void MenuItem_ShareDefinitionsClick(QObject* Sender);
  // The menu-bar menu with the icon; created by FormCreate.
  TTrayMenu* Tray = nullptr;
  QString WindowTitleBase;
  TNetworkAliasLookupWorkerThread* AliasLookupThread = nullptr;
  // Where the alias lookup thread's results go.
  std::function<void(const QString& OriginalInput, const QString& Aliases)> OnAliasLookupResult;
  // Bounds of the waits at quit: for the unmounts of quick unmount, and for anything else.
  static constexpr int QuitUnmountWaitMS = 10000;
  static constexpr int QuitWorkerWaitMS = 1500;

  // ---- Window ----
  // The close box: saves once and hides; while the program ends it only closes (the shut-down saves).
  void FormClose(QCloseEvent* Event);
  // Hidden by the program: saves, unless the close box has just saved or the program ends.
  void FormHide();

  // ---- Hooks of the settings readers ----
  void SharesLoaded() override;
  void SharesImported() override;
  void ShowWarning(const QString& Caption, const QString& Text) override;

  // ---- Share editor (main_ShareEditor.cpp, main_ShareTypeMasks.cpp) ----
  void SetUpShareEditor();
  // Gives every masked editor control the share types it is shown for; once, at start-up.
  void InitShareTypeMasks();
  // Shows, hides, enables and disables the editor controls for ShareType.
  void ShowControlsForShareType(TNetworkShareType ShareType);
  // Shows the selected node's record in the editor; expects a selected node.
  void ShareToControls();
  // Stores the editor's controls into the selected node's record (nothing while
  // UpdatingControls is set or without a selection).
  void ControlsToShare();
  // Change of almost every editor control; Sender is the control.
  void ShareDetailsChanged(QObject* Sender);
  void edMenuTitleChange();
  void cbEnableAutoMenuTitleChange();
  // The user picked an entry of the type box: the new type with its defaults.
  void cbShareTypeChange();
  // Shows or hides the warning panel and fills it for the node's record.
  void UpdateShareWarning(qint32 NodeIndex);
  // A click on one of the warning's link labels opens its address.
  void WarningClick(QObject* Sender);
  void lblShowHidePasswordClick();
  // The eye label shows whether the password edit masks right now.
  void UpdatePasswordEye();
  // The mount folder dialog titled Title, starting in the folder Current names (with
  // "~" for home) or else in home; the chosen folder, empty when cancelled.
  QString ChooseMountFolder(const QString& Title, const QString& Current);
  void edServerOrPathAddressKeyUp(QObject* Sender);
  // The server edit was left or Return was pressed: a changed server is looked up.
  void edServerAddressExit();
  void lblMACNeededForMountClick();
  void btnSelectCustomMountDirClick();
  void btnDefaultIPPortClick();
  // One of the editor's clear buttons: empties its edit.
  void ClearButtonClick(QObject* Sender);
  // Fills the fallback list with the shares the selected one may fall back to.
  void FillFallbackServerList();
  // The share whose server was typed and not yet looked up (its GUID).
  QString ServerLookupPendingGUID;
  QFileDialog* SelectMountDirectoryDialog = nullptr;
  // The editor's controls (the existing ones are bound in the constructor).
  QLabel* lblMenuTitle = nullptr;
  QLabel* btnClearMenuTitle = nullptr;
  QLabel* lblMounted = nullptr;
  QLabel* lblEntryType = nullptr;
  QRadioButton* cbEntryIsNetworkshare = nullptr;
  QRadioButton* cbEntryIsSeparator = nullptr;
  QCheckBox* cbSeparatorHasHorizontalLine = nullptr;
  QCheckBox* cbSeparatorIsSubMenu = nullptr;
  QScrollArea* ScrollBoxBasicSettings = nullptr;
  QWidget* pnBasicSettings = nullptr;
  QLabel* lblBasicOptions = nullptr;
  QLabel* lblShareType = nullptr;
  QFrame* bevelLine1 = nullptr;
  QLabel* lblGenericOptions = nullptr;
  QCheckBox* cbEnableAutoMenuTitle = nullptr;
  QCheckBox* cbAutoNameShareType = nullptr;
  QCheckBox* cbAutoNameServerPath = nullptr;
  QCheckBox* cbAutoNameServerName = nullptr;
  QCheckBox* cbAutoNameWakeOnLAN = nullptr;
  QLabel* lblAutoName_Example = nullptr;
  QLabel* lblAutoName_SMB = nullptr;
  QLabel* lblAutoName_ServerPath = nullptr;
  QLabel* lblAutoName_ServerAddress = nullptr;
  QLabel* lblAutoName_WOL = nullptr;
  QCheckBox* cbAutoMount_AtStartup = nullptr;
  QLabel* lblOnMount = nullptr;
  QCheckBox* cbRevealOnMount = nullptr;
  QCheckBox* cbHideDesktopIcon = nullptr;
  QFrame* bevelLine2 = nullptr;
  QLabel* lblWOLorRunScript = nullptr;
  QLabel* lblServerAddress = nullptr;
  QLineEdit* edServerAddress = nullptr;
  QLabel* btnClearServerAddress = nullptr;
  QToolButton* btnPingTest = nullptr;
  QLabel* lblServerPort = nullptr;
  QSpinBox* seServerPort = nullptr;
  QCheckBox* cbUseSSL = nullptr;
  QLabel* lblServerPath = nullptr;
  QComboBox* cbServerPath = nullptr;
  QLabel* lblDomain = nullptr;
  QLineEdit* edDomain = nullptr;
  QLabel* btnClearDomain = nullptr;
  QFrame* bevelLine3 = nullptr;
  QLabel* lblUseLogin = nullptr;
  QCheckBox* cbUseLogin = nullptr;
  QLabel* lblLoginUsername = nullptr;
  QLineEdit* edLoginUsername = nullptr;
  QLabel* btnClearUsername = nullptr;
  QLabel* lblLoginPassword = nullptr;
  QLineEdit* edLoginPassword = nullptr;
  QLabel* lblShowHidePassword = nullptr;
  QLabel* btnClearPassword = nullptr;
  QPushButton* btnInstallSSHKeys = nullptr;
  QFrame* bevelLine4 = nullptr;
  QFrame* pnShareWarning = nullptr;
  QLabel* lblWarningIcon = nullptr;
  QLabel* lblWarning_Explain = nullptr;
  QLabel* lblWarning_Explain_SeeAlso = nullptr;
  QLabel* lblWarning_Explain_URL1 = nullptr;
  QLabel* lblWarning_Explain_URL2 = nullptr;
  QWidget* pnAdvSettings = nullptr;
  QLabel* lblAdvancedOptions = nullptr;
  QCheckBox* cbAutoMount_AtNetworkChange = nullptr;
  QCheckBox* cbSpecificMACAddress = nullptr;
  QLabel* lblMACNeededForMount = nullptr;
  QFrame* pnAutomountMACAddress = nullptr;
  QLineEdit* edAutoMountMAC1 = nullptr;
  QLineEdit* edAutoMountMAC2 = nullptr;
  QLineEdit* edAutoMountMAC3 = nullptr;
  QLineEdit* edAutoMountMAC4 = nullptr;
  QLineEdit* edAutoMountMAC5 = nullptr;
  QLineEdit* edAutoMountMAC6 = nullptr;
  QPushButton* btnPasteMAC = nullptr;
  QFrame* pnAutomountMACAddress_Find = nullptr;
  QLabel* lblAutoMount_IP = nullptr;
  QFrame* pnIPAddress = nullptr;
  QLineEdit* edAutoMountIPAddress1 = nullptr;
  QLineEdit* edAutoMountIPAddress2 = nullptr;
  QLineEdit* edAutoMountIPAddress3 = nullptr;
  QLineEdit* edAutoMountIPAddress4 = nullptr;
  QPushButton* btnAutomount_PasteIP = nullptr;
  QPushButton* btnAutomount_DetectMAC = nullptr;
  QLabel* lblAutoMount_FindMAC = nullptr;
  QPushButton* btnAutomount_MacFromArp = nullptr;
  QPushButton* btnAutomount_DefaultGateway = nullptr;
  QLabel* lblMaxMountAttempts = nullptr;
  QSpinBox* seMaxMountAttempts = nullptr;
  QLabel* lblMaxMountAttemptsExplain = nullptr;
  QFrame* bevelLine5 = nullptr;
  QLabel* lblAdvMountOptions = nullptr;
  QFrame* pnMountStyle = nullptr;
  QLabel* lblMountStyle = nullptr;
  QRadioButton* rbMountStyle_System = nullptr;
  QRadioButton* rbMountStyle_Commandline = nullptr;
  QLabel* lblOptions = nullptr;
  QLineEdit* edOptions = nullptr;
  QLabel* btnClearOptions = nullptr;
  QLabel* lblCustomMountPath = nullptr;
  QFrame* pnMountPath = nullptr;
  QRadioButton* rbStandardMount = nullptr;
  QRadioButton* rbCustomMount = nullptr;
  QLineEdit* edCustomMountPath = nullptr;
  QToolButton* btnSelectCustomMountDir = nullptr;
  QCheckBox* cbCustomDoNotCreateMountSubDir = nullptr;
  QCheckBox* cbMountReadOnly = nullptr;
  QFrame* bevelLine6 = nullptr;
  QLabel* lblEtraMountOptions = nullptr;
  QCheckBox* cbRunScriptBeforeMount = nullptr;
  QLineEdit* edRunScriptBefore = nullptr;
  QLabel* btnClearScriptBefore = nullptr;
  // On the preferences page: the template's title and the administrator's contact.
  QLabel* btnClearTemplateTitle = nullptr;
  QLabel* btnClearAdminContact = nullptr;
  QToolButton* btnTestScriptBefore = nullptr;
  QCheckBox* cbRunScriptAfterMount = nullptr;
  QLineEdit* edRunScript = nullptr;
  QLabel* btnClearScript = nullptr;
  QToolButton* btnTestScript = nullptr;
  QCheckBox* cbPingBeforeMount = nullptr;
  QCheckBox* cbMountDelayEnabled = nullptr;
  QSpinBox* seMountDelay = nullptr;
  QLabel* lblMountDelay = nullptr;
  QCheckBox* cbSendWOLbeforeMount = nullptr;
  QFrame* pnWakeOnLAN = nullptr;
  QLabel* lblWOLMAC = nullptr;
  QLineEdit* edWOLMAC1 = nullptr;
  QLineEdit* edWOLMAC2 = nullptr;
  QLineEdit* edWOLMAC3 = nullptr;
  QLineEdit* edWOLMAC4 = nullptr;
  QLineEdit* edWOLMAC5 = nullptr;
  QLineEdit* edWOLMAC6 = nullptr;
  QPushButton* btnPasteMAC1 = nullptr;
  QPushButton* btnDetectMAC = nullptr;
  QLabel* lblWOLBroadcast = nullptr;
  QLineEdit* edWOLBroadcastIP1 = nullptr;
  QLineEdit* edWOLBroadcastIP2 = nullptr;
  QLineEdit* edWOLBroadcastIP3 = nullptr;
  QLineEdit* edWOLBroadcastIP4 = nullptr;
  QPushButton* btnBroadcastIPPaste = nullptr;
  QPushButton* btnDefaultBroadcastIP = nullptr;
  QLabel* lblWOLPort = nullptr;
  QSpinBox* seWakeOnLANPort = nullptr;
  QPushButton* btnDefaultIPPort = nullptr;
  QPushButton* btnTestWOL = nullptr;
  QCheckBox* cbFallbackServerEnabled = nullptr;
  QComboBox* cbFallbackServer = nullptr;
  QCheckBox* cbAllowForcedUnMount = nullptr;
  QLabel* lblNotes = nullptr;
  QPlainTextEdit* memoNotes = nullptr;
  QLabel* lblCurrentShare_GUIDlabel = nullptr;
  QLabel* lblCurrentShare_GUID = nullptr;
  QLabel* lblCurrentShare_MountingPathLabel = nullptr;
  QLabel* lblCurrentShare_Path = nullptr;
  QFrame* pnShareDetailsDummy = nullptr;
  QLabel* lblMenuGroup = nullptr;

  // ---- Share editor tools and SSH key installation (main_EditorTools.cpp, main_SSHKeyInstall.cpp) ----
  void SetUpEditorTools();
  // Makes sure of the user's key pair and copies its public key to the selected share's
  // server, logging in once with the share's password; then offers to try the key.
  void btnInstallSSHKeysClick();
  // The private key of the pair: "~/.ssh/id_rsa"; its public key adds ".pub".
  static QString SSHKeyFile();
  // How long the key copy may take before it is stopped.
  static constexpr int SSHKeyCopyTimeoutMS = 120000;
  // Sender: btnAutomount_DetectMAC (gateway boxes) or btnDetectMAC (Wake-on-LAN boxes).
  void btnClick_DetectMACAddress(QObject* Sender);
  void btnAutomount_DefaultGatewayClick();
  // Offers the neighbour table's addresses in menuArpIPs.
  void btnAutomount_MacFromArpClick();
  // Sender: an item of menuArpIPs, btnAutomount_PasteIP, btnBroadcastIPPaste or btnDefaultBroadcastIP.
  void InsertIPAddress(QObject* Sender);
  void btnPasteMACClick();
  void btnPasteMAC1Click();
  // Key filters of the address boxes: Key becomes a null character when it is not typed.
  void edIPAddressKeyPress(QObject* Sender, QChar& Key);
  void edMACKeyPress(QObject* Sender, QChar& Key);
  void btnPingTestClick();
  void btnTestWOLClick();
  // Sender: btnTestScript (after mount) or btnTestScriptBefore.
  void btnTestScriptClick(QObject* Sender);
  // Before the server-path list opens: the server's SMB shares or NFS exports.
  void cbServerPathDropDown();
  void PopupMenu_DefaultPortPopup();
  void MenuItem_DefaultPortClick();
  // A message dialog only while notifications are on; 0 when none was shown.
  TModalResult ShowMessageIfNotifying(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                                      TMsgDlgButtons Buttons);
  // The address boxes of Box's group in order, and the box after Box (nullptr for the last).
  QList<QLineEdit*> AddressBoxGroup(QObject* Box) const;
  QLineEdit* NextAddressBox(QObject* Box) const;
  QMenu* menuArpIPs = nullptr;
  QMenu* PopupMenu_DefaultPort = nullptr;
  QAction* MenuItem_DefaultPort = nullptr;
  // Opens a pop-up menu at the pointer; tests look at the menu instead.
  std::function<void(QMenu* Menu)> PopupMenuAtPointer;

private:
  void ConnectEditorTools();
  // The four IPv4 boxes from First on: the last one's change stores the record.
  void FillIPv4Boxes(QLineEdit* First, const QStringList& Parts);
  void PasteMACInto(QLineEdit* First);

public:
  // ---- Preferences page and administrator lock (main_Preferences.cpp, main_ShareTemplate.cpp) ----
  void SetUpPreferencesPage();
  // Asks the system for administrator rights each time; logs the outcome.
  bool AdminAuthenticate();
  // Opens Form (this window or the log window) under the administrator lock.
  bool ShowFormIfAllowed(QWidget* Form);
  // The page's controls (and the log window's) into Preferences; nothing while the
  // settings are loaded.
  void ControlsToPreferences();
  // Preferences into the page's controls (and the log window's), the template's too.
  void PreferencesToControls() override;
  // ShareTemplate into its controls on the page, and back (nothing while the controls guard is set).
  void ShareTemplateToControls();
  void ControlsToShareTemplate();
  // Shared change handlers of the page: preferences, and the new-share template.
  void cbPrefs_ChangePreferences();
  void cbPrefs_NewShareTemplate();
  void cbPrefs_AutostartChange();
  // Sender: the box itself, or anyone who only wants the masking applied again.
  void cbPrefs_HidePasswordsChange(QObject* Sender);
  void cbPrefs_Admin_LockPreferencesChange();
  void cbPrefs_Template_AutoNamingChange();
  void btnPrefs_Template_SelectDirClick();
  void btnResetPreferencesClick();
  void btnResetNewShareTemplateClick();
  void cbPrefs_IgnorUsernameOnDetectChange();
  void cbPrefs_EnablePollingChange();
  void cbPrefs_FastPingChange();
  // Hooks of the preference readers: the beep, the login item, the window frames.
  void SetNotificationsBeep(bool On) override;
  bool IsLoginItem() override;
  void AddLoginItem() override;
  void RemoveLoginItem() override;
  QRect WindowRect(TFormWindow Window) override;
  void SetWindowRect(TFormWindow Window, const QRect& Rect) override;
  void SetMainWindowPlacement(bool Designed) override;
  // Whether hints show on hovering.
  bool HintsShown = true;
  QCheckBox* cbPrefs_Autostart;
  QCheckBox* cbPrefs_SaveWindowPositions;
  QCheckBox* cbPrefs_HidePasswords;
  QLabel* lblPrefs_PollingInterval;
  QSpinBox* sePrefs_PollingIntervalSeconds;
  QLabel* lblPrefs_PollingIntervalSeconds;
  QCheckBox* cbPrefs_Admin_LockPreferences;
  QLabel* lblAdmin_SystemAdminContact;
  QLineEdit* edPrefs_Admin_SystemAdminContact;
  QLabel* lblExplainAdminlock;
  QLineEdit* edPrefs_Template_Title;
  QCheckBox* cbPrefs_Template_Enabled;
  QCheckBox* cbPrefs_Template_AutoNaming;
  QCheckBox* cbPrefs_Template_NamingShareType;
  QCheckBox* cbPrefs_Template_NamingServerPath;
  QCheckBox* cbPrefs_Template_NamingServerName;
  QCheckBox* cbPrefs_Template_NamingWOL;
  QCheckBox* cbPrefs_Template_SendPing;
  QCheckBox* cbPrefs_Template_SendWOL;
  QCheckBox* cbPrefs_Template_MenuGroupLine;
  QCheckBox* cbPrefs_Template_RevealInFinder;
  QRadioButton* rbPrefs_Template_MountStyle_System;
  QRadioButton* rbPrefs_Template_MountStyle_Commandline;
  QLabel* lblPrefs_Template_Options;
  QLineEdit* edPrefs_Template_Options;
  QRadioButton* rbPrefs_Template_StandardMount;
  QRadioButton* rbPrefs_Template_CustomMount;
  QLineEdit* edPrefs_Template_CustomMountPath;
  QToolButton* btnPrefs_Template_SelectCustomMountDir;
  QCheckBox* cbPrefs_RemounOnWakerUp;
  QCheckBox* cbPrefs_QuickUnmountNetworkLoss;
  QRadioButton* cbPrefs_RevealDir;
  QRadioButton* cbPrefs_RevealContent;
  QCheckBox* cbPrefs_AlwaysPingBeforeMount;
  QCheckBox* cbPrefs_QuickUnmountClose;
  QCheckBox* cbPrefs_FastPing;
  QCheckBox* cbPrefs_MountWhenUnlocked;
  QCheckBox* cbPrefs_EjectUSBOnSleep;
  QCheckBox* cbPrefs_ShowConfirmations;
  QCheckBox* cbPrefs_ShowHints;
  QCheckBox* cbPrefs_ShowNotifications;
  QCheckBox* cbPrefs_BeepNotifications;
  QPushButton* btnResetPreferences;
  QPushButton* btnResetNewShareTemplate;
  QScrollArea* ScrollBoxPreferences;

  // ---- System events and watchers (main_SystemEvents.cpp) ----
  void SetUpSystemEvents();
  // The handlers of the system's events; the decisions live in SystemEvents().
  void SystemMountCallback(const QString& MountPath);
  void SystemUnmountCallback(const QString& MountPath);
  void NetworkChangeCallback();
  void ScreenLockCallback(bool isScreenLocked);
  void SystemSleepCallback();
  void SystemWakeCallback();
  void ProcessKilledCallback(qint32 PID);
  void RemovableEjectCallback(const QString& aDisk, const QString& ResultMsg);
  // Ejects every mounted removable, non-system disk; the results come later.
  void EjectRemovableDrives();
  static void FormatNapDuration(QString& Text, qint64 Minutes);
  void RegisterNetworkChangeWatcher();
  void StopNetworkChangeWatcher();
  // Start-up: the volume, network, sleep and process watchers; the screen-lock watch with
  // the current state; the eject callback. Each logs whether it could be registered.
  void RegisterSystemWatchers();
  void RegisterScreenLockWatch();
  void RegisterEjectCallback();
  // Shut-down: the volume, network and sleep watchers go; the others end with the process.
  void StopSystemWatchers();
  TSystemEventControl& SystemEvents();

private:
  std::unique_ptr<TSystemEventPorts> FSystemEventPorts;
  std::unique_ptr<TSystemEventControl> FSystemEvents;
  bool FWatchersRegistered = false;

public:
  // ---- Alias lookup requests and results (main_AliasLookup.cpp) ----
  // Queues the server of the share at ShareIndex (-1: of every share) for an alias lookup.
  void RequestAliasLookup(qint32 ShareIndex);
  // One result of the lookup thread: stores the aliases in every share of that server.
  void AliasLookupResult(TNetworkAliasLookupWorkerThread* Sender, const QString& OriginalInput, const QString& Aliases);

  // ---- Window behaviour and appearance (main_Window.cpp) ----
  void SetUpWindowBehaviour();
  // Runs on the window's own repaints (shown, uncovered, resized): the appearance, then
  // the menu-bar menu.
  void FormPaint();
  void FormShow();
  void btnCloseClick();
  // Asks first while the window is shown and confirmations are on; only OK quits.
  void QuitApplication(QObject* Sender);
  // OnShow of both pages: caption, password box, page buttons.
  void tsSharesShow();
  void tsSharesAdvancedSettingsShow();
  // Colours and pictures of the light or dark appearance.
  void ApplyDarkModeAppearance();
  // The iCloud Drive and cloud storage folders in the home folder.
  static QString ICloudFolder();
  static QString CloudStorageFolder();
  QPushButton* btnQuit;
  QPushButton* btnClose;
  QPushButton* btnShowLogWindow;
  QPushButton* btnClearLog;
  // Where the next show puts the window: where it stands, in the middle of its screen, or
  // where the window system places it.
  enum class TPlacement { Designed, ScreenCenter, Default };
  TPlacement Placement = TPlacement::ScreenCenter;
  // The picture sets of the two appearances: menu, sub-menus (also SubmenuImages).
  QList<QIcon> imageList_Menu_Aqua;
  QList<QIcon> imageList_Menu_Dark;
  QList<QIcon> ImageList_Submenu_Aqua;
  QList<QIcon> ImageList_Submenu_Dark;
  QList<QIcon> SubmenuImages;

  // ---- Log window coupling (main_Window.cpp) ----
  // The log window was shown or hidden: the log line, the debug labels, the log buttons.
  void LogWindowVisibilityChanged();
  void btnShowLogWindowClick();
  void btnClearLogClick();
  // Show Log is there; Clear Log only while the log window is shown.
  void ShowLogButtons();

  // ---- Dialog and notification ports (tests answer them) ----
  // MessageDlg over this window.
  std::function<TModalResult(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)>
      ShowMessageDlg;
  // Runs a file or folder dialog: the chosen path, empty when cancelled.
  std::function<QString(QFileDialog* Dialog)> RunFileDialog;
  std::function<void(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon)>
      ShowNotification;

  // ---- Fields ----
  // The program's version with its build, for the settings file's header.
  QString VersionText;
  // Half the pictures of the tree's image list; an enabled share's picture is this far on.
  qint32 EnabledIconOffset = 0;
  // Font colours of the share tool buttons: [0] enabled, [1] disabled.
  QColor ButtonFontColors[2];
  bool DarkMode = false;
  QList<QIcon> ImageList_TreeView_Aqua;
  QList<QIcon> ImageList_TreeView_Dark;
  // A menu group's two pictures (off, on) in each look.
  QList<QIcon> GroupImages_TreeView_Aqua;
  QList<QIcon> GroupImages_TreeView_Dark;

  // ---- Controls of the form ----
  QTabWidget* pcShares;
  QWidget* tsShares;
  QWidget* tsPreferences;
  QTabWidget* pcShareDetails;
  QWidget* tsSharesBasicSettings;
  QWidget* tsSharesAdvancedSettings;
  QScrollArea* ScrollBoxAdvSettings;
  QLabel* lblAutomount;
  QFrame* pnShareTitle;
  QCheckBox* cbEnabled;
  QLineEdit* edMenuTitle;
  QComboBox* cbShareType;
  QCheckBox* cbAutoMount_AtServerAppear;
  QPushButton* btnMountTest;
  QPushButton* btnTestUnMount;
  TShareTreeView* tvDefinedShares;
  QFrame* pnSharesButtons;
  QToolButton* btnAddShare;
  QToolButton* btnAddSeparator;
  QToolButton* btnCopyShare;
  QToolButton* btnRemoveShare;
  QToolButton* btnShareUp;
  QToolButton* btnShareDown;
  QToolButton* btnSortShare;
  QToolButton* btnClearShares;
  QToolButton* btnMountShare;
  QToolButton* btnUnmountShare;
  QMenu* PopupMenu_Treeview;
  QAction* MenuItem_RevealInFinderAsWell;
  QAction* MenuItem_Mount;
  QAction* MenuItem_Unmount;
  QAction* MenuItem_Duplicate;
  QAction* MenuItem_MoveUp;
  QAction* MenuItem_MoveDown;
  QAction* MenuItem_Delete;
  QGroupBox* gbPrefs_SettingsLocation;
  QRadioButton* rbPrefs_DefaultINILocation;
  QRadioButton* rbPrefs_CustomINILocation;
  QLineEdit* edPrefs_SharedINILocation;
  QToolButton* btnPrefs_LocationLocal;
  QToolButton* btnPrefs_LocationDropBox;
  QToolButton* btnPrefs_LocationiCloud;
  QToolButton* btnPrefs_LocationCloudStorage;
  QPushButton* btnBackupConfig;
  QPushButton* btnLoadConfig;
  QPushButton* btnImportv3Config;
  QComboBox* cbPrefs_Template_ShareType;
  QPushButton* btnAdminSaveSettings;
  QPushButton* btnGotoShares;
  QPushButton* btnGotoPreferences;
  // The file dialogs exist from their first use on (a file dialog is costly to build
  // and keeps its own state file).
  QFileDialog* INIDirDialog = nullptr;
  QFileDialog* SaveDialogBackupConfig = nullptr;
  QFileDialog* OpenDialogBackupConfig = nullptr;
  QFileDialog* OpenDialog_v3Config = nullptr;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  void ConnectHandlers();
  void BuildTreePopupMenu();
  // Builds the file dialogs unless they exist.
  void BuildFileDialogs();
  // Opens FileName as an empty settings object: a save rebuilds the file from nothing.
  void OpenEmptyIniFile(const QString& FileName);
  // Releases ConfigIni; False (and a log line) when writing it failed.
  bool ReleaseIniFile();
  // When Local cannot be read as a settings file: keeps it beside itself under a dated
  // name, logs it and warns the user; True then.
  bool KeepDamagedLocalFile(const QString& Local);
  // Set by a load that replaced the local file by the shared copy and kept the file from
  // before as its ".bak": the local file's stamp then. Cleared by the next save.
  QByteArray FRefreshedLocalStamp;
  // Moves the selected node so that it ends up at index To and stays selected.
  void MoveSelectedNode(qint32 To);

  std::unique_ptr<Ui::TVelkaro> FUi;
  void SetUpMountControl();
  std::unique_ptr<TMainFormMountPorts> FMountPorts;
  std::unique_ptr<TMountControl> FMountControl;
  std::unique_ptr<TMainFormTrayTargets> FTrayTargets;
  // The status thread frees itself once it has ended.
  QPointer<TStatusThread> FStatusThread;
  // Stops the status thread within TimeoutMS and frees it; a thread that does not end
  // in time is left to end with the process.
  void StopStatusThread(int TimeoutMS);
  bool FDestroyed = false;
  // Set by the close box's save, so that the hide that follows does not save again.
  bool FClosingSaved = false;
  // No tray took the icon at start-up: the window is the only way to the program, so
  // closing it quits.
  bool FWithoutTray = false;
  // The window was fitted to its screen once.
  bool FFittedToScreen = false;
  // The appearance whose tree pictures are in use: 0 light, 1 dark.
  int FAppliedDark = 0;
};

// Asks the system for administrator rights (its own dialog) and brings the program to
// the front again; True exactly when they were granted. Nothing is kept. Reason
// receives why they were not.
bool RequestAdminAuthorization(QString* Reason = nullptr);

// The program's main window once created.
extern TVelkaro* Velkaro;
