#include "app/log/log.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "app/main/main.h"
#include "platform/Clock.h"
#include "ui_log.h"

TLogWindow* LogWindow = nullptr;

namespace {

const QString Bar = QStringLiteral(" \u2502 ");
const QString Continuation = QStringLiteral("\n         \u2502 ");

// The memo shows a carriage return as its symbol, so that one log line stays one
// block of the view.
QString ForDisplay(const QString& Line)
{
  if (!Line.contains(u'\r'))
    return Line;
  QString L = Line;
  return L.replace(u'\r', QChar(0x240D));
}

} // namespace

TLogWindow::TLogWindow(QWidget* Parent) : QWidget(Parent), FUi(std::make_unique<Ui::TLogWindow>())
{
  FUi->setupUi(this);
  LogText = FUi->LogText;
  cbLogLen_lines = FUi->cbLogLen_lines;
  seLogLen_lines = FUi->seLogLen_lines;
  lblLogLen_lines = FUi->lblLogLen_lines;
  btnOpenPreferences = FUi->btnOpenPreferences;
  connect(btnOpenPreferences, &QPushButton::clicked, this, [] {
    if (Velkaro)
      Velkaro->MenuItem_ShareDefinitionsClick(Velkaro->tsPreferences);
  });
  auto TickItem = [this](const char* Name, const QString& Caption) {
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    A->setCheckable(true);
    return A;
  };
  MenuItem_RawStatusDumps = TickItem("MenuItem_RawStatusDumps", QStringLiteral("Raw status dumps in log"));
  MenuItem_RevealUsernamePassword =
      TickItem("MenuItem_RevealUsernamePassword", QStringLiteral("Reveal Usernames and Passwords"));
  MenuItem_LeaveLogOpen = TickItem("MenuItem_LeaveLogOpen", QStringLiteral("Leave Log open on Preferences close"));
  LogText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SetBackgroundColor(QColor(0xF1, 0xEF, 0xEB));
  LogText->setContextMenuPolicy(Qt::CustomContextMenu);
  LogText->setUndoRedoEnabled(false);
  if (!LogWindow)
    LogWindow = this;
  SetLogSink(this);
}

TLogWindow::~TLogWindow()
{
  if (CurrentLogSink() == this)
    SetLogSink(nullptr);
  if (LogWindow == this)
    LogWindow = nullptr;
}

QString TLogWindow::FormatEntry(const QString& TimeText, const QString& Text, bool BlankLineBefore)
{
  QString Body = Text;
  Body.replace(u'\n', Continuation);
  return (BlankLineBefore ? QStringLiteral("\n") : QString()) + TimeText + Bar + Body;
}

int TLogWindow::LineLimit() const
{
  if (!cbLogLen_lines->isChecked())
    return 0;
  // An emptied spin edit counts as 0.
  return seLogLen_lines->text().trimmed().isEmpty() ? 0 : seLogLen_lines->value();
}

void TLogWindow::AddToLog(const QString& Text, bool BlankLineBefore)
{
  if (QThread::currentThread() != thread()) {
    // Only the GUI thread writes the log; a stray call from elsewhere is handed over.
    QMetaObject::invokeMethod(
        this, [this, Text, BlankLineBefore] { AddToLog(Text, BlankLineBefore); }, Qt::QueuedConnection);
    return;
  }
  const QString Time = SystemClock().LocalNow().toString(QStringLiteral("HH:mm:ss"));
  const QStringList NewLines = FormatEntry(Time, Text, BlankLineBefore).split(u'\n');
  if (!isVisible() || FViewStale) {
    FLines += NewLines;
    FViewStale = true;
    TrimToLimit();
    if (isVisible())
      RefreshView();
    return;
  }
  // One view block per log line, empty lines included.
  QTextCursor C(LogText->document());
  C.movePosition(QTextCursor::End);
  C.beginEditBlock();
  for (const QString& L : NewLines) {
    if (!FLines.isEmpty())
      C.insertBlock();
    C.insertText(ForDisplay(L));
    FLines << L;
  }
  C.endEditBlock();
  TrimToLimit();
  LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

void TLogWindow::showEvent(QShowEvent* Event)
{
  QWidget::showEvent(Event);
  if (FViewStale)
    RefreshView();
  if (Velkaro && !Event->spontaneous())
    Velkaro->LogWindowVisibilityChanged();
}

void TLogWindow::hideEvent(QHideEvent* Event)
{
  QWidget::hideEvent(Event);
  if (Velkaro && !Event->spontaneous())
    Velkaro->LogWindowVisibilityChanged();
}

void TLogWindow::ClearLog()
{
  FLines.clear();
  LogText->clear();
  FViewStale = false;
}

void TLogWindow::SetBackgroundColor(const QColor& Colour)
{
  // The text stays readable on a dark background also where the desktop gave the program
  // a light palette.
  const QString Text = Colour.lightness() < 128 ? QStringLiteral("#E6E6E6") : QStringLiteral("#1E1E1E");
  const QString Sheet = QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; }").arg(Colour.name(), Text);
  if (LogText->styleSheet() != Sheet)
    LogText->setStyleSheet(Sheet);
}

void TLogWindow::RefreshView()
{
  QStringList Shown;
  Shown.reserve(FLines.size());
  for (const QString& L : FLines)
    Shown << ForDisplay(L);
  LogText->setPlainText(Shown.join(u'\n'));
  FViewStale = false;
  LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

void TLogWindow::TrimToLimit()
{
  const int Limit = LineLimit();
  if (Limit <= 0 || FLines.size() <= Limit)
    return;
  const qsizetype Excess = FLines.size() - Limit;
  FLines.remove(0, Excess);
  if (FViewStale)
    return;
  QTextCursor C(LogText->document());
  C.movePosition(QTextCursor::Start);
  C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(Excess));
  C.removeSelectedText();
}
