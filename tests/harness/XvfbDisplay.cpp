/*
 * Starts helper programs on a virtual X display and turns their text output into answers a test
 * can check. Start has to succeed first: it makes the work folder and learns the display name that
 * later X clients get through DisplayEnvironment. Windows, clicks and keys go through XDoTool,
 * while text is found by taking a screenshot, running OCR over it and comparing normalised words.
 * The waiting methods poll with short sleeps until they succeed or their time is up.
 */
#include "harness/XvfbDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <unistd.h>

#include "harness/VelkaroProgram.h"

namespace {

// Keeps letters and digits and folds case, so that punctuation lost or added by OCR does not spoil
// a comparison: "Cancel..." and "cancel" both give "cancel". A word of punctuation alone gives an
// empty string, which WaitForText leaves out on both sides.
QString Normalised(const QString& Word)
{
  QString Out;
  for (const QChar C : Word)
    if (C.isLetterOrNumber())
      Out += C.toCaseFolded();
  return Out;
}

// Asks with SIGTERM and kills only after five seconds, so a process has time to clean up. A null
// pointer is passed over, which lets the destructor run after a Start that got only part of the
// way.
void Stop(std::unique_ptr<QProcess>& P)
{
  if (!P)
    return;
  if (P->state() != QProcess::NotRunning) {
    ::kill(pid_t(P->processId()), SIGTERM);
    if (!P->waitForFinished(5000)) {
      P->kill();
      P->waitForFinished(5000);
    }
  }
  P.reset();
}

} // namespace

XvfbDisplay::XvfbDisplay(Options Opts) : FOpts(Opts)
{
}

XvfbDisplay::~XvfbDisplay()
{
  // The clients go before Xvfb: if the server went first, they would lose their connection and end
  // on that error rather than on the signal.
  Stop(FProgram);
  Stop(FTray);
  Stop(FWindowManager);
  Stop(FXvfb);
  // FWork stays empty until Start has passed its check for tools. An empty path means the current
  // folder to QDir, so without this test the removal would hit the folder the test runs in.
  if (!FWork.isEmpty())
    QDir(FWork).removeRecursively();
}

QString XvfbDisplay::ToolsMissing(const Options& Opts)
{
  QStringList Tools{QStringLiteral("Xvfb"),      QStringLiteral("xdotool"), QStringLiteral("import"),
                    QStringLiteral("tesseract"), QStringLiteral("xprop"),   QStringLiteral("xwininfo")};
  if (Opts.WindowManager)
    Tools << QStringLiteral("openbox");
  if (Opts.Tray)
    Tools << QStringLiteral("trayer");
  QStringList Missing;
  for (const QString& T : Tools)
    if (QStandardPaths::findExecutable(T).isEmpty())
      Missing << T;
  return Missing.isEmpty() ? QString() : QStringLiteral("not installed: ") + Missing.join(u' ');
}

QProcessEnvironment XvfbDisplay::DisplayEnvironment() const
{
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // With this variable left in, a toolkit that prefers Wayland could open its windows in the
  // surrounding session and not on FDisplay.
  Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Env.insert(QStringLiteral("DISPLAY"), FDisplay);
  return Env;
}

bool XvfbDisplay::StartHelper(std::unique_ptr<QProcess>& P, const QString& Program, const QStringList& Args)
{
  P = std::make_unique<QProcess>();
  P->setProcessEnvironment(DisplayEnvironment());
  P->setStandardInputFile(QProcess::nullDevice());
  P->setStandardOutputFile(FWork + u'/' + Program + QStringLiteral(".log"));
  P->setProcessChannelMode(QProcess::MergedChannels);
  P->start(Program, Args);
  // This only shows that the process was launched, not that it is ready, which is why Start polls
  // the display afterwards.
  if (!P->waitForStarted(5000)) {
    FError = Program + QStringLiteral(" did not start");
    return false;
  }
  return true;
}

bool XvfbDisplay::Start()
{
  if (const QString Missing = ToolsMissing(FOpts); !Missing.isEmpty()) {
    FError = Missing;
    return false;
  }
  FWork = QDir::tempPath() + QStringLiteral("/xvfb-%1-%2").arg(::getpid()).arg(quintptr(this), 0, 16);
  QDir().mkpath(FWork);
  // Xvfb chooses a free display itself and names it on standard output, so two tests
  // starting at once never meet on one display.
  FXvfb = std::make_unique<QProcess>();
  FXvfb->setStandardInputFile(QProcess::nullDevice());
  FXvfb->setStandardErrorFile(FWork + QStringLiteral("/Xvfb.log"));
  FXvfb->start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(FOpts.Width).arg(FOpts.Height), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
  QByteArray Number;
  QElapsedTimer T;
  T.start();
  // The number can arrive in pieces, and only the newline shows that it is whole: a first piece
  // "1" of "12\n" would otherwise give display :1. The loop also ends when Xvfb dies or after 15
  // seconds.
  while (!Number.contains('\n') && FXvfb->state() != QProcess::NotRunning && T.elapsed() < 15000) {
    FXvfb->waitForReadyRead(100);
    Number += FXvfb->readAllStandardOutput();
  }
  if (!Number.contains('\n') || FXvfb->state() == QProcess::NotRunning) {
    FError = QStringLiteral("no Xvfb display could be started");
    return false;
  }
  FDisplay = u':' + QString::fromLatin1(Number.trimmed());
  if (FOpts.WindowManager) {
    if (!StartHelper(FWindowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}))
      return false;
    // The manager is in charge once it names its check window on the root.
    QElapsedTimer T;
    T.start();
    for (;;) {
      QProcess Prop;
      Prop.setProcessEnvironment(DisplayEnvironment());
      Prop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
      Prop.waitForFinished(5000);
      if (Prop.readAllStandardOutput().contains("window id"))
        break;
      if (T.elapsed() > 30000) {
        FError = QStringLiteral("openbox did not take the display");
        return false;
      }
      QThread::msleep(100);
    }
  }
  if (FOpts.Tray) {
    if (!StartHelper(FTray, QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--transparent"),
                      QStringLiteral("false"), QStringLiteral("--tint"), QStringLiteral("0xe8e8e8"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--expand"),
                      QStringLiteral("false")}))
      return false;
    QElapsedTimer T;
    T.start();
    while (XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("trayer")})
               .trimmed()
               .isEmpty()) {
      // A trayer that has ended will never show a window, so the wait stops early and its log
      // becomes the error text.
      if (T.elapsed() > 30000 || FTray->state() == QProcess::NotRunning) {
        QFile Log(FWork + QStringLiteral("/trayer.log"));
        Log.open(QIODevice::ReadOnly);
        FError = QStringLiteral("trayer did not show: ") + QString::fromUtf8(Log.readAll());
        return false;
      }
      QThread::msleep(100);
    }
  }
  return true;
}

bool XvfbDisplay::StartProgram(const QProcessEnvironment& Extra)
{
  FProgram = std::make_unique<QProcess>();
  QProcessEnvironment Env = DisplayEnvironment();
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Extra comes last, so a test can override even the platform or the display.
  for (const QString& Key : Extra.keys())
    Env.insert(Key, Extra.value(Key));
  FProgram->setProcessEnvironment(Env);
  FProgram->setStandardInputFile(QProcess::nullDevice());
  FProgram->setStandardOutputFile(FWork + QStringLiteral("/program.log"));
  FProgram->setProcessChannelMode(QProcess::MergedChannels);
  FProgram->start(VelkaroProgram::Path(), {});
  return FProgram->waitForStarted(5000);
}

bool XvfbDisplay::ProgramRunning() const
{
  return FProgram && FProgram->state() != QProcess::NotRunning;
}

bool XvfbDisplay::WaitForProgramEnd(int TimeoutMS)
{
  return !ProgramRunning() || FProgram->waitForFinished(TimeoutMS);
}

int XvfbDisplay::ProgramExitCode() const
{
  return FProgram ? FProgram->exitCode() : -1;
}

QString XvfbDisplay::ProgramOutput()
{
  QFile F(FWork + QStringLiteral("/program.log"));
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

QString XvfbDisplay::XDoTool(const QStringList& Args)
{
  QProcess P;
  P.setProcessEnvironment(DisplayEnvironment());
  P.setStandardInputFile(QProcess::nullDevice());
  P.start(QStringLiteral("xdotool"), Args);
  // The exit code is not looked at: a search without a match simply gives empty output, and the
  // callers read that as "not there".
  P.waitForFinished(10000);
  return QString::fromUtf8(P.readAllStandardOutput());
}

QString XvfbDisplay::WaitForWindow(const QString& Name, int TimeoutMS)
{
  QElapsedTimer T;
  T.start();
  for (;;) {
    // xdotool takes Name as a regular expression and prints one id per line. value(0) gives an
    // empty string when there is no line, so no separate check is needed.
    const QString Id =
        XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Name})
            .split(u'\n', Qt::SkipEmptyParts)
            .value(0);
    // The clock is checked after the search, so a time-out of 0 still looks once, which
    // WindowShown relies on.
    if (!Id.isEmpty() || T.elapsed() >= TimeoutMS)
      return Id;
    QThread::msleep(100);
  }
}

bool XvfbDisplay::WindowShown(const QString& Name)
{
  return !WaitForWindow(Name, 0).isEmpty();
}

QString XvfbDisplay::WindowNames()
{
  QStringList Names;
  for (const QString& Id : XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral(".")})
                               .split(u'\n', Qt::SkipEmptyParts))
    Names << XDoTool({QStringLiteral("getwindowname"), Id}).trimmed();
  return QStringLiteral("windows: ") + Names.join(QStringLiteral(", ")) +
         (ProgramRunning() ? QStringLiteral(" (program running)") : QStringLiteral(" (program ended)"));
}

QRect XvfbDisplay::WindowGeometry(const QString& Id)
{
  // xwininfo's absolute corner; xdotool's is off by the frame under a window manager.
  QProcess Info;
  Info.setProcessEnvironment(DisplayEnvironment());
  Info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Id});
  Info.waitForFinished(10000);
  int X = 0, Y = 0, W = 0, H = 0;
  for (const QString& Line : QString::fromUtf8(Info.readAllStandardOutput()).split(u'\n')) {
    // A line such as "Width: 640" splits at its first colon into the key "Width" and the value
    // 640. Other lines are parsed too, but their key matches nothing below. Without any matching
    // line all four values stay 0.
    const int Value = Line.section(u':', 1).trimmed().toInt();
    const QString Key = Line.section(u':', 0, 0).trimmed();
    if (Key == QLatin1String("Absolute upper-left X"))
      X = Value;
    else if (Key == QLatin1String("Absolute upper-left Y"))
      Y = Value;
    else if (Key == QLatin1String("Width"))
      W = Value;
    else if (Key == QLatin1String("Height"))
      H = Value;
  }
  return QRect(X, Y, W, H);
}

QList<XvfbDisplay::Word> XvfbDisplay::ReadScreen(const QRect& Within)
{
  // The default rectangle is invalid and means the whole screen. A given one is clipped, so that
  // the crop's corner and the offset added to each box below are the same point.
  const QRect Area = Within.isValid() ? Within.intersected(QRect(0, 0, FOpts.Width, FOpts.Height))
                                      : QRect(0, 0, FOpts.Width, FOpts.Height);
  const QString Picture = FWork + QStringLiteral("/screen.png");
  // Twice the size in grey: OCR reads small interface text far better so.
  QProcess Import;
  Import.setProcessEnvironment(DisplayEnvironment());
  Import.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                QStringLiteral("%1x%2+%3+%4").arg(Area.width()).arg(Area.height()).arg(Area.x()).arg(Area.y()),
                QStringLiteral("+repage"), QStringLiteral("-resize"), QStringLiteral("200%"),
                QStringLiteral("-colorspace"), QStringLiteral("Gray"), Picture});
  Import.waitForFinished(20000);
  QProcess Ocr;
  // One thread: its OpenMP threads spin for a share of a busy machine and make a read
  // take many times as long.
  QProcessEnvironment OcrEnv = QProcessEnvironment::systemEnvironment();
  OcrEnv.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  Ocr.setProcessEnvironment(OcrEnv);
  Ocr.start(QStringLiteral("tesseract"), {Picture, QStringLiteral("-"), QStringLiteral("tsv")});
  Ocr.waitForFinished(30000);
  QList<Word> Words;
  for (const QByteArray& Row : Ocr.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> F = Row.split('\t');
    // tesseract's table has twelve columns and marks the rows for single words with level 5; the
    // heading and the rows for pages, blocks, paragraphs and lines are skipped.
    if (F.size() < 12 || F[0] != "5")
      continue;
    const QString Text = QString::fromUtf8(F[11]).trimmed();
    if (Text.isEmpty())
      continue;
    Word W;
    W.Text = Text;
    // OCR measured the picture at twice the size and from the crop's corner. With Area at (100,
    // 40), a word at left 60, top 20, 80 wide and 24 high becomes the box at (130, 50) of 40 by
    // 12.
    W.Box = QRect(Area.x() + F[6].toInt() / 2, Area.y() + F[7].toInt() / 2, F[8].toInt() / 2, F[9].toInt() / 2);
    // Block, paragraph and line in one number: 2, 1 and 3 give 2001003. Line numbers start again
    // in each paragraph, so the line alone would not tell two rows apart.
    W.Line = F[2].toInt() * 1000000 + F[3].toInt() * 1000 + F[4].toInt();
    Words << W;
  }
  return Words;
}

std::optional<QPoint> XvfbDisplay::WaitForText(const QString& Phrase, int TimeoutMS, const QRect& Within)
{
  QStringList Wanted;
  for (const QString& W : Phrase.split(u' ', Qt::SkipEmptyParts))
    if (const QString N = Normalised(W); !N.isEmpty())
      Wanted << N;
  // With nothing to look for, the inner loop below would not run and any place would count as a
  // match.
  if (Wanted.isEmpty())
    return std::nullopt;
  QElapsedTimer T;
  T.start();
  for (;;) {
    // Words of punctuation alone, such as a dash read from an icon, would otherwise stand between
    // two wanted words and break the match.
    QList<Word> Words;
    for (const Word& W : ReadScreen(Within))
      if (!Normalised(W.Text).isEmpty())
        Words << W;
    for (qsizetype I = 0; I + Wanted.size() <= Words.size(); ++I) {
      bool Match = true;
      QRect Box;
      for (qsizetype K = 0; K < Wanted.size() && Match; ++K) {
        const Word& W = Words[I + K];
        // Each word is held against the line of the first, so a phrase broken over two lines is
        // not found.
        Match = W.Line == Words[I].Line && Normalised(W.Text) == Wanted[K];
        Box = Box.united(W.Box);
      }
      if (Match)
        return Box.center();
    }
    if (T.elapsed() >= TimeoutMS)
      return std::nullopt;
    QThread::msleep(200);
  }
}

bool XvfbDisplay::WaitForTextGone(const QString& Phrase, int TimeoutMS, const QRect& Within)
{
  QElapsedTimer T;
  T.start();
  for (;;) {
    // A time-out of 0 makes this a single look at the screen; the waiting is done here.
    if (!WaitForText(Phrase, 0, Within))
      return true;
    if (T.elapsed() >= TimeoutMS)
      return false;
    QThread::msleep(200);
  }
}

void XvfbDisplay::Click(const QPoint& At, int Button)
{
  XDoTool({QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()), QStringLiteral("click"),
           QString::number(Button)});
}

void XvfbDisplay::Keys(const QStringList& Keys)
{
  XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} + Keys);
}

QString XvfbDisplay::SaveScreen(const QString& Name)
{
  // This lies outside FWork, so the picture is still there after the destructor has removed the
  // work folder.
  const QString Path = QStringLiteral(VELKARO_BINARY_DIR "/Testing/Temporary/") + Name + QStringLiteral(".png");
  QProcess Import;
  Import.setProcessEnvironment(DisplayEnvironment());
  Import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), Path});
  Import.waitForFinished(20000);
  return Path;
}

std::optional<QPoint> XvfbDisplay::TrayCentre()
{
  const QString Id = XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                              QStringLiteral("trayer")})
                         .split(u'\n', Qt::SkipEmptyParts)
                         .value(0);
  // Without a window the rectangle is null and 0 wide, so a missing tray ends the same way as an
  // empty one.
  const QRect Tray = Id.isEmpty() ? QRect() : WindowGeometry(Id);
  // An empty tray is a sliver; with the icon in it, it is an icon wide.
  if (Tray.width() < 12)
    return std::nullopt;
  return Tray.center();
}
