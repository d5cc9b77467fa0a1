/*
 * Finds out whether ssh would already find a host key for a server and, if not, fetches the
 * server's keys for the user to judge. CheckHostKey merges the share's options text with what "ssh
 * -G" reports, which gives the look-up name and the known-hosts files; ssh-keygen searches those
 * files, and for an unknown server ssh-keyscan and ssh-keygen supply key lines and fingerprints.
 * The filled THostKeyCheck is the one link between the steps: HostKeyQuestion words it for the
 * user, and AcceptHostKeys, to be called after a yes, appends its key lines. CheckHostKey itself
 * leaves the known-hosts files as they are.
 */
#include "core/vlk_HostKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProcessRunner.h"

namespace {

// Counts per tool run, so a check that runs several tools can take a multiple of it.
constexpr int ToolTimeoutMS = 15000;

QString Expanded(const QString& Path)
{
  // mid(1) keeps the slash: "~/.ssh/k" becomes the home path plus "/.ssh/k". Another user's
  // "~name/k" stays as written.
  if (Path == u'~' || Path.startsWith(QLatin1String("~/")))
    return QDir::homePath() + Path.mid(1);
  return Path;
}

// The "-o" options of an options text, as key (lower case) and value, in order.
QList<QPair<QString, QString>> SSHOptions(const QString& Options)
{
  QList<QPair<QString, QString>> Result;
  const QStringList Words = Options.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < Words.size(); ++i) {
    QString Value;
    if (Words[i] == QLatin1String("-o") && i + 1 < Words.size())
      Value = Words[++i];
    else if (Words[i].startsWith(QLatin1String("-o")) && Words[i].size() > 2)
      Value = Words[i].mid(2);
    // One "-o" may carry several options: "-o Port=23,StrictHostKeyChecking=no" gives ("port",
    // "23") and ("stricthostkeychecking", "no"). An entry without "=" or without a name before it
    // is dropped, and a word that is no "-o" option leaves Value empty, so this loop does nothing.
    for (const QString& Option : Value.split(u',', Qt::SkipEmptyParts)) {
      const qsizetype Eq = Option.indexOf(u'=');
      if (Eq > 0)
        Result.append({Option.left(Eq).trimmed().toLower(), Option.mid(Eq + 1).trimmed()});
    }
  }
  return Result;
}

// ssh takes the first value an option gets.
QString FirstValue(const QList<QPair<QString, QString>>& Options, const char* Key)
{
  for (const auto& O : Options)
    if (O.first == QLatin1String(Key))
      return O.second;
  return QString();
}

bool KnownIn(const QString& File, const QString& HostName)
{
  // "-F" also finds names stored hashed, which a plain text search would miss. A file that cannot
  // be read counts as not knowing the host.
  const ProcessResult R = Processes().Run(QStringLiteral("ssh-keygen"),
                                          {QStringLiteral("-F"), HostName, QStringLiteral("-f"), File}, ToolTimeoutMS);
  return R.Success() && !R.Output.trimmed().isEmpty();
}

} // namespace

// Ends in one of four states: Known; not Known with KeyLines and as many Fingerprints; not Known
// with Error; or, when ReadServerKeys is false, not Known with neither. An empty Error therefore
// does not mean that the host is known.
THostKeyCheck CheckHostKey(const QString& Host, qint32 Port, const QString& Options, bool ReadServerKeys)
{
  THostKeyCheck C;
  const auto O = SSHOptions(Options);
  // The values taken from the options text here stand when "ssh -G" fails; otherwise its answers
  // replace them below.
  QString Strict = FirstValue(O, "stricthostkeychecking").toLower();
  QString Alias = FirstValue(O, "hostkeyalias");
  QString Server = Host;
  qint32 ServerPort = Port;
  QStringList UserFiles, GlobalFiles;
  if (const QString F = FirstValue(O, "userknownhostsfile"); !F.isEmpty())
    UserFiles << Expanded(F);
  else
    UserFiles << QDir::homePath() + QStringLiteral("/.ssh/known_hosts")
              << QDir::homePath() + QStringLiteral("/.ssh/known_hosts2");
  if (const QString F = FirstValue(O, "globalknownhostsfile"); !F.isEmpty())
    GlobalFiles << Expanded(F);
  else
    GlobalFiles << QStringLiteral("/etc/ssh/ssh_known_hosts") << QStringLiteral("/etc/ssh/ssh_known_hosts2");

  // ssh would read a name with a leading "-" as an option, not as a host. HostName and
  // KnownHostsFile are still filled, so the caller can name the server in its messages.
  if (Host.isEmpty() || Host.startsWith(u'-')) {
    C.HostName = Host;
    C.KnownHostsFile = UserFiles.first();
    C.Error = QStringLiteral("no valid server name");
    return C;
  }
  // What ssh itself will use, its configuration files included (a Host entry may give
  // another HostName, port, alias or known-hosts file).
  QStringList Asked{QStringLiteral("-G"), QStringLiteral("-p"), QString::number(Port)};
  // Just these four are handed on: the text may hold options meant for another program, and ssh
  // stops at an option name it does not know.
  for (const auto& Option : O)
    if (Option.first == QLatin1String("userknownhostsfile") || Option.first == QLatin1String("globalknownhostsfile") ||
        Option.first == QLatin1String("hostkeyalias") || Option.first == QLatin1String("stricthostkeychecking"))
      Asked << QStringLiteral("-o") << Option.first + u'=' + Expanded(Option.second);
  Asked << Host;
  const ProcessResult Config = Processes().Run(QStringLiteral("ssh"), Asked, ToolTimeoutMS);
  if (Config.Success()) {
    for (const QString& Line : Config.Output.split(u'\n', Qt::SkipEmptyParts)) {
      const QString Key = Line.section(u' ', 0, 0);
      const QString Value = Line.section(u' ', 1).trimmed();
      if (Value.isEmpty())
        continue;
      if (Key == QLatin1String("hostname"))
        Server = Value;
      else if (Key == QLatin1String("port"))
        ServerPort = Value.toInt();
      else if (Key == QLatin1String("hostkeyalias") && Value != QLatin1String("none"))
        Alias = Value;
      else if (Key == QLatin1String("userknownhostsfile"))
        UserFiles = Value.split(u' ', Qt::SkipEmptyParts);
      else if (Key == QLatin1String("globalknownhostsfile"))
        GlobalFiles = Value.split(u' ', Qt::SkipEmptyParts);
      else if (Key == QLatin1String("stricthostkeychecking"))
        Strict = Value.toLower();
    }
  }
  // Must be the form ssh itself looks up, as it serves both the search and the new key lines. Host
  // "nas" gives "nas" on port 22 and "[nas]:2222" on port 2222; an alias "box" gives "box" on
  // either port.
  C.HostName = !Alias.isEmpty()   ? Alias
               : ServerPort == 22 ? Server
                                  : u'[' + Server + QStringLiteral("]:") + QString::number(ServerPort);
  C.KnownHostsFile = UserFiles.value(0);

  // The user's own options that let ssh take any key, or a new one, are the user's word.
  if (Strict == QLatin1String("no") || Strict == QLatin1String("off") || Strict == QLatin1String("false") ||
      Strict == QLatin1String("accept-new")) {
    // Known is set here without a search, so it does not prove that a key is stored.
    C.Known = true;
    return C;
  }
  for (const QString& File : UserFiles + GlobalFiles)
    if (KnownIn(File, C.HostName)) {
      C.Known = true;
      return C;
    }
  // Tested again because ssh's configuration may have put another name in Server, which goes to
  // ssh-keyscan as a plain argument.
  if (Server.startsWith(u'-')) {
    C.Error = QStringLiteral("no valid server name");
    return C;
  }
  if (!ReadServerKeys)
    return C;

  // The scan contacts the real server name and port, not the alias, which need not be a network
  // name.
  const ProcessResult Scan = Processes().Run(
      QStringLiteral("ssh-keyscan"),
      {QStringLiteral("-T"), QStringLiteral("5"), QStringLiteral("-p"), QString::number(ServerPort), Server},
      ToolTimeoutMS);
  // Only well-formed key lines of the server are kept, under the name ssh looks up.
  static const QRegularExpression KeyLine(
      QStringLiteral("^\\S+\\s+((?:ssh|ecdsa|sk)-[A-Za-z0-9@.+-]+)\\s+([A-Za-z0-9+/]+={0,2})$"));
  for (const QString& Line : Scan.Output.split(u'\n')) {
    const QRegularExpressionMatch M = KeyLine.match(Line.trimmed());
    // The name ssh-keyscan printed is replaced: "nas ssh-ed25519 AAAA" is kept as "[nas]:2222
    // ssh-ed25519 AAAA" when that is the look-up name.
    const QString Key = M.hasMatch() ? C.HostName + u' ' + M.captured(1) + u' ' + M.captured(2) : QString();
    if (!Key.isEmpty() && !C.KeyLines.contains(Key))
      C.KeyLines << Key;
  }
  if (C.KeyLines.isEmpty()) {
    C.Error = Scan.Started ? QStringLiteral("the server sent no host key") : QStringLiteral("ssh-keyscan is missing");
    return C;
  }

  QTemporaryFile Keys(QDir::tempPath() + QStringLiteral("/velkaro-hostkeys-XXXXXX"));
  // The flush is needed because ssh-keygen, another process, reads the file by its name. The file
  // is deleted when Keys goes out of scope.
  if (!Keys.open() || Keys.write((C.KeyLines.join(u'\n') + u'\n').toUtf8()) < 0 || !Keys.flush()) {
    C.KeyLines.clear();
    C.Error = QStringLiteral("no room for a temporary file");
    return C;
  }
  const ProcessResult Prints = Processes().Run(
      QStringLiteral("ssh-keygen"),
      {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"), Keys.fileName()},
      ToolTimeoutMS);
  // "256 SHA256:... [host]:port (ED25519)", one line per key, in the file's order.
  for (const QString& Line : Prints.Output.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList Words = Line.split(u' ', Qt::SkipEmptyParts);
    // The second word and the last are taken, since the name between them may vary: "256
    // SHA256:abc [nas]:2222 (ED25519)" becomes "SHA256:abc (ED25519)".
    if (Words.size() >= 3 && Words[1].startsWith(QLatin1String("SHA256:")))
      C.Fingerprints << Words[1] + u' ' + Words.last();
  }
  // The user must see one fingerprint for each key that a yes would add, so three keys with two
  // fingerprints drop all three.
  if (C.Fingerprints.size() != C.KeyLines.size()) {
    // Keys that cannot be shown are not offered.
    C.KeyLines.clear();
    C.Fingerprints.clear();
    C.Error = QStringLiteral("the server's keys could not be read");
  }
  return C;
}

bool AcceptHostKeys(const THostKeyCheck& Check, QString& Error)
{
  if (Check.KeyLines.isEmpty() || Check.KnownHostsFile.isEmpty()) {
    Error = QStringLiteral("no key to add");
    return false;
  }
  const QString Folder = QFileInfo(Check.KnownHostsFile).absolutePath();
  if (!QFileInfo(Folder).isDir()) {
    if (!QDir().mkpath(Folder)) {
      Error = QStringLiteral("cannot make ") + Folder;
      return false;
    }
    // Set just for a folder made here; the permissions of an existing one are left alone.
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Appended, never rewritten: what the user has there stays.
  const QByteArray Path = QFile::encodeName(Check.KnownHostsFile);
  // Reading is needed for the look at the last byte below. O_APPEND puts each write at the end
  // even if ssh adds a line meanwhile, and mode 0600 applies only when the file is created.
  const int Fd = ::open(Path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) {
    Error = QStringLiteral("cannot open ") + Check.KnownHostsFile;
    return false;
  }
  struct stat St;
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  QByteArray Text = (Check.KeyLines.join(u'\n') + u'\n').toUtf8();
  char Last = '\n';
  // Without a line break at the file's end the first new key would run on in the user's last line
  // and spoil both. An empty file keeps the preset value of Last and gets no blank line.
  if (Ok && St.st_size > 0 && ::pread(Fd, &Last, 1, St.st_size - 1) == 1 && Last != '\n')
    Text.prepend('\n');
  // write may take part of the text, so the loop goes on from Done. On a failure the part already
  // written stays in the file.
  for (qsizetype Done = 0; Ok && Done < Text.size();) {
    const ssize_t N = ::write(Fd, Text.constData() + Done, size_t(Text.size() - Done));
    Ok = N > 0;
    Done += N > 0 ? N : 0;
  }
  // close stands first so that it also runs after a failed write; its own failure counts as a
  // failed save.
  Ok = ::close(Fd) == 0 && Ok;
  if (!Ok)
    Error = QStringLiteral("cannot write ") + Check.KnownHostsFile;
  return Ok;
}

QString HostKeyQuestion(const THostKeyCheck& Check)
{
  QString Prints;
  for (const QString& F : Check.Fingerprints)
    Prints += QStringLiteral("\n    ") + F;
  return QStringLiteral("The server ") + Check.HostName +
         QStringLiteral(" is not known yet: this is the first time its host key is seen.\n\nIts fingerprint") +
         (Check.Fingerprints.size() == 1 ? QStringLiteral(":") : QStringLiteral("s:")) + Prints +
         QStringLiteral("\n\nAccept the key only when it is the server's own (its administrator can tell you its "
                        "fingerprint). Accept it and add it to ") +
         Check.KnownHostsFile + QStringLiteral("?");
}
