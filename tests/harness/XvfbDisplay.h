#pragma once
// A virtual X display of a test's own (Xvfb), optionally with a window manager (openbox)
// and an XEmbed tray (trayer), on which the built program runs as a user would see it.
// The test drives it with xdotool and reads the screen back through OCR (tesseract):
// what a person sees is what the test checks.

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class XvfbDisplay
{
public:
  struct Options
  {
    bool WindowManager = false;
    bool Tray = false;
    int Width = 1280;
    int Height = 800;
  };
  explicit XvfbDisplay(Options Opts);
  // Ends the program, the tray, the window manager and the display, by their pids.
  ~XvfbDisplay();

  // Empty when Xvfb, xdotool, import and tesseract (and openbox or trayer when asked
  // for) are installed; else what is missing.
  static QString ToolsMissing(const Options& Opts);

  bool Start();
  QString Error() const { return FError; }
  QString Display() const { return FDisplay; }

  // The built program on this display; Extra is added to the test's own environment.
  bool StartProgram(const QProcessEnvironment& Extra = {});
  bool ProgramRunning() const;
  // Waits at most TimeoutMS for the program to end by itself.
  bool WaitForProgramEnd(int TimeoutMS);
  int ProgramExitCode() const;
  QString ProgramOutput();

  // xdotool with Args on this display; its standard output.
  QString XDoTool(const QStringList& Args);
  // The first visible window whose name contains Name, waiting up to TimeoutMS.
  QString WaitForWindow(const QString& Name, int TimeoutMS = 15000);
  bool WindowShown(const QString& Name);
  // The names of the visible windows, for a failure's message.
  QString WindowNames();
  // The window's client area on the screen.
  QRect WindowGeometry(const QString& Id);

  struct Word
  {
    QString Text;
    QRect Box;
    int Line = 0; // words of one line share the number
  };
  // The words on the screen, read by OCR; Within limits them to a part of the screen.
  QList<Word> ReadScreen(const QRect& Within = {});
  // The middle of the first place where Phrase stands (its words in order on one line),
  // waiting up to TimeoutMS for it to appear.
  std::optional<QPoint> WaitForText(const QString& Phrase, int TimeoutMS = 30000, const QRect& Within = {});
  // True as soon as Phrase stands nowhere, checked for up to TimeoutMS.
  bool WaitForTextGone(const QString& Phrase, int TimeoutMS = 10000, const QRect& Within = {});
  void Click(const QPoint& At, int Button = 1);
  void Keys(const QStringList& Keys);
  // The screen as a PNG file in the test's folder, for a failure's message.
  QString SaveScreen(const QString& Name);
  // The centre of the tray's window, once an icon is in it.
  std::optional<QPoint> TrayCentre();

private:
  Options FOpts;
  QString FDisplay;
  QString FError;
  QString FWork;
  std::unique_ptr<QProcess> FXvfb, FWindowManager, FTray, FProgram;
  QProcessEnvironment DisplayEnvironment() const;
  bool StartHelper(std::unique_ptr<QProcess>& P, const QString& Program, const QStringList& Args);
};
