/*
 * Wraps file system calls for checking, copying, moving, listing and dating files, opens items on
 * the desktop, shortens text to a pixel width and puts comments into ini files. Paths go through
 * ToSystemPath, and for direct system calls also through Native or NativePath, which encode them
 * for the file system. Copies meet in DoCopy, which reports through an error code; CopyOrRaise
 * turns that into false or an exception, and MoveFile falls back on DoCopy when a rename fails.
 * Results come from the disk at the time of the call, so another process can change the state
 * between a check and its use.
 */
#include "support/qnh_FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/IniFile.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"

namespace fs = std::filesystem;

namespace {

const QString Ellipsis = QStringLiteral("\u2026");

fs::path NativePath(const QString& Path)
{
  return fs::path(QFile::encodeName(ToSystemPath(Path)).toStdString());
}

// The returned bytes must outlive the system call that uses them; a temporary in the same
// expression does, a stored constData() pointer would not.
QByteArray Native(const QString& Path)
{
  return QFile::encodeName(ToSystemPath(Path));
}

// Compares the files themselves rather than the spelling, so two paths joined by a link count as
// the same. A missing file gives false.
bool SameFile(const QString& A, const QString& B)
{
  std::error_code EC;
  return fs::equivalent(NativePath(A), NativePath(B), EC) && !EC;
}

// Copies with the options asked for; on failure Error holds the system's error code.
bool DoCopy(const QString& Source, const QString& Destination, bool Overwrite, bool CreateDir, bool PreserveTime,
            std::error_code& Error)
{
  Error.clear();
  const fs::path Src = NativePath(Source);
  const fs::path Dst = NativePath(Destination);
  if (!fs::is_regular_file(Src, Error)) {
    // A folder is not a regular file, yet testing it raises no error, so a code is supplied for
    // the caller's message.
    if (!Error)
      Error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // Copying a file onto itself would empty it.
  if (SameFile(Source, Destination)) {
    Error = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (CreateDir && Dst.has_parent_path()) {
    // The return value is no guide here: it is also false when the folders already exist. Only the
    // error code tells.
    fs::create_directories(Dst.parent_path(), Error);
    if (Error)
      return false;
  }
  const fs::copy_options Options = Overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(Src, Dst, Options, Error))
    return false;
  // The data is already in place at this point, so a failure to carry over the time returns false
  // with the copy left behind.
  if (PreserveTime) {
    const fs::file_time_type Time = fs::last_write_time(Src, Error);
    if (!Error)
      fs::last_write_time(Dst, Time, Error);
    if (Error)
      return false;
  }
  return true;
}

bool CopyOrRaise(const QString& Source, const QString& Destination, bool Overwrite, bool CreateDir, bool PreserveTime,
                 bool ExceptionOnError)
{
  std::error_code Error;
  if (DoCopy(Source, Destination, Overwrite, CreateDir, PreserveTime, Error))
    return true;
  if (ExceptionOnError)
    throw EFileCopyError(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3")
                             .arg(Source, Destination, QString::fromStdString(Error.message()))
                             .toStdString());
  return false;
}

// Skips emptied parts, which is how ShortenPath removes folders without shifting the positions of
// the others.
QString WidthCandidate(const QStringList& Parts)
{
  QString Result;
  for (const QString& P : Parts)
    if (!P.isEmpty())
      Result += u'/' + P;
  return Result;
}

bool IsContinuationByte(char C)
{
  return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

// Drops a trailing, incomplete UTF-8 sequence.
void TrimBrokenTail(QByteArray& Bytes)
{
  // Walks back over continuation bytes to the lead byte, whose high bits tell the length of the
  // sequence. The bytes E2 80 need a third one, so both go; a complete sequence stays.
  int Start = Bytes.size();
  while (Start > 0 && IsContinuationByte(Bytes[Start - 1]))
    --Start;
  if (Start == 0)
    return;
  const unsigned char Lead = static_cast<unsigned char>(Bytes[Start - 1]);
  const int Need = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
  if (Bytes.size() - (Start - 1) < Need)
    Bytes.truncate(Start - 1);
}

// Drops continuation bytes left at the front by a cut.
void TrimBrokenHead(QByteArray& Bytes)
{
  int N = 0;
  while (N < Bytes.size() && IsContinuationByte(Bytes[N]))
    ++N;
  Bytes.remove(0, N);
}

// Replaces the middle part by an ellipsis, then clears its neighbours, left and right in turn,
// until the text fits. For /a/b/c/d/e the tries are /a/b/…/d/e, /a/…/d/e, /a/…/e and /…/e. The
// last try is returned even if it is still too wide, as is the first one for paths of one or two
// parts.
QString ShortenPath(const QString& Text, const QFontMetrics& FM, int MaxWidth)
{
  QStringList Parts = Text.split(u'/', Qt::SkipEmptyParts);
  const int N = Parts.size();
  if (N == 0)
    return Ellipsis;
  const int Mid = N / 2;
  QString Candidate;
  for (int K = 0;; ++K) {
    if (K == 0) {
      Parts[Mid] = Ellipsis;
    } else {
      const int From = std::max(0, Mid - (K + 1) / 2);
      const int To = std::min(N - 1, Mid + K / 2);
      for (int I = From; I <= To; ++I)
        if (I != Mid)
          Parts[I].clear();
    }
    Candidate = WidthCandidate(Parts);
    if (FM.horizontalAdvance(Candidate) < MaxWidth || N <= 2 || K >= N - 2)
      return Candidate;
  }
}

// Cuts whole characters only: a cut inside a multi-byte character would show as a broken one.
QString ShortenPlain(const QString& Text, const QFontMetrics& FM, int MaxWidth)
{
  const QByteArray Bytes = Text.toUtf8();
  QByteArray Left = Bytes.left(Bytes.size() / 2);
  QByteArray Right = Bytes.mid(Left.size());
  TrimBrokenTail(Left);
  // The right half is taken anew from where the trimmed left half ends, so a character split by
  // the first cut moves there whole.
  Right = Bytes.mid(Left.size());
  for (;;) {
    const QString Candidate = QString::fromUtf8(Left) + Ellipsis + QString::fromUtf8(Right);
    if (FM.horizontalAdvance(Candidate) < MaxWidth)
      return Candidate;
    if (Left.isEmpty() && Right.isEmpty())
      return Ellipsis;
    // Shortens the longer side, three bytes at a time on the left and one on the right, plus
    // whatever remains of a cut character. ASCII halves of 8 and 8 bytes go to 5 and 8, then 5 and
    // 7. Each round removes at least one byte, so the loop ends.
    if (Left.size() >= Right.size()) {
      Left.chop(std::min<qsizetype>(3, Left.size()));
      TrimBrokenTail(Left);
    } else {
      Right.remove(0, 1);
      TrimBrokenHead(Right);
    }
  }
}

bool SetModificationTime(const QString& FileName, double DateTime)
{
  const QDateTime When = DaysToDateTime(DateTime);
  if (!When.isValid())
    return false;
  const qint64 MS = When.toMSecsSinceEpoch();
  timespec Times[2];
  Times[0].tv_sec = 0;
  Times[0].tv_nsec = UTIME_OMIT; // only the modification time changes
  // The nanoseconds must not be negative, so the seconds round down even before 1970: -1500 ms
  // becomes -2 s plus 500000000 ns.
  Times[1].tv_sec = time_t(std::floor(MS / 1000.0));
  Times[1].tv_nsec = long((MS - qint64(Times[1].tv_sec) * 1000) * 1000000);
  return ::utimensat(AT_FDCWD, Native(FileName).constData(), Times, 0) == 0;
}

} // namespace

QString ToSystemPath(const QString& Path)
{
  return Path;
}

// stat follows links, so a link to a folder counts as a folder, and a link whose target is missing
// satisfies neither this nor FileExists.
bool DirectoryExists(const QString& Dir)
{
  struct stat St;
  return !Dir.isEmpty() && ::stat(Native(Dir).constData(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Everything that exists and is not a folder counts, devices and pipes included.
bool FileExists(const QString& FileName)
{
  struct stat St;
  return !FileName.isEmpty() && ::stat(Native(FileName).constData(), &St) == 0 && !S_ISDIR(St.st_mode);
}

bool DeleteFile(const QString& FileName)
{
  return !FileName.isEmpty() && ::unlink(Native(FileName).constData()) == 0;
}

// An existing file under NewName is replaced without asking, and a rename to another volume fails.
bool RenameFile(const QString& OldName, const QString& NewName)
{
  return !OldName.isEmpty() && !NewName.isEmpty() &&
         ::rename(Native(OldName).constData(), Native(NewName).constData()) == 0;
}

// Replaces an existing destination but does not create its folder; CopyFileWithFlags leaves both
// to the caller.
bool CopyFile(const QString& Source, const QString& Destination, bool PreserveTime, bool ExceptionOnError)
{
  return CopyOrRaise(Source, Destination, true, false, PreserveTime, ExceptionOnError);
}

bool CopyFileWithFlags(const QString& Source, const QString& Destination, TCopyFileFlags Flags, bool ExceptionOnError)
{
  return CopyOrRaise(Source, Destination, Flags.Contains(cffOverwriteFile), Flags.Contains(cffCreateDestDirectory),
                     Flags.Contains(cffPreserveTime), ExceptionOnError);
}

// Matches the masks against the file name alone, ignoring case, and without a mask takes every
// file. Subfolders need both SearchSubDirs and faDirectory in DirAttr. The result is unsorted, and
// overlapping roots list a file twice.
QStringList FindAllFiles(const QString& Path, const QString& Mask, bool SearchSubDirs, std::uint16_t DirAttr,
                         QChar MaskSeparator, QChar PathSeparator)
{
  QList<QRegularExpression> Masks;
  for (const QString& M : Mask.split(MaskSeparator, Qt::SkipEmptyParts))
    Masks << QRegularExpression(QRegularExpression::wildcardToRegularExpression(M.trimmed()),
                                QRegularExpression::CaseInsensitiveOption);
  const bool Descend = SearchSubDirs && (DirAttr & faDirectory) != 0;
  QStringList Result;
  for (const QString& Root : Path.split(PathSeparator, Qt::SkipEmptyParts)) {
    // Links to folders are not followed, so a link loop cannot run forever.
    QDirIterator It(ToSystemPath(Root), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    Descend ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (It.hasNext()) {
      const QString File = It.next();
      const QString Name = It.fileName();
      bool Match = Masks.isEmpty();
      for (const QRegularExpression& R : Masks)
        if (R.match(Name).hasMatch()) {
          Match = true;
          break;
        }
      if (Match)
        Result << File;
    }
  }
  return Result;
}

// Entries named .DS_Store are ignored, so a folder reported as empty may still hold one, and a
// plain rmdir would then fail.
bool IsDirectoryEmpty(const QString& Dir)
{
  DIR* D = ::opendir(Native(IncludeTrailingSlash(Dir)).constData());
  if (!D)
    return errno == ENOENT; // a missing folder holds nothing; one we may not read is not known to be empty
  bool Empty = true;
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart. A folder that could not be read to its end counts as not empty.
  errno = 0;
  while (dirent* E = ::readdir(D)) {
    const char* Name = E->d_name;
    if (qstrcmp(Name, ".") == 0 || qstrcmp(Name, "..") == 0 || qstrcmp(Name, ".DS_Store") == 0)
      continue;
    Empty = false;
    break;
  }
  if (Empty && errno != 0)
    Empty = false;
  ::closedir(D);
  return Empty;
}

void OpenOrReveal(const QString& Path, bool Open)
{
  if (Open)
    Desktop().OpenItem(ToSystemPath(Path));
  else
    Desktop().RevealItem(ToSystemPath(Path));
}

void PreviewFile(const QString& Path, bool QuickLook)
{
  const QString Tool = PlatformPaths::QuickLook();
  if (QuickLook && !Tool.isEmpty() && FileExists(Tool))
    Processes().Run(Tool, {QStringLiteral("-p"), ToSystemPath(Path)});
  else
    Desktop().OpenItem(ToSystemPath(Path));
}

void OpenURLOrFile(const QString& Text)
{
  // The scheme may stand anywhere in Text and must be in lower case; other text is treated as a
  // file path.
  if (Text.contains(QStringLiteral("http://")) || Text.contains(QStringLiteral("https://")))
    Desktop().OpenItem(Text);
  else
    PreviewFile(Text, true);
}

// Text that fits comes back unchanged. Otherwise the helpers look for a result strictly narrower
// than MaxWidth, and may settle for a wider one when nothing more can be cut.
QString ShortenText(const QString& Text, const QFont& Font, int MaxWidth, bool IsPath)
{
  const QFontMetrics FM(Font);
  if (FM.horizontalAdvance(Text) <= MaxWidth)
    return Text;
  return IsPath ? ShortenPath(Text, FM, MaxWidth) : ShortenPlain(Text, FM, MaxWidth);
}

QString MoveFile(const QString& Source, const QString& Destination, bool SkipSourceCheck, bool Overwrite)
{
  // The source is checked before anything at the destination is touched.
  if (!FileExists(Source))
    return QStringLiteral("Error: Source File does not exist");
  // On a volume that ignores case, two spellings can name one file, and deleting the destination
  // would then delete the source. In that case the next test turns the move down.
  if (Overwrite && FileExists(Destination) && !SameFile(Source, Destination))
    DeleteFile(Destination);
  // rename would silently replace an existing file, so the destination has to be free before it is
  // called.
  if (FileExists(Destination) || DirectoryExists(Destination))
    return QStringLiteral("Error: Destination File already exists");

  QString Result;
  if (::rename(Native(Source).constData(), Native(Destination).constData()) != 0) {
    Result = QStringLiteral("Error: OS Error - ") + QString::number(errno);
    std::error_code Error;
    // A rename cannot cross volumes, so the file is copied with its time and the source deleted
    // only after the copy has succeeded.
    if (!DoCopy(Source, Destination, false, false, true, Error)) {
      Result = QStringLiteral("Error: Could not copy file, OS Error - ") + QString::number(Error.value());
    } else {
      const bool Removed = DeleteFile(Source);
      // errno is saved at once because the FileExists call below may overwrite it.
      const int Code = Removed ? 0 : errno;
      if (!SkipSourceCheck && FileExists(Source))
        Result = QStringLiteral("Error: Removing Original Failed, OS Error - ") + QString::number(Code);
    }
  }
  if (!FileExists(Destination) && !SkipSourceCheck && FileExists(Source) && Result.isEmpty())
    Result = QStringLiteral("Move Failed: Something else went wrong");
  return Result;
}

// An empty path becomes "/", the root folder.
QString IncludeTrailingSlash(const QString& Path)
{
  return Path.endsWith(u'/') ? Path : Path + u'/';
}

bool TouchFile(const QString& FileName, bool CreateIfMissing, double DateTime)
{
  if (CreateIfMissing && !DirectoryExists(FileName) && !FileExists(FileName)) {
    // O_EXCL makes the call fail if the file has appeared since the check, and without O_TRUNC no
    // existing content is lost. A failed creation is not reported here; it shows when SetFileDate
    // finds no file.
    const int FD = ::open(Native(FileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FD >= 0)
      ::close(FD);
  }
  // A DateTime of 0 stands for the current time, so the date with the value 0 cannot be set
  // through this function.
  return SetFileDate(FileName, DateTime == 0 ? NowDays() : DateTime);
}

bool SetFileDate(const QString& FileName, double DateTime)
{
  return !FileName.isEmpty() && SetModificationTime(FileName, DateTime);
}

QString SearchPathForDirectory(int Directory, int DomainMask)
{
  QString Folder = PlatformPaths::StandardFolder(Directory, DomainMask);
  if (Folder.startsWith(QStringLiteral("~")))
    Folder = QDir::homePath() + Folder.mid(1);
  return Folder;
}

QString GetLibraryFolder(bool AllUsers, bool ApplicationSupport, bool CreateIfMissing)
{
  // The platform keeps Preferences and Application Support apart, so each comes from its own entry.
  QString Folder;
  if (ApplicationSupport)
    Folder = SearchPathForDirectory(14, AllUsers ? 2 : 1);
  else
    Folder = AllUsers ? PlatformPaths::SystemPreferencesFolder() : PlatformPaths::PreferencesFolder();
  // Builds the usual path by hand when the platform names no folder, for example
  // /Library/Preferences/ for all users.
  if (Folder.isEmpty())
    Folder = (AllUsers ? QStringLiteral("/Library/") : QDir::homePath() + QStringLiteral("/Library/")) +
             (ApplicationSupport ? QStringLiteral("Application Support") : QStringLiteral("Preferences")) + u'/';
  if (CreateIfMissing && !DirectoryExists(Folder)) {
    // mkdir creates a single level, so a missing parent folder also leads to the empty result.
    if (::mkdir(Native(Folder).constData(), 0777) != 0)
      return QString();
  }
  return Folder;
}

bool AlwaysFalse()
{
  return false;
}

// Puts the comment above the section's header line, or at the top when Section is empty or not
// found. Line ends become plain line feeds throughout. Existing comments are not looked for, so
// calling this twice inserts the text twice.
void InsertIniComment(const QString& FileName, const QString& Section, const QString& Comment)
{
  if (!FileExists(FileName))
    return;
  QFile F(ToSystemPath(FileName));
  if (!F.open(QIODevice::ReadOnly))
    return;
  QString Text = QString::fromUtf8(F.readAll());
  F.close();
  if (Text.endsWith(u'\n'))
    Text.chop(1);

  QString Prepared = Comment;
  // Each line gets its own "; " in front, so semicolons in the comment are removed: "a;b" becomes
  // "; ab".
  Prepared.remove(u';');
  if (Prepared.endsWith(u'\n'))
    Prepared.chop(1);
  QStringList CommentLines;
  for (QString L : Prepared.split(u'\n')) {
    if (L.endsWith(u'\r'))
      L.chop(1);
    CommentLines << QStringLiteral("; ") + L;
  }

  if (Section.isEmpty()) {
    // At the top: the text follows the comment as it is, with its line ends made plain,
    // without taking a large file apart into lines.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The line feed of a final CR LF was cut off above, so its CR no longer forms a pair that the
    // replacement could catch.
    if (Text.endsWith(u'\r'))
      Text.chop(1);
    QString Out = CommentLines.join(u'\n') + u'\n';
    if (!Text.isEmpty())
      Out += Text + u'\n';
    IniFile::WriteFileAtomically(FileName, Out.toUtf8());
    return;
  }

  // Splitting an empty text would give one empty line, which would end up as a blank line in the
  // file.
  QStringList Lines = Text.isEmpty() ? QStringList() : Text.split(u'\n');
  for (QString& L : Lines)
    if (L.endsWith(u'\r'))
      L.chop(1);

  int At = 0;
  const QString Wanted = u'[' + Section + u']';
  // The whole line must equal the bracketed name apart from case; a header followed by blanks is
  // not recognised.
  for (int I = 0; I < Lines.size(); ++I)
    if (Lines[I].compare(Wanted, Qt::CaseInsensitive) == 0) {
      At = I;
      break;
    }
  for (int I = 0; I < CommentLines.size(); ++I)
    Lines.insert(At + I, CommentLines[I]);
  IniFile::WriteFileAtomically(FileName, (Lines.join(u'\n') + u'\n').toUtf8());
}
