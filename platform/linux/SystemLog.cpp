#include "platform/SystemLog.h"

#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <syslog.h>

namespace {

class LinuxSystemLog : public SystemLog
{
public:
  void Write(const QString& Text) override
  {
    const QByteArray Bytes = Text.toUtf8();
    // Without a syslog daemon there is no /dev/log; standard error is the next best place.
    if (!QFileInfo::exists(QStringLiteral("/dev/log"))) {
      std::fprintf(stderr, "%s\n", Bytes.constData());
      return;
    }
    syslog(LOG_NOTICE, "%s", Bytes.constData());
  }
};

LinuxSystemLog TheSystemLog;
std::atomic<SystemLog*> TheLog{nullptr};

} // namespace

SystemLog& SysLog()
{
  SystemLog* L = TheLog.load();
  return L ? *L : TheSystemLog;
}

void SetSystemLog(SystemLog* Log) { TheLog.store(Log); }

void WriteSystemLog(const QString& Text) { SysLog().Write(Text); }
