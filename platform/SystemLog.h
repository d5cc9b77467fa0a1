#pragma once
// The system log. The text is always passed as data: a "%" stays a "%".

#include <QString>

class SystemLog
{
public:
  virtual ~SystemLog() = default;
  virtual void Write(const QString& Text) = 0;
};

SystemLog& SysLog();
void SetSystemLog(SystemLog* Log);
// Shorthand for SysLog().Write(Text).
void WriteSystemLog(const QString& Text);
