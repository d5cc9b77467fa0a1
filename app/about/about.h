#pragma once
// The about box: name, version, system, credits and links; copies the version lines.

#include <QDialog>
#include <QSet>
#include <QString>
#include <memory>

namespace Ui {
class TfmAbout;
}
class QLabel;
class QPushButton;

class TfmAbout : public QDialog
{
  Q_OBJECT
public:
  explicit TfmAbout(QWidget* Parent = nullptr);
  ~TfmAbout() override;

  void FormCreate();
  // Escape or Return closes the box; Ctrl+C copies the version lines.
  void FormKeyUp(int Key, Qt::KeyboardModifiers Modifiers);
  void btnCloseClick();
  // "Version: ..." and "OS: ..." to the clipboard; works whether the box was shown or not.
  void btnCopyVersionInfoClick();
  void linkCoffeeClick();
  void linkQuenhartClick();
  void linkTollanClick();
  void linkSSHPassClick();

  // The two lines that btnCopyVersionInfoClick puts on the clipboard.
  QString VersionInfo() const;

  QLabel* imgAppIcon;
  QLabel* lblAppName;
  QLabel* lblAppNameV2;
  QLabel* lblAbout;
  QLabel* lblVersionCaption;
  QLabel* lblVersion;
  QLabel* lblOSCaption;
  QLabel* lblOS;
  QLabel* lblCopyright;
  QLabel* lblTollan;
  QLabel* linkTollan;
  QLabel* lblFinishTollan;
  QLabel* lblUsesSSHPASS;
  QLabel* linkSSHPass;
  QLabel* lblFinishSSHPass;
  QLabel* linkQuenhart;
  QLabel* linkCoffee;
  QPushButton* btnCopyVersionInfo;
  QPushButton* btnClose;

protected:
  void keyReleaseEvent(QKeyEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  std::unique_ptr<Ui::TfmAbout> FUi;
  // Keys pressed while the box is shown: only their release closes it.
  QSet<int> FKeysDown;
};

// The program's one about box; exists from start-up on.
extern TfmAbout* fmAbout;
