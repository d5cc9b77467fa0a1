/*
 * Hands each login-item call to the Linux implementation together with the running program's name
 * and executable path, both read afresh for each call.
 */
#include "support/qnh_macOS_LoginItems.h"

#include <QCoreApplication>

#include "support/linux/qnh_macOS_LoginItems_linux.h"

namespace {

QString Title()
{
  return QCoreApplication::applicationName();
}

QString Executable()
{
  return QCoreApplication::applicationFilePath();
}

} // namespace

bool IsLoginItem()
{
  return qnh_linux::IsLoginItem(Title(), Executable());
}

bool AddLoginItem()
{
  return qnh_linux::AddLoginItem(Title(), Executable());
}

bool RemoveLoginItem()
{
  return qnh_linux::RemoveLoginItem(Title(), Executable());
}
