#pragma once
// The main window: share definitions, preferences and the settings file. Its handlers
// keep their names and are connected in one place (ConnectHandlers); their bodies are
// split by concern over main_*.cpp.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "core/vlk_networkshares.h"

namespace Ui {
class TVelkaro;
}
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TShareTreeView;

// Order of two share-tree nodes by their displayed texts: -1, 0 or 1.
int TreeNodeTextCompare(const TNetworkShare& Node1, const TNetworkShare& Node2);

class TVelkaro : public QMainWindow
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

  // The selected node's absolute index, -1 without a selection.
  qint32 SelectedNodeIndex() const;
  // Selects the node at Index (none for -1) without running the selection handler.
  void SelectNode(qint32 Index);

  // ---- Pages ----
  // Sender btnGotoShares shows the share page, any other sender the preferences.
  void btnToggleSettingsAndShares(QObject* Sender);

  // ---- Calls into later work ----
  // Each is the entry point that its own piece of the program fills in; until then
  // they do only what is stated.
  // Rebuilds the menu-bar menu from the tree. The menu is not built yet: only the
  // rebuild's last step, UpdateShareButtons, runs.
  void UpdateTrayMenu();
  // Asks the status thread to report in full at its next poll. No status thread yet.
  void StatusThreadClearStatus();
  // Shows the selected share in the editor. The editor is not built yet.
  void ShareToControls();
  // Mount and unmount requests of the selected share. Not built yet.
  void btnMountShareClick();
  void btnUnmountShareClick();
  // Reveals the selected mounted share. Not built yet.
  void MenuItem_RevealInFinderAsWellClick();

  // ---- Dialog and notification ports (tests answer them) ----
  // A warning dialog with OK and Cancel; true for OK.
  std::function<bool(const QString& Caption, const QString& Message)> AskWarningOKCancel;
  std::function<void(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon)>
    ShowNotification;

  // ---- Fields ----
  // Half the pictures of the tree's image list; an enabled share's picture is this far on.
  qint32 EnabledIconOffset = 0;
  // Font colours of the share tool buttons: [0] enabled, [1] disabled.
  QColor ButtonFontColors[2];
  bool DarkMode = false;
  QList<QIcon> ImageList_TreeView_Aqua;
  QList<QIcon> ImageList_TreeView_Dark;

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

private:
  void ConnectHandlers();
  void BuildTreePopupMenu();
  // Moves the selected node so that it ends up at index To and stays selected.
  void MoveSelectedNode(qint32 To);

  std::unique_ptr<Ui::TVelkaro> FUi;
};

// The program's main window once created.
extern TVelkaro* Velkaro;
