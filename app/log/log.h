#pragma once
// The log window: the program's one log, shown on request.

#include <QStringList>
#include <QWidget>
#include <memory>

#include "core/vlk_LogSink.h"

namespace Ui {
class TLogWindow;
}
class QAction;
class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QLabel;
class QPushButton;
class QColor;

class TLogWindow : public QWidget, public TLogSink
{
  Q_OBJECT
public:
  explicit TLogWindow(QWidget* Parent = nullptr);
  ~TLogWindow() override;

  // Appends one entry: the local time "hh:nn:ss", " │ ", then Text with its line
  // feeds continued under the bar; an empty line first when BlankLineBefore is set.
  // Then trims the oldest lines down to the limit.
  void AddToLog(const QString& Text, bool BlankLineBefore) override;

  // The log's lines as they stand. Lines split at line feeds only; carriage
  // returns stay inside their line.
  const QStringList& Lines() const { return FLines; }
  QString Text() const { return FLines.join(u'\n'); }

  // The line limit in force: 0 when there is none.
  int LineLimit() const;

  // Empties the log.
  void ClearLog();
  // The memo's background; unchanged colours set nothing.
  void SetBackgroundColor(const QColor& Colour);

  // The entry as AddToLog builds it, for a given time text.
  static QString FormatEntry(const QString& TimeText, const QString& Text, bool BlankLineBefore);

  // Controls of the form.
  QPlainTextEdit* LogText;
  QCheckBox* cbLogLen_lines;
  QSpinBox* seLogLen_lines;
  QLabel* lblLogLen_lines;
  QPushButton* btnOpenPreferences;
  // Tick items of the Tools menu that other windows read or set.
  QAction* MenuItem_RawStatusDumps;
  QAction* MenuItem_RevealUsernamePassword;
  QAction* MenuItem_LeaveLogOpen;

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void TrimToLimit();
  // Brings the memo up to the log's lines. While the window is hidden the memo is
  // left alone: laying out text nobody sees was most of the cost of logging.
  void RefreshView();
  bool FViewStale = false;
  std::unique_ptr<Ui::TLogWindow> FUi;
  QStringList FLines;
};

// The program's one log window; exists for the whole run once created.
extern TLogWindow* LogWindow;
