// The window's behaviour: show, hide, close and quit, the pages and their caption, the
// log window's buttons and labels, and the light or dark appearance.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>

#include "app/log/log.h"
#include "app/main/TrayImages.h"
#include "app/main/TrayMenu.h"
#include "app/main/TreeImages.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/AppTerminating.h"
#include "support/qnh_ColorTools.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_NetworkTools.h"
#include "support/qnh_macOS_AppTools.h"
#include "support/qnh_macOS_Appearance.h"
#include "ui_main.h"

namespace {

const QString QuitQuestion = QStringLiteral(
    "This will exit Velkaro.\n\nAre you sure you want to stop Velkaro?\n\n( [No] will just close the window )");

// Calls OnShow when the watched page becomes visible: shown with its window, or chosen.
class TPageShowWatch : public QObject
{
public:
  TPageShowWatch(QWidget* Page, std::function<void()> OnShow) : QObject(Page), FOnShow(std::move(OnShow))
  {
    Page->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* Event) override
  {
    if (Event->type() == QEvent::Show)
      FOnShow();
    return false;
  }

private:
  std::function<void()> FOnShow;
};

bool LogWindowShown()
{
  return LogWindow != nullptr && LogWindow->isVisible();
}

void SetFontColor(QWidget* W, const QColor& Colour)
{
  QPalette P = W->palette();
  if (P.color(QPalette::Active, QPalette::WindowText) == Colour &&
      P.color(QPalette::Active, QPalette::ButtonText) == Colour)
    return; // unchanged: setting it again would paint again
  for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    P.setColor(G, QPalette::WindowText, Colour);
    P.setColor(G, QPalette::ButtonText, Colour);
  }
  W->setPalette(P);
}

} // namespace

void TVelkaro::SetUpWindowBehaviour()
{
  Ui::TVelkaro& U = *FUi;
  btnQuit = U.btnQuit;
  btnClose = U.btnClose;
  btnShowLogWindow = U.btnShowLogWindow;
  btnClearLog = U.btnClearLog;

  imageList_Menu_Aqua = BuildTrayMenuImages(false);
  imageList_Menu_Dark = BuildTrayMenuImages(true);
  ImageList_Submenu_Aqua = BuildSubmenuImages(false);
  ImageList_Submenu_Dark = BuildSubmenuImages(true);
  SubmenuImages = ImageList_Submenu_Aqua;

  // The close box is the window's only border icon.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  // The bottom row as the form has it before the log window was ever shown.
  btnShowLogWindow->setText(QStringLiteral(" Show Log "));
  btnClearLog->setVisible(false);
  for (QLabel* L :
       {lblCurrentShare_GUIDlabel, lblCurrentShare_GUID, lblCurrentShare_MountingPathLabel, lblCurrentShare_Path})
    L->setVisible(false);

  new TPageShowWatch(tsShares, [this] { tsSharesShow(); });
  new TPageShowWatch(tsPreferences, [this] { tsSharesShow(); });
  new TPageShowWatch(tsSharesAdvancedSettings, [this] { tsSharesAdvancedSettingsShow(); });

  // A switch of the desktop's appearance shows at once, also in the menu and on the tray
  // icon while the window is hidden.
  WatchAppearance([this] {
    FormPaint();
    update();
  });
}

QString TVelkaro::ICloudFolder()
{
  return QDir::homePath() + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs");
}

QString TVelkaro::CloudStorageFolder()
{
  return QDir::homePath() + QStringLiteral("/Library/CloudStorage");
}

// ---- Show, hide, close, quit ----

void TVelkaro::showEvent(QShowEvent* Event)
{
  if (!Event->spontaneous()) {
    // Placed before the window is mapped: fitted to its screen once, centred when asked.
    QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (Screen) {
      const QRect Area = Screen->availableGeometry();
      if (!FFittedToScreen) {
        FFittedToScreen = true;
        resize(width() > Area.width() ? Area.width() : width(), height() > Area.height() ? Area.height() : height());
      }
      if (Placement == TPlacement::ScreenCenter) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(Area.center());
        move(Frame.topLeft().x() < Area.left() ? Area.left() : Frame.topLeft().x(),
             Frame.topLeft().y() < Area.top() ? Area.top() : Frame.topLeft().y());
      }
    }
  }
  QMainWindow::showEvent(Event);
  if (!Event->spontaneous())
    FormShow();
}

void TVelkaro::paintEvent(QPaintEvent* Event)
{
  QMainWindow::paintEvent(Event);
  // Qt paints the window behind every control that repaints (a cursor blink, a hover);
  // only a repaint of the whole window counts as the window's own.
  if (Event->rect().contains(rect()))
    FormPaint();
}

void TVelkaro::FormPaint()
{
  ApplyDarkModeAppearance();
  UpdateTrayMenu();
}

void TVelkaro::FormShow()
{
  ShowInDock(true);
  pcShares->setCurrentWidget(tsShares);
  pcShareDetails->setCurrentWidget(tsSharesBasicSettings);
  if (LogWindow)
    LogWindow->btnOpenPreferences->setEnabled(false);
  edLoginPassword->setEchoMode(Preferences.AlwaysHidePassword ? QLineEdit::Password : QLineEdit::Normal);
  QString Dropbox;
  GetDropboxFolder(Dropbox);
  btnPrefs_LocationDropBox->setEnabled(!Dropbox.isEmpty());
  btnPrefs_LocationiCloud->setEnabled(QDir(ICloudFolder()).exists());
  btnPrefs_LocationCloudStorage->setEnabled(QDir(CloudStorageFolder()).exists());
}

void TVelkaro::hideEvent(QHideEvent* Event)
{
  QMainWindow::hideEvent(Event);
  // A hide by the window system (minimising) is no hide of the form.
  if (!Event->spontaneous())
    FormHide();
}

void TVelkaro::FormHide()
{
  ShowInDock(false);
  if (LogWindow) {
    LogWindow->btnOpenPreferences->setEnabled(true);
    if (LogWindow->isVisible())
      LogWindow->raise();
  }
  Placement = Preferences.SaveWindowPosition ? TPlacement::Designed : TPlacement::ScreenCenter;
  // At a quit the shut-down saves; after a close the close has saved.
  if (!ApplicationTerminating() && !FClosingSaved)
    SaveSettings();
  FClosingSaved = false;
  // The item tells what choosing it does now.
  if (Tray)
    Tray->MenuItem_OpenLogWindow->setText(LogWindowShown() ? QStringLiteral("Close Log Window")
                                                           : QStringLiteral("Open Log Window"));
}

void TVelkaro::closeEvent(QCloseEvent* Event)
{
  FormClose(Event);
}

void TVelkaro::FormClose(QCloseEvent* Event)
{
  // Quitting closes the shown windows first; the shut-down saves once after that, so
  // the ".bak" keeps the file from before the quit.
  if (ApplicationTerminating()) {
    Event->accept();
    return;
  }
  if (FWithoutTray) {
    // A hidden window could be reached again only through the tray.
    Event->ignore();
    QuitApplication(this);
    return;
  }
  // One close saves once: the hide that follows would otherwise save again and turn
  // the ".bak" into a copy of the file just written.
  FClosingSaved = isVisible();
  SaveSettings();
  Event->ignore();
  if (LogWindowShown() && Preferences.AutoCloseLogWindow)
    LogWindow->hide();
  hide();
  FClosingSaved = false;
  if (LogWindowShown())
    LogWindow->raise();
}

void TVelkaro::btnCloseClick()
{
  if (FWithoutTray) {
    QuitApplication(btnClose);
    return;
  }
  if (LogWindowShown() && Preferences.AutoCloseLogWindow)
    LogWindow->hide();
  hide();
  if (LogWindowShown())
    LogWindow->raise();
}

void TVelkaro::QuitApplication(QObject*)
{
  if (isVisible() && Preferences.ShowConfirmations) {
    // Only a plain OK ends the program; No, Escape and closing the question keep it.
    if (ShowMessageDlg(QString(), QuitQuestion, mtWarning, TMsgDlgButtons{mbOK, mbNo}) != mrOK) {
      // Without a tray, closing is quitting: No keeps the window.
      if (FWithoutTray)
        return;
      show();
      close();
      return;
    }
  }
  SetApplicationTerminating(true);
  QApplication::quit();
}

// ---- Pages ----

void TVelkaro::tsSharesShow()
{
  const bool OnPreferences = pcShares->currentWidget() == tsPreferences;
  setWindowTitle(WindowTitleBase + QStringLiteral(" - ") +
                 (OnPreferences ? QStringLiteral("Preferences") : QStringLiteral("Share Definitions")));
  edLoginPassword->setEchoMode(Preferences.AlwaysHidePassword ? QLineEdit::Password : QLineEdit::Normal);
  btnGotoShares->setEnabled(OnPreferences);
  btnGotoPreferences->setEnabled(!OnPreferences);
}

void TVelkaro::tsSharesAdvancedSettingsShow()
{
  ScrollBoxAdvSettings->ensureWidgetVisible(lblAutomount);
}

// ---- Log window coupling ----

void TVelkaro::LogWindowVisibilityChanged()
{
  const bool Shown = LogWindowShown();
  AddToLog(QStringLiteral("Log window: ") + (Shown ? QStringLiteral("Showing") : QStringLiteral("Hiding")), true);
  for (QLabel* L :
       {lblCurrentShare_GUIDlabel, lblCurrentShare_GUID, lblCurrentShare_MountingPathLabel, lblCurrentShare_Path})
    L->setVisible(Shown);
  btnShowLogWindow->setText(Shown ? QStringLiteral("Close Log") : QStringLiteral("Show Log"));
  ShowLogButtons();
  if (Tray)
    Tray->MenuItem_OpenLogWindow->setText(Shown ? QStringLiteral("Close Log Window")
                                                : QStringLiteral("Open Log Window"));
}

void TVelkaro::ShowLogButtons()
{
  btnShowLogWindow->setVisible(true);
  btnClearLog->setVisible(LogWindowShown());
}

void TVelkaro::btnShowLogWindowClick()
{
  if (LogWindow == nullptr)
    return;
  // The window is open already, so no administrator check.
  if (LogWindow->isVisible()) {
    LogWindow->hide();
  } else {
    LogWindow->show();
    LogWindow->raise();
    LogWindow->activateWindow();
  }
}

void TVelkaro::btnClearLogClick()
{
  if (LogWindow)
    LogWindow->ClearLog();
}

// ---- Appearance ----

void TVelkaro::ApplyDarkModeAppearance()
{
  // Window, tree pictures, menu and log window then agree with what the desktop says.
  MatchPaletteToAppearance();
  DarkMode = IsDarkMode();
  const QColor Enabled = DarkMode ? ToQColor(SystemAccentColor()) : ToQColor(clHotLight);
  const QColor Disabled = DarkMode ? ToQColor(RGBToColor(0x80, 0x80, 0x80)) : ToQColor(RGBToColor(0xC0, 0xC0, 0xC0));
  ButtonFontColors[0] = Enabled;
  ButtonFontColors[1] = Disabled;
  const QColor Header = DarkMode ? ToQColor(cl3DDkShadow) : ToQColor(LightModeColor());
  for (QLabel* L : {lblAdvancedOptions, lblBasicOptions, lblMenuGroup})
    SetFontColor(L, Header);
  if (LogWindow)
    LogWindow->SetBackgroundColor(Header);
  SubmenuImages = DarkMode ? ImageList_Submenu_Dark : ImageList_Submenu_Aqua;

  const QList<QIcon>& TreeImages = DarkMode ? ImageList_TreeView_Dark : ImageList_TreeView_Aqua;
  EnabledIconOffset = qint32(TreeImages.size() / 2);
  if (FAppliedDark != int(DarkMode)) // a new picture set repaints the whole tree
    ShareList().SetNodePictures(TreeImages, EnabledIconOffset,
                                DarkMode ? GroupImages_TreeView_Dark : GroupImages_TreeView_Aqua);
  FAppliedDark = int(DarkMode);
  if (Tray) {
    Tray->SetSubmenuImages(SubmenuImages);
    Tray->TrayMenuImages.clear();
    Tray->TrayMenuImages = DarkMode ? imageList_Menu_Dark : imageList_Menu_Aqua;
    // A template icon is drawn for the bar's appearance, as the system would draw it.
    if (Tray->TrayIcon->icon().isMask() && Tray->TrayIcon->property("velkaroDark") != QVariant(DarkMode)) {
      QIcon Icon = BuildTrayIconTemplate(DarkMode);
      Icon.setIsMask(true);
      Tray->TrayIcon->setIcon(Icon);
      Tray->TrayIcon->setProperty("velkaroDark", DarkMode);
    }
  }

  for (QToolButton* B : {btnClearShares, btnRemoveShare, btnAddShare, btnAddSeparator, btnCopyShare, btnShareDown,
                         btnShareUp, btnSortShare, btnMountShare, btnUnmountShare})
    SetFontColor(B, B->isEnabled() ? ButtonFontColors[0] : ButtonFontColors[1]);
}
