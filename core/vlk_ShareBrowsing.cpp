#include "core/vlk_ShareBrowsing.h"

#include <QFile>
#include <QTemporaryFile>

#include "core/vlk_preferences.h"
#include "platform/ProcessRunner.h"
#include "support/linux/qnh_NetworkTools_linux.h"
#include "support/macos/qnh_NetworkTools_macos.h"
#include "support/qnh_NetworkTools.h"

namespace {

QStringList OutputLines(const QString& Text)
{
  QStringList Lines = Text.split(u'\n');
  for (QString& Line : Lines)
    if (Line.endsWith(u'\r'))
      Line.chop(1);
  return Lines;
}

QString PathList(const QStringList& Lines)
{
  return qnh_NetworkToolsDetail::SortedListText(Lines, false);
}

// A value that would end its line early in the authentication file.
bool HasLineBreak(const QString& Value)
{
  return Value.contains(u'\n') || Value.contains(u'\r');
}

} // namespace

void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share)
{
  vlk_linux::GetSMBSharesOfServer(Paths, Share);
}

void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share)
{
  vlk_linux::GetNFSExportsOfServer(Paths, Share);
}

// --- macOS ---------------------------------------------------------------------------

namespace vlk_macos {

QStringList SMBViewDiskShares(const QString& Output)
{
  static const QString Disk = QStringLiteral("  Disk  ");
  QStringList Shares;
  for (const QString& Line : OutputLines(Output)) {
    const qsizetype At = Line.indexOf(Disk);
    if (At >= 0)
      Shares << u'/' + TrimControl(Line.left(At));
  }
  return Shares;
}

QStringList ShowmountExports(const QString& Output)
{
  QStringList Exports;
  for (const QString& Line : OutputLines(TrimControl(Output))) {
    if (!Line.startsWith(u'/'))
      continue;
    const qsizetype Blanks = Line.indexOf(QLatin1String("  "));
    Exports << TrimControl(Blanks >= 0 ? Line.left(Blanks) : Line);
  }
  return Exports;
}

void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share)
{
  Paths.clear();
  if (Share.URL.isEmpty())
    return;
  const QString SmbUtil = QStringLiteral("/usr/bin/smbutil");
  const QString Status = Processes().Run(SmbUtil, {QStringLiteral("status"), Share.URL}).Output;
  if (Status.contains(QLatin1String(" timed out")) || Status.contains(QLatin1String(" is down")))
    return;
  // smbutil takes credentials only inside this one argument, where every process listing
  // would show them; the listing is asked for with the signed-in user's own credentials.
  const QString View = Processes().Run(SmbUtil, {QStringLiteral("view"), QStringLiteral("//") + Share.URL}).Output;
  if (TrimControl(View).isEmpty())
    return;
  Paths = PathList(SMBViewDiskShares(View));
}

void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share)
{
  Paths.clear();
  if (Share.URL.isEmpty())
    return;
  if (!qnh_macos::Ping(Share.URL, Preferences.FastPing, Preferences.FastPing))
    return;
  const QString Out = Processes().Run(QStringLiteral("/usr/bin/showmount"), {QStringLiteral("-e"), Share.URL}).Output;
  if (TrimControl(Out).isEmpty())
    return;
  Paths = PathList(ShowmountExports(Out));
}

} // namespace vlk_macos

// --- Linux ---------------------------------------------------------------------------

namespace vlk_linux {

QStringList SmbClientDiskShares(const QString& Output)
{
  static const QString Disk = QStringLiteral("Disk|");
  QStringList Shares;
  for (const QString& Line : OutputLines(Output)) {
    if (!Line.startsWith(Disk))
      continue;
    // Share names cannot hold "|"; the comment after it may.
    const QString Name = Line.mid(Disk.size()).section(u'|', 0, 0);
    if (!Name.isEmpty())
      Shares << u'/' + Name;
  }
  return Shares;
}

QStringList ShowmountExports(const QString& Output)
{
  QStringList Exports;
  for (const QString& Line : OutputLines(Output)) {
    if (!Line.startsWith(u'/'))
      continue;
    // The longest path has a single blank before its clients, and a path may hold blanks
    // itself: the client list starts after the last run of blanks.
    const QString Trimmed = TrimControl(Line);
    qsizetype Cut = Trimmed.lastIndexOf(u' ');
    if (Cut < 0) {
      Exports << Trimmed;
      continue;
    }
    while (Cut > 0 && Trimmed.at(Cut - 1) == u' ')
      --Cut;
    Exports << Trimmed.left(Cut);
  }
  return Exports;
}

void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share, int TimeoutMS)
{
  Paths.clear();
  if (Share.URL.isEmpty() || HasLineBreak(Share.Username) || HasLineBreak(Share.Domain))
    return;
  QStringList Args{QStringLiteral("-L"), QStringLiteral("//") + Share.URL, QStringLiteral("-g")};
  if (Share.Port > 0)
    Args << QStringLiteral("-p") << QString::number(Share.Port);
  QMap<QString, QString> Env{{QStringLiteral("LC_ALL"), QStringLiteral("C")}};
  // Never a prompt: without a password the tool must not wait for one.
  if (Share.Password.isEmpty())
    Args << QStringLiteral("-N");
  else
    Env.insert(QStringLiteral("PASSWD"), Share.Password);
  // User name and domain in a file that only its owner reads, removed when done.
  QTemporaryFile AuthFile;
  if (!Share.Username.isEmpty() || !Share.Domain.isEmpty()) {
    if (!AuthFile.open() || !AuthFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
      return;
    QByteArray Content;
    if (!Share.Username.isEmpty())
      Content += "username = " + Share.Username.toUtf8() + '\n';
    if (!Share.Domain.isEmpty())
      Content += "domain = " + Share.Domain.toUtf8() + '\n';
    if (AuthFile.write(Content) != Content.size() || !AuthFile.flush())
      return;
    Args << QStringLiteral("-A") << AuthFile.fileName();
  }
  const ProcessResult R = Processes().RunWithEnvironment(SmbClient, Args, Env, TimeoutMS);
  // A tool stopped at the time-out may have printed half a line.
  if (!R.Started || R.ExitCode < 0)
    return;
  Paths = PathList(SmbClientDiskShares(R.Output));
}

void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share, int TimeoutMS)
{
  Paths.clear();
  if (Share.URL.isEmpty())
    return;
  if (!qnh_linux::Ping(Share.URL, Preferences.FastPing, Preferences.FastPing))
    return;
  const ProcessResult R =
      Processes().RunWithEnvironment(Showmount, {QStringLiteral("-e"), QStringLiteral("--"), Share.URL},
                                     {{QStringLiteral("LC_ALL"), QStringLiteral("C")}}, TimeoutMS);
  if (!R.Started || R.ExitCode < 0 || TrimControl(R.Output).isEmpty())
    return;
  Paths = PathList(ShowmountExports(R.Output));
}

} // namespace vlk_linux
