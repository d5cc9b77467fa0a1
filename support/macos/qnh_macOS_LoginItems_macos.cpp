#include "support/macos/qnh_macOS_LoginItems_macos.h"

#include <QStringList>

#include "platform/ProcessRunner.h"

namespace qnh_macos {

namespace {

// The exit status says nothing useful: the listing read back afterwards decides.
QString RunScript(const QString& Script)
{
  return Processes().Run(OSAScript, {QStringLiteral("-e"), Script}).Output;
}

} // namespace

QString LoginItemBundlePath(const QString& ExecutablePath)
{
  const QString Marker = QStringLiteral(".app/");
  const qsizetype At = ExecutablePath.indexOf(Marker);
  return At < 0 ? ExecutablePath : ExecutablePath.left(At + Marker.size() - 1);
}

QString AppleScriptQuoted(const QString& Text)
{
  QString Result;
  for (const QChar C : Text) {
    if (C == u'\\' || C == u'"')
      Result += u'\\';
    Result += C;
  }
  return Result;
}

bool IsLoginItem(const QString& Title, const QString& ExecutablePath)
{
  // osascript prints the list as one line, its items separated by ", ". Only the
  // item with this program's own path counts; another path that merely contains
  // the title belongs to another program.
  const QString Own = LoginItemBundlePath(ExecutablePath);
  if (Own.isEmpty())
    return false;
  const QString Output = RunScript(ListLoginItemsScript);
  for (const QString& Line : Output.split(u'\n'))
    for (const QString& Item : Line.split(QStringLiteral(", ")))
      if (Item.trimmed() == Own)
        return true;
  return false;
}

bool AddLoginItem(const QString& Title, const QString& ExecutablePath)
{
  if (IsLoginItem(Title, ExecutablePath))
    return true;
  RunScript(QStringLiteral("tell app \"System Events\" to make login item at end with properties {name: \"") +
            AppleScriptQuoted(Title) + QStringLiteral("\", path:\"") +
            AppleScriptQuoted(LoginItemBundlePath(ExecutablePath)) + QStringLiteral("\", hidden:true}"));
  return IsLoginItem(Title, ExecutablePath);
}

bool RemoveLoginItem(const QString& Title, const QString& ExecutablePath)
{
  RunScript(QStringLiteral("tell app \"System Events\" to delete login item \"") + AppleScriptQuoted(Title) + u'"');
  return !IsLoginItem(Title, ExecutablePath);
}

} // namespace qnh_macos
