// GLib's headers name a field "signals": they come before any Qt header.
#include "platform/linux/GioFunctions.h"

#include "platform/linux/GvfsNetworkMount.h"
#include "platform/linux/SessionBus.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <dirent.h>
#include <unistd.h>

#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/SystemLog.h"

namespace Gvfs {

namespace {

QByteArray Utf8(const QString& S)
{
  return S.toUtf8();
}

QString FromUtf8(const char* S)
{
  return S ? QString::fromUtf8(S) : QString();
}

// A GMainContext of the calling thread's own, pushed as its default for the object's life, so
// that GIO delivers the results and the mount operation's questions here.
class ThreadContext
{
public:
  ThreadContext() : FContext(g_main_context_new())
  {
    g_main_context_push_thread_default(FContext);
    // Wakes the wait a few times a second to look at the clock and the quit flag.
    FTick = g_timeout_source_new(100);
    g_source_set_callback(
        FTick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(FTick, FContext);
  }
  ~ThreadContext()
  {
    g_source_destroy(FTick);
    g_source_unref(FTick);
    // GDBus frees a signal subscription's data (GIO's proxies leave one behind when they go) in
    // an idle of the context it was made in: what is ready runs before the context goes, or it
    // leaks with every mount. Bounded, should a source keep coming back.
    for (int i = 0; i < 1000 && g_main_context_iteration(FContext, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(FContext);
    g_main_context_unref(FContext);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  // Iterates until Done is set. Cancels at the time-out (not counting ExtraMS, time a login
  // window was open) or when the program quits, then waits a little for GIO to give up.
  // False when GIO did not answer even then.
  bool Wait(const bool& Done, GCancellable* Cancel, int TimeoutMS, const std::function<qint64()>& ExtraMS,
            LoginOutcome& Ending)
  {
    QElapsedTimer Clock;
    Clock.start();
    qint64 CancelledAt = -1;
    while (!Done) {
      g_main_context_iteration(FContext, TRUE);
      if (Done)
        break;
      if (CancelledAt < 0) {
        if (ApplicationTerminating())
          Ending = LoginOutcome::Quit;
        else if (Clock.elapsed() - ExtraMS() > TimeoutMS)
          Ending = LoginOutcome::TimedOut;
        if (Ending == LoginOutcome::Quit || Ending == LoginOutcome::TimedOut) {
          g_cancellable_cancel(Cancel);
          CancelledAt = Clock.elapsed();
        }
      } else if (Clock.elapsed() - CancelledAt > 5000) {
        return false;
      }
    }
    return true;
  }

private:
  GMainContext* FContext;
  GSource* FTick;
};

struct MountRun
{
  MountRun(const NetworkMountRequest& Request, const QString& Domain)
      : Login(Request, Domain,
              LoginPromptAvailable() ? LoginConversation::Prompt(AskForLogin) : LoginConversation::Prompt())
  {
  }
  LoginConversation Login;
  bool Done = false;
  GError* Error = nullptr;
};

void OnAskPassword(GMountOperation* Op, const char* Message, const char* DefaultUser, const char* DefaultDomain,
                   GAskPasswordFlags Flags, gpointer Data)
{
  auto* Run = static_cast<MountRun*>(Data);
  PasswordQuestion Q;
  Q.Message = FromUtf8(Message);
  Q.DefaultUser = FromUtf8(DefaultUser);
  Q.DefaultDomain = FromUtf8(DefaultDomain);
  Q.NeedDomain = Flags & G_ASK_PASSWORD_NEED_DOMAIN;
  Q.AnonymousSupported = Flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
  const PasswordReply R = Run->Login.Answer(Q);
  g_mount_operation_set_password_save(Op, G_PASSWORD_SAVE_NEVER);
  switch (R.What) {
  case PasswordReply::Anonymous:
    g_mount_operation_set_anonymous(Op, TRUE);
    g_mount_operation_reply(Op, G_MOUNT_OPERATION_HANDLED);
    break;
  case PasswordReply::Login:
    g_mount_operation_set_anonymous(Op, FALSE);
    g_mount_operation_set_username(Op, Utf8(R.User).constData());
    if (!R.Domain.isEmpty())
      g_mount_operation_set_domain(Op, Utf8(R.Domain).constData());
    g_mount_operation_set_password(Op, Utf8(R.Password).constData());
    g_mount_operation_reply(Op, G_MOUNT_OPERATION_HANDLED);
    break;
  default:
    g_mount_operation_reply(Op, G_MOUNT_OPERATION_ABORTED);
    break;
  }
}

// A question (an unknown certificate, say) has no one to answer it.
void OnAskQuestion(GMountOperation* Op, const char*, const char**, gpointer)
{
  g_mount_operation_reply(Op, G_MOUNT_OPERATION_ABORTED);
}

void OnMounted(GObject* Source, GAsyncResult* Result, gpointer Data)
{
  auto* Run = static_cast<MountRun*>(Data);
  g_file_mount_enclosing_volume_finish(G_FILE(Source), Result, &Run->Error);
  Run->Done = true;
}

// The folder gvfsd-fuse shows the mount of File in; empty when it has none.
QString MountFolder(GFile* File)
{
  GError* E = nullptr;
  GMount* M = g_file_find_enclosing_mount(File, nullptr, &E);
  if (!M) {
    g_clear_error(&E);
    return QString();
  }
  GFile* Root = g_mount_get_root(M);
  char* Path = g_file_get_path(Root);
  const QString Folder = Path ? QFile::decodeName(Path) : QString();
  g_free(Path);
  g_object_unref(Root);
  g_object_unref(M);
  return Folder;
}

// Right after a share was unmounted and mounted again, gvfsd-fuse answers the first reads of
// its folder with EIO until it has dropped the old connection (about a second, measured on
// Debian 12); the folder is handed on only once it can be read.
void WaitUntilReadable(const QString& Folder)
{
  const QByteArray Path = QFile::encodeName(Folder);
  const QDeadlineTimer Deadline(5000);
  do {
    if (DIR* D = ::opendir(Path.constData())) {
      errno = 0;
      const bool Read = ::readdir(D) != nullptr || errno == 0;
      ::closedir(D);
      if (Read)
        return;
    }
    QThread::msleep(100);
  } while (!Deadline.hasExpired() && !ApplicationTerminating());
}

// The volume's name, as the helper route names its folders: the last part of the path, else
// the server.
QString VolumeName(const NetworkMountAddress& Address)
{
  const QString Last = Address.Path.section(u'/', -1, -1, QString::SectionSkipEmpty);
  return Last.isEmpty() ? Address.Server : Last;
}

bool IsGvfsFuseType(const MountEntry& E)
{
  return E.KernelFSType == QLatin1String("fuse.gvfsd-fuse");
}

QString FuseFolderOf(const QString& Path)
{
  for (const MountEntry& E : ReadMountInfoFile())
    if (IsGvfsFuseType(E) && Path.startsWith(E.MountPoint + u'/'))
      return E.MountPoint;
  return QString();
}

// GVfs does not count files opened through gvfsd-fuse as keeping a mount busy; the kernel
// would, so a regular unmount looks at what the processes have open (the ones this user may
// see), as fuser does.
bool InUse(const QString& Folder)
{
  const QByteArray Mount = QFile::encodeName(Folder);
  const QByteArray Inside = Mount + '/';
  const auto Within = [&](const QByteArray& Link) {
    char Target[4096];
    const ssize_t N = ::readlink(Link.constData(), Target, sizeof Target);
    if (N <= 0 || size_t(N) >= sizeof Target)
      return false;
    const QByteArray T(Target, int(N));
    return T == Mount || T.startsWith(Inside);
  };
  DIR* Proc = ::opendir("/proc");
  if (!Proc)
    return false;
  bool Busy = false;
  while (!Busy) {
    const dirent* P = ::readdir(Proc);
    if (!P)
      break;
    if (P->d_name[0] < '0' || P->d_name[0] > '9')
      continue;
    const QByteArray Base = QByteArray("/proc/") + P->d_name;
    if (Within(Base + "/cwd")) {
      Busy = true;
      break;
    }
    DIR* Fds = ::opendir((Base + "/fd").constData());
    if (!Fds)
      continue;
    while (const dirent* F = ::readdir(Fds))
      if (F->d_name[0] != '.' && Within(Base + "/fd/" + F->d_name)) {
        Busy = true;
        break;
      }
    ::closedir(Fds);
  }
  ::closedir(Proc);
  return Busy;
}

struct UnmountRun
{
  bool Done = false;
  bool Busy = false;
  GError* Error = nullptr;
};

// Something still has files open: a regular unmount stops there.
void OnShowProcesses(GMountOperation* Op, const char*, GArray*, const char**, gpointer Data)
{
  static_cast<UnmountRun*>(Data)->Busy = true;
  g_mount_operation_reply(Op, G_MOUNT_OPERATION_ABORTED);
}

void OnUnmountQuestion(GMountOperation* Op, const char*, const char**, gpointer Data)
{
  static_cast<UnmountRun*>(Data)->Busy = true;
  g_mount_operation_reply(Op, G_MOUNT_OPERATION_ABORTED);
}

void OnUnmounted(GObject* Source, GAsyncResult* Result, gpointer Data)
{
  auto* Run = static_cast<UnmountRun*>(Data);
  g_mount_unmount_with_operation_finish(G_MOUNT(Source), Result, &Run->Error);
  Run->Done = true;
}

// One mount of File with the request's login; Given: the login the server was last handed.
qint32 MountOnce(GFile* File, const NetworkMountRequest& Request, const QString& Domain, int TimeoutMS,
                 qint64& PromptMS, PasswordReply& Given)
{
  ThreadContext Context;
  GMountOperation* Op = g_mount_operation_new();
  g_mount_operation_set_password_save(Op, G_PASSWORD_SAVE_NEVER);
  GCancellable* Cancel = g_cancellable_new();
  auto* Run = new MountRun(Request, Domain);
  g_signal_connect(Op, "ask-password", G_CALLBACK(OnAskPassword), Run);
  g_signal_connect(Op, "ask-question", G_CALLBACK(OnAskQuestion), Run);
  g_file_mount_enclosing_volume(File, G_MOUNT_MOUNT_NONE, Op, Cancel, OnMounted, Run);
  LoginOutcome Ending = LoginOutcome::None;
  const bool Answered = Context.Wait(
      Run->Done, Cancel, TimeoutMS, [Run] { return Run->Login.PromptMS(); }, Ending);
  g_signal_handlers_disconnect_matched(Op, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, Run);
  PromptMS += Run->Login.PromptMS();
  Given = Run->Login.LastGiven();
  if (!Answered) {
    // GIO never answered: what it still holds (the run, the operation) must stay valid.
    g_object_unref(Cancel);
    return Ending == LoginOutcome::Quit ? NetworkMountStatus::Cancelled : NetworkMountStatus::Unreachable;
  }
  qint32 Status = NetworkMountStatus::Success;
  if (Run->Error) {
    const LoginOutcome Outcome = Ending != LoginOutcome::None ? Ending : Run->Login.Outcome();
    Status =
        MountStatus(Run->Error->domain == G_IO_ERROR ? Run->Error->code : -1, FromUtf8(Run->Error->message), Outcome);
    g_error_free(Run->Error);
  } else if (Ending != LoginOutcome::None) {
    Status = MountStatus(G_IO_ERROR_CANCELLED, QString(), Ending);
  }
  delete Run;
  g_object_unref(Cancel);
  g_object_unref(Op);
  return Status;
}

// Takes away the mount of File's root again (one the program made a moment ago).
void UnmountRoot(GFile* File)
{
  ThreadContext Context;
  GMount* M = g_file_find_enclosing_mount(File, nullptr, nullptr);
  if (!M)
    return;
  auto* Run = new UnmountRun;
  GCancellable* Cancel = g_cancellable_new();
  g_mount_unmount_with_operation(M, G_MOUNT_UNMOUNT_NONE, nullptr, Cancel, OnUnmounted, Run);
  LoginOutcome Ending = LoginOutcome::None;
  if (Context.Wait(
          Run->Done, Cancel, 10000, [] { return qint64(0); }, Ending)) {
    g_clear_error(&Run->Error);
    delete Run;
  }
  g_object_unref(Cancel);
  g_object_unref(M);
}

// Empty when the GVfs daemon answers on the bus at Address, else why not. The ping starts the
// daemon when the bus can; it then starts gvfsd-fuse. The connection is one of its own: the
// shared session one would try to start a bus where there is none.
QString PingDaemon(const QString& Address)
{
  static QAtomicInt Made;
  const QString Name = QStringLiteral("velkaro-gvfs-route-%1").arg(Made.fetchAndAddRelaxed(1));
  QString Error;
  {
    QDBusConnection Bus = QDBusConnection::connectToBus(Address, Name);
    if (!Bus.isConnected()) {
      Error = Bus.lastError().message();
      if (Error.isEmpty())
        Error = QStringLiteral("cannot connect to ") + Address;
    } else {
      const QDBusMessage Reply = Bus.call(
          QDBusMessage::createMethodCall(QStringLiteral("org.gtk.vfs.Daemon"), QStringLiteral("/org/gtk/vfs/Daemon"),
                                         QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
          QDBus::Block, 10000);
      if (Reply.type() != QDBusMessage::ReplyMessage) {
        Error = Reply.errorMessage();
        if (Error.isEmpty())
          Error = Reply.errorName().isEmpty() ? QStringLiteral("no answer") : Reply.errorName();
      }
    }
  }
  QDBusConnection::disconnectFromBus(Name);
  return Error;
}

// True, with the reason in the system log, when GIO could not be loaded.
bool GioMissing()
{
  const QString& Error = LoadGio();
  if (Error.isEmpty())
    return false;
  WriteSystemLog(QStringLiteral("VLK4: GVfs route without GIO: ") + Error);
  return true;
}

} // namespace

SessionFacts ReadSessionFacts()
{
  SessionFacts F;
  const QString Address = SessionBusAddress();
  F.BusAddress = Address;
  if (Address.isEmpty())
    return F;
  F.DaemonError = PingDaemon(Address);
  if (!F.DaemonError.isEmpty())
    return F;
  F.GioError = LoadGio();
  if (!F.GioError.isEmpty())
    return F;
  F.DaemonVfs = qstrcmp(G_OBJECT_TYPE_NAME(g_vfs_get_default()), "GDaemonVfs") == 0;
  // gvfsd puts it in the runtime folder, or in the cache folder where there is none.
  const QStringList Candidates{QFile::decodeName(g_get_user_runtime_dir()) + QStringLiteral("/gvfs"),
                               QFile::decodeName(g_get_user_cache_dir()) + QStringLiteral("/gvfs")};
  F.FuseFolder = Candidates.first();
  const QDeadlineTimer Deadline(3000);
  do {
    for (const MountEntry& M : ReadMountInfoFile())
      if (IsGvfsFuseType(M) && Candidates.contains(M.MountPoint)) {
        F.FuseFolder = M.MountPoint;
        F.FuseMounted = true;
        return F;
      }
    QThread::msleep(100);
  } while (!Deadline.hasExpired() && !ApplicationTerminating());
  return F;
}

qint32 GvfsNetworkMountService::MountURLSync(const NetworkMountRequest& Request)
{
  if (!Request.Address)
    return NetworkMountStatus::InvalidArgument;
  qint32 Error = 0;
  const QString URI = MountURI(*Request.Address, Error);
  if (URI.isEmpty())
    return Error;
  // The passwords and user names go through the mount operation only.
  for (const std::optional<QString>& V : {Request.User, Request.Password})
    if (V && V->contains(QChar(0)))
      return NetworkMountStatus::InvalidArgument;
  const QString Domain = Request.Address->Scheme.compare(QLatin1String("smb"), Qt::CaseInsensitive) == 0
                             ? Request.Address->Domain
                             : QString();
  if (Domain.contains(QChar(0)))
    return NetworkMountStatus::InvalidArgument;
  if (GioMissing())
    return NetworkMountStatus::NotSupported;

  // Every GIO call below leaves what it has to finish in this thread's context of our own, the
  // sync ones (finding a mount) too; each mount has one inside it.
  ThreadContext Context;
  GFile* File = g_file_new_for_uri(Utf8(URI).constData());
  QElapsedTimer Clock;
  Clock.start();
  qint64 PromptMS = 0;
  PasswordReply Given;
  qint32 Status = MountOnce(File, Request, Domain, MountTimeoutMS, PromptMS, Given);
  if (const QString Root = RetryAtServerRoot(*Request.Address, Status); !Root.isEmpty()) {
    // The login that got through a moment ago, without asking anyone again.
    NetworkMountRequest Again = Request;
    if (Given.What == PasswordReply::Login) {
      Again.User = Given.User;
      Again.Password = Given.Password;
      Again.OpenOptions = NetworkMountOpenOptions{};
      Again.OpenOptions->UIOption = QStringLiteral("NoUI");
    }
    GFile* RootFile = g_file_new_for_uri(Utf8(Root).constData());
    const int Left = int(qMax<qint64>(1000, MountTimeoutMS - (Clock.elapsed() - PromptMS)));
    const qint32 AtRoot = MountOnce(RootFile, Again, Domain, Left, PromptMS, Given);
    if (AtRoot == NetworkMountStatus::Success) {
      char* Path = g_file_get_path(File);
      const QString Share = Path ? QFile::decodeName(Path) : QString();
      g_free(Path);
      WaitUntilReadable(MountFolder(RootFile));
      if (!Share.isEmpty() && QFileInfo(Share).isDir()) {
        Status = NetworkMountStatus::Success;
      } else {
        // The server has no such folder: the root was mounted for it alone.
        WriteSystemLog(QStringLiteral("VLK4: ") + URI + QStringLiteral(" is no folder of ") + Root);
        UnmountRoot(RootFile);
        Status = NetworkMountStatus::ShareNotAvailable;
      }
    }
    g_object_unref(RootFile);
  }
  const QString Folder = Status == NetworkMountStatus::Success ? MountFolder(File) : QString();
  if (!Folder.isEmpty())
    WaitUntilReadable(Folder);
  if (Status == NetworkMountStatus::Success && Request.MountPath) {
    // GVfs has one folder per mount; the custom folder gets a link to it, or to the share's
    // folder inside it when the path goes below the share.
    char* Path = g_file_get_path(File);
    QString Target = Path ? QFile::decodeName(Path) : QString();
    g_free(Path);
    while (Target.size() > 1 && Target.endsWith(u'/'))
      Target.chop(1);
    if (Target.isEmpty() || !QFileInfo(Target).isDir())
      Target = Folder;
    const QString Link =
        Folder.isEmpty() ? QString() : LinkPath(*Request.MountPath, VolumeName(*Request.Address), Target);
    if (!Link.isEmpty() && (QFileInfo(Link).isSymLink() || QFile::link(Target, Link)))
      RememberLink(Folder, Link, Target);
    else
      WriteSystemLog(QStringLiteral("VLK4: no link to the GVfs folder of ") + URI + QStringLiteral(" in ") +
                     *Request.MountPath);
  }
  g_object_unref(File);
  return Status;
}

std::optional<int> Unmount(const QString& Path, bool Force)
{
  QString Target = Path;
  const QFileInfo Info(Path);
  if (Info.isSymLink())
    Target = Info.symLinkTarget();
  while (Target.size() > 1 && Target.endsWith(u'/'))
    Target.chop(1);
  if (FuseFolderOf(Target).isEmpty() || ChosenNetworkMountRoute().Route != NetworkMountRoute::GVfs)
    return std::nullopt;
  if (GioMissing())
    return EIO;

  ThreadContext Context;
  GFile* File = g_file_new_for_path(QFile::encodeName(Target).constData());
  GError* E = nullptr;
  GMount* M = g_file_find_enclosing_mount(File, nullptr, &E);
  int Result = 0;
  // A share's folder inside the mount stands for the mount that holds it.
  const QString Root = M ? MountFolder(File) : QString();
  if (!M) {
    g_clear_error(&E);
    Result = QFileInfo::exists(Target) ? EINVAL : ENOENT;
  } else if (Root.isEmpty()) {
    Result = EINVAL;
  } else if (!Force && InUse(Root)) {
    Result = EBUSY;
  } else {
    GMountOperation* Op = g_mount_operation_new();
    GCancellable* Cancel = g_cancellable_new();
    auto* Run = new UnmountRun;
    g_signal_connect(Op, "show-processes", G_CALLBACK(OnShowProcesses), Run);
    g_signal_connect(Op, "ask-question", G_CALLBACK(OnUnmountQuestion), Run);
    g_mount_unmount_with_operation(M, Force ? G_MOUNT_UNMOUNT_FORCE : G_MOUNT_UNMOUNT_NONE, Op, Cancel, OnUnmounted,
                                   Run);
    LoginOutcome Ending = LoginOutcome::None;
    if (!Context.Wait(
            Run->Done, Cancel, 60000, [] { return qint64(0); }, Ending)) {
      g_signal_handlers_disconnect_matched(Op, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, Run);
      Result = EBUSY;
    } else {
      g_signal_handlers_disconnect_matched(Op, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, Run);
      if (Run->Error) {
        Result = UnmountError(Run->Error->domain == G_IO_ERROR ? Run->Error->code : -1, Run->Busy);
        g_error_free(Run->Error);
      } else if (Ending != LoginOutcome::None) {
        Result = EBUSY;
      }
      delete Run;
      g_object_unref(Op);
    }
    g_object_unref(Cancel);
    g_object_unref(M);
  }
  g_object_unref(File);
  if (Result == 0)
    RemoveLinks(Root);
  return Result;
}

} // namespace Gvfs
