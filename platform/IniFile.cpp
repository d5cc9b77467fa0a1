#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WholeFile.h"

namespace {

// Case folding here works unit by unit, so names of different lengths never match;
// checking that first keeps the key searches of a large file cheap.
bool SameName(const QString& A, const QString& B)
{
  return A.size() == B.size() && A.compare(B, Qt::CaseInsensitive) == 0;
}

// Most values are stored as they are. One that the plain form cannot carry (a line
// break or carriage return, which would split the line or be lost with it; a NUL; a blank
// or tab at either end, which reads as layout) is stored between \" and ", with \\, \n,
// \r and \0 inside; so is a plain value that would read as that form. Files without
// such values read as before, and every value reads back as it was written.
bool ReadsAsEscaped(QStringView Value)
{
  return Value.size() >= 3 && Value.startsWith(u"\\\"") && Value.endsWith(u'"');
}

bool NeedsEscape(QStringView Value)
{
  if (Value.isEmpty())
    return false;
  const auto Blank = [](QChar C) { return C == u' ' || C == u'\t'; };
  if (Blank(Value.front()) || Blank(Value.back()))
    return true;
  for (const QChar C : Value)
    if (C == u'\n' || C == u'\r' || C == QChar(0))
      return true;
  return ReadsAsEscaped(Value);
}

QString Escaped(QStringView Value)
{
  QString Out = QStringLiteral("\\\"");
  Out.reserve(Value.size() + 8);
  for (const QChar C : Value) {
    if (C == u'\\')
      Out += QStringLiteral("\\\\");
    else if (C == u'\n')
      Out += QStringLiteral("\\n");
    else if (C == u'\r')
      Out += QStringLiteral("\\r");
    else if (C == QChar(0))
      Out += QStringLiteral("\\0");
    else
      Out += C;
  }
  return Out + u'"';
}

// The value of an escaped form; a backslash before anything else stays as it is.
QString Unescaped(QStringView Stored)
{
  const QStringView Body = Stored.mid(2, Stored.size() - 3);
  QString Out;
  Out.reserve(Body.size());
  for (qsizetype i = 0; i < Body.size(); ++i) {
    const QChar C = Body[i];
    if (C != u'\\' || i + 1 == Body.size()) {
      Out += C;
      continue;
    }
    const QChar Next = Body[i + 1];
    if (Next == u'\\' || Next == u'n' || Next == u'r' || Next == u'0') {
      Out += Next == u'n' ? QChar(u'\n') : Next == u'r' ? QChar(u'\r') : Next == u'0' ? QChar(0) : QChar(u'\\');
      ++i;
    } else {
      Out += C;
    }
  }
  return Out;
}

QString StoredForm(const QString& Value)
{
  return NeedsEscape(Value) ? Escaped(Value) : Value;
}

// Blanks and tabs around a value are layout, as in hand-edited files ("Key = Value").
QStringView TrimBlanks(QStringView Value)
{
  qsizetype Start = 0, End = Value.size();
  while (Start < End && (Value[Start] == u' ' || Value[Start] == u'\t'))
    ++Start;
  while (End > Start && (Value[End - 1] == u' ' || Value[End - 1] == u'\t'))
    --End;
  return Value.mid(Start, End - Start);
}

// A string that refers to part of the parsed text without a copy. It must never leave
// the object: everything handed out is copied with Own first.
QString Borrowed(QStringView Part)
{
  return QString::fromRawData(Part.data(), Part.size());
}

QString Own(const QString& Text)
{
  return QString(Text.constData(), Text.size());
}

// A temporary file is the target's name, this infix and the six letters and digits that
// mkstemp adds: a name no one else gives a file, so that the clean-up below never takes a
// file of the user's (a "settings.ini.backup" or ".orig01" beside the settings).
const QString TemporaryInfix = QStringLiteral(".velkaro-save-");

bool IsTemporaryOf(const QString& Name, const QString& TargetName)
{
  const qsizetype Head = TargetName.size() + TemporaryInfix.size();
  if (Name.size() != Head + 6 || !Name.startsWith(TargetName) ||
      QStringView(Name).mid(TargetName.size(), TemporaryInfix.size()) != TemporaryInfix)
    return false;
  for (qsizetype i = Head; i < Name.size(); ++i)
    if (!(Name[i].isDigit() || (Name[i] >= u'a' && Name[i] <= u'z') || (Name[i] >= u'A' && Name[i] <= u'Z')))
      return false;
  return true;
}

void RemoveStaleTemporaries(const QFileInfo& Target)
{
  const QDir Dir = Target.absoluteDir();
  const QString TargetName = Target.fileName();
  const QStringList Names = Dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& Name : Names) {
    if (!IsTemporaryOf(Name, TargetName))
      continue;
    const QByteArray Path = QFile::encodeName(Dir.absoluteFilePath(Name));
    const int Fd = ::open(Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
      continue;
    struct stat Info
    {
    };
    if (::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && ::flock(Fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(Path.constData());
    ::close(Fd);
  }
}

} // namespace

IniFile::IniFile(const QString& FileName) : FFileName(FileName)
{
  QFile F(FileName);
  if (FileName.isEmpty() || !F.open(QIODevice::ReadOnly))
    return;
  const QByteArray Data = F.readAll();
  if (F.error() != QFileDevice::NoError)
    return;
  FLoaded = true;
  Parse(QString::fromUtf8(Data));
}

IniFile IniFile::FromText(const QString& Text, const QString& FileName)
{
  IniFile Ini;
  Ini.FFileName = FileName;
  Ini.Parse(Own(Text)); // a text of its own, whatever Text refers to
  return Ini;
}

IniFile::~IniFile()
{
  Release();
}

void IniFile::Parse(QString Text)
{
  // Keys, values and unknown lines refer to the text, which the object keeps: a large
  // file then costs one allocation instead of several per line.
  FText = std::move(Text);
  QStringView T(FText);
  if (T.startsWith(QChar(0xFEFF)))
    T = T.mid(1);
  Section* Current = nullptr;
  qsizetype Start = 0;
  while (Start <= T.size()) {
    qsizetype End = T.indexOf(u'\n', Start);
    const bool Last = End < 0;
    if (Last)
      End = T.size();
    QStringView L = T.mid(Start, End - Start);
    Start = End + 1;
    if (L.endsWith(u'\r'))
      L.chop(1);
    // A final line feed does not start another (empty) line.
    if (Last && L.isEmpty())
      break;
    const QStringView Trimmed = L.trimmed();
    Line Entry;
    if (Trimmed.startsWith(u'[') && Trimmed.contains(u']')) {
      const QString Name = Trimmed.mid(1, Trimmed.indexOf(u']') - 1).trimmed().toString();
      Current = FindSection(Name);
      if (!Current) {
        Current = AddSection(Name);
      }
      if (Last)
        break;
      continue;
    }
    const qsizetype Eq = L.indexOf(u'=');
    if (Trimmed.isEmpty() || Trimmed.startsWith(u';') || Trimmed.startsWith(u'#') || Eq < 0 ||
        L.left(Eq).trimmed().isEmpty()) {
      Entry.Raw = Borrowed(L);
    } else {
      Entry.Key = Borrowed(L.left(Eq).trimmed());
      const QStringView Value = TrimBlanks(L.mid(Eq + 1));
      Entry.Value = ReadsAsEscaped(Value) ? Unescaped(Value) : Borrowed(Value);
    }
    (Current ? Current->Lines : FPreamble).push_back(std::move(Entry));
    if (Last)
      break;
  }
}

const IniFile::Section* IniFile::FindSection(const QString& Name) const
{
  // Readers and writers ask for one section many times in a row.
  if (FLastSection < FSections.size() && Name == FLastSectionName)
    return &FSections[FLastSection];
  const auto It = FSectionIndex.constFind(Name.toCaseFolded());
  if (It == FSectionIndex.constEnd())
    return nullptr;
  FLastSectionName = Name;
  FLastSection = *It;
  return &FSections[*It];
}

IniFile::Section* IniFile::AddSection(const QString& Name)
{
  FSectionIndex.insert(Name.toCaseFolded(), FSections.size());
  FSections.push_back(Section{Name, {}});
  return &FSections.back();
}

IniFile::Section* IniFile::FindSection(const QString& Name)
{
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(Name));
}

const IniFile::Line* IniFile::FindLine(const QString& SectionName, const QString& Key) const
{
  const Section* S = FindSection(SectionName);
  if (!S)
    return nullptr;
  for (const Line& L : S->Lines)
    if (!L.Key.isEmpty() && SameName(L.Key, Key))
      return &L;
  return nullptr;
}

QString IniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
  const Line* L = FindLine(Section, Key);
  return L ? Own(L->Value) : Default;
}

int IniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const
{
  const Line* L = FindLine(Section, Key);
  if (!L)
    return Default;
  bool Ok = false;
  const int V = L->Value.trimmed().toInt(&Ok, 10);
  return Ok ? V : Default;
}

double IniFile::ReadFloat(const QString& Section, const QString& Key, double Default) const
{
  const Line* L = FindLine(Section, Key);
  if (!L)
    return Default;
  bool Ok = false;
  const double V = L->Value.trimmed().toDouble(&Ok);
  return Ok ? V : Default;
}

bool IniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
  const Line* L = FindLine(Section, Key);
  if (!L)
    return Default;
  const QString V = L->Value.trimmed();
  for (const char* T : {"Yes", "True", "1"})
    if (SameName(V, QLatin1String(T)))
      return true;
  for (const char* F : {"No", "False", "0"})
    if (SameName(V, QLatin1String(F)))
      return false;
  return Default;
}

void IniFile::WriteString(const QString& SectionName, const QString& Key, const QString& Value)
{
  FModified = true;
  Section* S = FindSection(SectionName);
  if (!S) {
    S = AddSection(SectionName);
  }
  for (Line& L : S->Lines)
    if (!L.Key.isEmpty() && SameName(L.Key, Key)) {
      L.Value = Value;
      return;
    }
  // A new key goes after the last key of its section, before trailing blank lines.
  auto Pos = S->Lines.end();
  while (Pos != S->Lines.begin() && std::prev(Pos)->Key.isEmpty() && std::prev(Pos)->Raw.trimmed().isEmpty())
    --Pos;
  S->Lines.insert(Pos, Line{Key, Value, QString()});
}

void IniFile::WriteInteger(const QString& Section, const QString& Key, int Value)
{
  WriteString(Section, Key, QString::number(Value));
}

void IniFile::WriteFloat(const QString& Section, const QString& Key, double Value)
{
  WriteString(Section, Key, QString::number(Value, 'g', 15));
}

void IniFile::WriteBool(const QString& Section, const QString& Key, bool Value)
{
  WriteString(Section, Key, Value ? QStringLiteral("Yes") : QStringLiteral("No"));
}

bool IniFile::SectionExists(const QString& Section) const
{
  return FindSection(Section) != nullptr;
}

bool IniFile::ValueExists(const QString& Section, const QString& Key) const
{
  return FindLine(Section, Key) != nullptr;
}

QStringList IniFile::Sections() const
{
  QStringList Names;
  for (const Section& S : FSections)
    Names << S.Name;
  return Names;
}

QStringList IniFile::SectionKeys(const QString& SectionName) const
{
  QStringList Keys;
  if (const Section* S = FindSection(SectionName))
    for (const Line& L : S->Lines)
      if (!L.Key.isEmpty())
        Keys << Own(L.Key);
  return Keys;
}

void IniFile::EraseSection(const QString& SectionName)
{
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (SameName(It->Name, SectionName)) {
      FSections.erase(It);
      FLastSection = std::size_t(-1);
      FSectionIndex.clear();
      for (std::size_t i = 0; i < FSections.size(); ++i)
        FSectionIndex.insert(FSections[i].Name.toCaseFolded(), i);
      FModified = true;
      return;
    }
}

void IniFile::DeleteKey(const QString& SectionName, const QString& Key)
{
  Section* S = FindSection(SectionName);
  if (!S)
    return;
  for (auto It = S->Lines.begin(); It != S->Lines.end(); ++It)
    if (!It->Key.isEmpty() && SameName(It->Key, Key)) {
      S->Lines.erase(It);
      FModified = true;
      return;
    }
}

bool IniFile::PutText(QString& Out, qsizetype Piece, const std::function<bool()>& Flush) const
{
  const auto Put = [&](const std::vector<Line>& Lines) {
    for (const Line& L : Lines) {
      Out += L.Key.isEmpty() ? L.Raw : L.Key + u'=' + StoredForm(L.Value);
      Out += u'\n';
      if (Out.size() >= Piece && !Flush())
        return false;
    }
    return true;
  };
  if (!Put(FPreamble))
    return false;
  for (const Section& S : FSections) {
    Out += QStringLiteral("[") + S.Name + QStringLiteral("]\n");
    if (!Put(S.Lines))
      return false;
  }
  return Flush();
}

QString IniFile::Text() const
{
  QString Out;
  PutText(Out, std::numeric_limits<qsizetype>::max(), [] { return true; });
  return Out;
}

bool IniFile::Release()
{
  if (!FModified)
    return true;
  FModified = false;
  if (FFileName.isEmpty())
    return true;
  // The text goes out in pieces of whole lines: one text of a large file and its bytes
  // would be fresh memory for every save.
  return WriteAtomically(FFileName, LinkAtName::Follow, [this](int Fd) {
    constexpr qsizetype Piece = 256 * 1024;
    QString Out;
    Out.reserve(Piece + 256);
    return PutText(Out, Piece, [&] {
      const QByteArray Bytes = Out.toUtf8();
      Out.resize(0);
      return WriteWholeDescriptor(Fd, Bytes);
    });
  });
}

bool IniFile::WriteFileAtomically(const QString& FileName, const QByteArray& Data, LinkAtName Link)
{
  return WriteAtomically(FileName, Link, [&Data](int Fd) { return WriteWholeDescriptor(Fd, Data); });
}

bool IniFile::WriteAtomically(const QString& FileName, LinkAtName Link, const std::function<bool(int)>& Write)
{
  // Replace the file a link points to, not the link (unless the link itself is to go).
  QString Target = FileName;
  const QFileInfo Info(FileName);
  if (Info.isSymLink() && Link == LinkAtName::Follow) {
    QString Resolved = Info.canonicalFilePath();
    if (Resolved.isEmpty())
      Resolved = Info.symLinkTarget();
    if (!Resolved.isEmpty())
      Target = Resolved;
  }
  const QFileInfo TargetInfo(Target);
  const QByteArray Dir = QFile::encodeName(TargetInfo.absolutePath());
  QByteArray Template = QFile::encodeName(TargetInfo.absoluteFilePath() + TemporaryInfix) + "XXXXXX";
  RemoveStaleTemporaries(TargetInfo);
  const int Fd = mkostemp(Template.data(), O_CLOEXEC);
  if (Fd < 0)
    return false;
  // Held until the file is renamed or removed: it tells other saves that this one runs.
  ::flock(Fd, LOCK_EX);
  // Keep the old file's access rights; a new one is for its owner only.
  struct stat Old
  {
  };
  // A link that is replaced passes on nothing of the file it named.
  const QByteArray TargetPath = QFile::encodeName(Target);
  const bool Kept = Link == LinkAtName::Follow ? ::stat(TargetPath.constData(), &Old) == 0
                                               : ::lstat(TargetPath.constData(), &Old) == 0 && S_ISREG(Old.st_mode);
  const mode_t Mode = Kept ? (Old.st_mode & 07777) : 0600;
  fchmod(Fd, Mode);
  bool Ok = Write(Fd);
  if (Ok && ::fsync(Fd) != 0)
    Ok = false;
  if (::close(Fd) != 0)
    Ok = false;
  if (Ok && ::rename(Template.constData(), QFile::encodeName(TargetInfo.absoluteFilePath()).constData()) != 0)
    Ok = false;
  if (!Ok) {
    ::unlink(Template.constData());
    return false;
  }
  const int DirFd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY);
  if (DirFd >= 0) {
    ::fsync(DirFd);
    ::close(DirFd);
  }
  return true;
}
