#pragma once
// File and folder helpers. Nothing here logs or shows a dialog: failures become
// Boolean results, empty texts or result texts (CopyFile and CopyFileWithFlags
// raise EFileCopyError only when asked to).

#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

enum TCopyFileFlag { cffOverwriteFile, cffCreateDestDirectory, cffPreserveTime };

// A set of TCopyFileFlag values: {cffOverwriteFile, cffPreserveTime}.
class TCopyFileFlags
{
public:
  constexpr TCopyFileFlags() = default;
  constexpr TCopyFileFlags(std::initializer_list<TCopyFileFlag> Flags)
  {
    for (TCopyFileFlag F : Flags)
      FMask |= 1u << unsigned(F);
  }
  constexpr bool Contains(TCopyFileFlag F) const { return (FMask & (1u << unsigned(F))) != 0; }

private:
  std::uint32_t FMask = 0;
};

// Raised by the copy operations when ExceptionOnError is set.
class EFileCopyError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// The file attribute by which FindAllFiles recognises folders by default.
constexpr std::uint16_t faDirectory = 0x0010;

// The one file-name conversion of the unit: paths are used as they are.
QString ToSystemPath(const QString& Path);

bool DirectoryExists(const QString& Dir);
bool FileExists(const QString& FileName);
bool DeleteFile(const QString& FileName);
bool RenameFile(const QString& OldName, const QString& NewName);
// Replaces an existing destination. A file is never copied onto itself.
bool CopyFile(const QString& Source, const QString& Destination, bool PreserveTime = false,
              bool ExceptionOnError = false);
bool CopyFileWithFlags(const QString& Source, const QString& Destination, TCopyFileFlags Flags,
                       bool ExceptionOnError = false);
// Every file under Path (several paths joined by PathSeparator) whose name matches one of the
// wildcard masks in Mask (joined by MaskSeparator, letter case ignored; empty matches all).
QStringList FindAllFiles(const QString& Path, const QString& Mask = QString(), bool SearchSubDirs = true,
                         std::uint16_t DirAttr = faDirectory, QChar MaskSeparator = u';', QChar PathSeparator = u';');
// True for a folder that could be listed and holds nothing but ".DS_Store", and for a missing folder.
bool IsDirectoryEmpty(const QString& Dir);
// Open: the folder with its content; otherwise the file manager with Path selected.
void OpenOrReveal(const QString& Path, bool Open);
void PreviewFile(const QString& Path, bool QuickLook);
// A web address goes to the desktop's opener; anything else is previewed.
void OpenURLOrFile(const QString& Text);
// Text fitted into MaxWidth pixels (measured with Font) by putting "…" in place of its middle.
QString ShortenText(const QString& Text, const QFont& Font, int MaxWidth, bool IsPath);
// Empty on success, else a message beginning "Error: " or "Move Failed: ".
QString MoveFile(const QString& Source, const QString& Destination, bool SkipSourceCheck = false,
                 bool Overwrite = false);
QString IncludeTrailingSlash(const QString& Path);
// DateTime is a local date-time in days (see platform/Clock.h); 0 means now.
bool TouchFile(const QString& FileName, bool CreateIfMissing = true, double DateTime = 0);
bool SetFileDate(const QString& FileName, double DateTime);
QString SearchPathForDirectory(int Directory, int DomainMask);
// The Preferences folder (or with ApplicationSupport the Application Support folder) of the
// user or of all users, without a final "/"; empty when CreateIfMissing could not create it.
QString GetLibraryFolder(bool AllUsers = false, bool ApplicationSupport = false, bool CreateIfMissing = false);
bool AlwaysFalse();
// Puts Comment ("; " before each line, ";" removed) before the line "[Section]", or at the top.
void InsertIniComment(const QString& FileName, const QString& Section, const QString& Comment);
