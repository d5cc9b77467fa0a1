/*
 * Asks polkit over the system bus whether this process may have administrator rights, and turns
 * the reply into a grant or a readable reason. RequestAdminRights describes the process by pid,
 * start time and user, blocks on the call, and withdraws the question when time runs out. The
 * constructor registers the D-Bus types first, because the call cannot be put together without
 * them. AdminAuthorization hands out this object unless SetAdminAuthorization has put another in
 * its place.
 */
#include "platform/linux/PolkitAuthorization.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QUuid>
#include <QVariantMap>
#include <atomic>
#include <unistd.h>

#include "platform/WholeFile.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString Path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString Interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr quint32 AllowUserInteraction = 1;

// The subject of a check: (sa{sv}).
struct Subject
{
  QString Kind;
  QVariantMap Details;
};

QDBusArgument& operator<<(QDBusArgument& A, const Subject& S)
{
  A.beginStructure();
  A << S.Kind << S.Details;
  A.endStructure();
  return A;
}

// Has to read the members in the order the writing operator sends them.
const QDBusArgument& operator>>(const QDBusArgument& A, Subject& S)
{
  A.beginStructure();
  A >> S.Kind >> S.Details;
  A.endStructure();
  return A;
}

} // namespace

Q_DECLARE_METATYPE(Subject)

namespace {

std::atomic<Authorization*> TheAuthorization{nullptr};

} // namespace

quint64 ProcessStartTime(qint64 Pid)
{
  const QByteArray Stat = ReadWholeFile("/proc/" + QByteArray::number(Pid) + "/stat");
  // The command name in brackets may hold blanks and brackets: fields count from the last ")".
  const qsizetype Close = Stat.lastIndexOf(')');
  if (Close < 0)
    return 0;
  // Close + 2 steps over the bracket and the blank after it. In "42 (a b) S 1 ..." the list thus
  // begins with "S", which is field 3.
  const QList<QByteArray> Fields = Stat.mid(Close + 2).split(' ');
  // Fields after the name start with field 3 (state); the start time is field 22.
  bool Ok = false;
  // Index 19 is field 22. On a line that is too short value() gives an empty text, the conversion
  // fails and the result is 0.
  const quint64 Start = Fields.value(22 - 3).toULongLong(&Ok);
  return Ok ? Start : 0;
}

PolkitAuthorization::PolkitAuthorization(const QDBusConnection& SystemBus, int TimeoutMS)
    : FBus(SystemBus), FTimeoutMS(TimeoutMS)
{
  qDBusRegisterMetaType<Subject>();
  qDBusRegisterMetaType<QMap<QString, QString>>();
}

// Blocks the caller until polkit answers or FTimeoutMS runs out. Granted is set in one branch
// only, so each failure on the way returns a refusal with its reason.
Authorization::Answer PolkitAuthorization::RequestAdminRights()
{
  Answer Result;
  if (!FBus.isConnected()) {
    Result.Reason = QStringLiteral("no system bus, so polkit cannot be asked (") + FBus.lastError().message() + u')';
    return Result;
  }
  const qint64 Pid = ::getpid();
  // A pid can be used again after a process ends; together with the start time it names this one
  // process.
  const quint64 Start = ProcessStartTime(Pid);
  Subject Me{QStringLiteral("unix-process"),
             {{QStringLiteral("pid"), QVariant::fromValue(quint32(Pid))},
              {QStringLiteral("start-time"), QVariant::fromValue(quint64(Start))},
              {QStringLiteral("uid"), QVariant::fromValue(qint32(::getuid()))}}};
  // A fresh id for each request, so that a later cancel withdraws this question and no other.
  const QString Cancellation = QStringLiteral("velkaro-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDBusMessage Call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CheckAuthorization"));
  // The order is fixed by the method: subject, action, details, flags, cancellation id. The
  // details stay empty.
  Call << QVariant::fromValue(Me) << AdminActionId << QVariant::fromValue(QMap<QString, QString>())
       << AllowUserInteraction << Cancellation;
  const QDBusMessage Reply = FBus.call(Call, QDBus::Block, FTimeoutMS);
  if (Reply.type() != QDBusMessage::ReplyMessage) {
    if (Reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) {
      // The question may still be open on screen: withdraw it.
      FBus.asyncCall(
          QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CancelCheckAuthorization"))
          << Cancellation);
      Result.Reason = QStringLiteral("polkit gave no answer in time");
    } else {
      Result.Reason = QStringLiteral("polkit cannot be asked: ") + Reply.errorMessage();
    }
    return Result;
  }
  // (bba{ss}): authorized, challenge, details.
  bool Authorized = false;
  bool Challenge = false;
  QMap<QString, QString> Details;
  // A reply without arguments leaves Authorized false and so ends as a refusal.
  if (!Reply.arguments().isEmpty()) {
    const QDBusArgument A = Reply.arguments().constFirst().value<QDBusArgument>();
    A.beginStructure();
    A >> Authorized >> Challenge >> Details;
    A.endStructure();
  }
  // Authorized is looked at first; the details and the challenge flag only choose the wording of a
  // refusal.
  if (Authorized) {
    Result.Granted = true;
  } else if (Details.value(QStringLiteral("polkit.dismissed")) == QStringLiteral("true")) {
    Result.Reason = QStringLiteral("the authentication was cancelled");
  } else if (Challenge) {
    Result.Reason = QStringLiteral("no authentication agent could ask for the administrator's password");
  } else {
    Result.Reason = QStringLiteral("polkit refused administrator rights");
  }
  return Result;
}

Authorization& AdminAuthorization()
{
  if (Authorization* A = TheAuthorization.load())
    return *A;
  // Built at the first call that finds no replacement, so the system bus is not opened here before
  // that.
  static PolkitAuthorization System(QDBusConnection::systemBus());
  return System;
}

// The pointer is not owned and must outlive its use; null leads back to the polkit object.
void SetAdminAuthorization(Authorization* Auth)
{
  TheAuthorization.store(Auth);
}
