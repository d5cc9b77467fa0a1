#include "support/linux/qnh_macOS_LoginItems_linux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include "platform/IniFile.h"
#include "platform/PlatformPaths.h"

namespace qnh_linux {

namespace {

const QString Group = QStringLiteral("[Desktop Entry]");

// The escapes of a desktop entry's string values.
QString EscapeValue(const QString& Text)
{
  QString R;
  for (const QChar C : Text) {
    switch (C.unicode()) {
    case u'\\':
      R += QStringLiteral("\\\\");
      break;
    case u'\n':
      R += QStringLiteral("\\n");
      break;
    case u'\t':
      R += QStringLiteral("\\t");
      break;
    case u'\r':
      R += QStringLiteral("\\r");
      break;
    default:
      R += C;
    }
  }
  return R;
}

// One pass from left to right, so an escaped backslash followed by n gives a backslash and an n,
// not a line break.
QString UnescapeValue(const QString& Text)
{
  QString R;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar C = Text[i];
    // A backslash at the very end has nothing to escape and stays.
    if (C != u'\\' || i + 1 == Text.size()) {
      R += C;
      continue;
    }
    switch (Text[++i].unicode()) {
    case u's':
      R += u' ';
      break;
    case u'n':
      R += u'\n';
      break;
    case u't':
      R += u'\t';
      break;
    case u'r':
      R += u'\r';
      break;
    case u'\\':
      R += u'\\';
      break;
    // An unknown escape keeps its backslash, because it may belong to the Exec quoting that is
    // undone later.
    default:
      R += u'\\';
      R += Text[i];
    }
  }
  return R;
}

// The keys of the entry's main group (localised keys left out); empty without that group.
QMap<QString, QString> ReadEntry(const QString& FileName)
{
  QMap<QString, QString> Keys;
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    return Keys;
  bool InGroup = false;
  for (const QString& Raw : QString::fromUtf8(F.readAll()).split(u'\n')) {
    const QString Line = Raw.trimmed();
    if (Line.isEmpty() || Line.startsWith(u'#'))
      continue;
    if (Line.startsWith(u'[')) {
      // Any other header ends the main group, so the Exec of an additional action is not taken for
      // the entry's own.
      InGroup = Line == Group;
      continue;
    }
    const qsizetype Eq = Line.indexOf(u'=');
    if (!InGroup || Eq <= 0)
      continue;
    const QString Key = Line.left(Eq).trimmed();
    // The first of duplicate keys wins.
    if (!Key.contains(u'[') && !Keys.contains(Key))
      Keys.insert(Key, Line.mid(Eq + 1).trimmed());
  }
  return Keys;
}

// Equal texts match even when no such file exists; otherwise links are resolved, so a symlink
// matches its target. A missing file has an empty canonical path, and the check for that keeps two
// missing files from counting as the same.
bool SameProgram(const QString& A, const QString& B)
{
  if (A.isEmpty() || B.isEmpty())
    return false;
  if (A == B)
    return true;
  const QString CA = QFileInfo(A).canonicalFilePath();
  return !CA.isEmpty() && CA == QFileInfo(B).canonicalFilePath();
}

} // namespace

QString AutostartFile(const QString& Title)
{
  QString Name = Title;
  // A slash would name a subfolder: "A/B" becomes A_B.desktop.
  Name.replace(u'/', u'_');
  return PlatformPaths::PreferencesFolder() + QStringLiteral("/autostart/") + Name + QStringLiteral(".desktop");
}

QString DesktopExecQuoted(const QString& Program)
{
  // Always quoted; inside the quotes ", `, $ and \ take a backslash, and % is doubled.
  QString Quoted = QStringLiteral("\"");
  for (const QChar C : Program) {
    if (C == u'"' || C == u'`' || C == u'$' || C == u'\\')
      Quoted += u'\\';
    Quoted += C;
    if (C == u'%')
      Quoted += u'%';
  }
  Quoted += u'"';
  // The value's own escapes go on last: /opt/a$b is quoted as "/opt/a\$b" and stored as
  // "/opt/a\\$b".
  return EscapeValue(Quoted);
}

// Undoes the value escapes before it looks for quotes, as the quoting lies inside them. Arguments
// after the first word are ignored, and without quotes the word ends at the first blank.
QString DesktopExecProgram(const QString& ExecValue)
{
  const QString V = UnescapeValue(ExecValue).trimmed();
  QString Word;
  qsizetype i = 0;
  if (V.startsWith(u'"')) {
    for (i = 1; i < V.size() && V[i] != u'"'; ++i) {
      // Steps over the backslash so that an escaped quote joins the word instead of ending it.
      if (V[i] == u'\\' && i + 1 < V.size())
        ++i;
      Word += V[i];
    }
    if (i >= V.size())
      return QString(); // no closing quote
  } else {
    for (; i < V.size() && !V[i].isSpace(); ++i)
      Word += V[i];
  }
  return Word.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString AutostartEntryText(const QString& Title, const QString& ExecutablePath)
{
  // The empty last item makes join end the text with a line break. The Exec value comes already
  // escaped, so it must not pass through EscapeValue again.
  return QStringList{Group,
                     QStringLiteral("Type=Application"),
                     QStringLiteral("Name=") + EscapeValue(Title),
                     QStringLiteral("Comment=Starts ") + EscapeValue(Title) + QStringLiteral(" at login"),
                     QStringLiteral("Exec=") + DesktopExecQuoted(ExecutablePath),
                     QStringLiteral("Terminal=false"),
                     QStringLiteral("X-GNOME-Autostart-enabled=true"),
                     QString()}
      .join(u'\n');
}

bool IsLoginItem(const QString& Title, const QString& ExecutablePath)
{
  // A missing file gives no keys, and the empty Exec then fails in SameProgram. An entry without
  // either switch counts as enabled.
  const QMap<QString, QString> Keys = ReadEntry(AutostartFile(Title));
  if (Keys.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
      Keys.value(QStringLiteral("X-GNOME-Autostart-enabled")).compare(QStringLiteral("false"), Qt::CaseInsensitive) ==
          0)
    return false;
  return SameProgram(DesktopExecProgram(Keys.value(QStringLiteral("Exec"))), ExecutablePath);
}

bool AddLoginItem(const QString& Title, const QString& ExecutablePath)
{
  if (IsLoginItem(Title, ExecutablePath))
    return true;
  // An entry of this name that starts another program or is switched off gives way:
  // the user asked for this program to start.
  const QString File = AutostartFile(Title);
  QDir().mkpath(QFileInfo(File).absolutePath());
  // A link at the entry's name is replaced, never written through: its target may be any
  // file of the user's, or a name that does not exist yet.
  IniFile::WriteFileAtomically(File, AutostartEntryText(Title, ExecutablePath).toUtf8(), IniFile::LinkAtName::Replace);
  return IsLoginItem(Title, ExecutablePath);
}

bool RemoveLoginItem(const QString& Title, const QString& ExecutablePath)
{
  // Only the program's own entry goes; one that starts another program is not ours to delete.
  if (IsLoginItem(Title, ExecutablePath))
    QFile::remove(AutostartFile(Title));
  // Also true when there was nothing to remove, or when the entry is switched off or starts
  // another program.
  return !IsLoginItem(Title, ExecutablePath);
}

} // namespace qnh_linux
