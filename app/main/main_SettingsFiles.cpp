// The settings file: save and load with the shared copy, backups, loading a chosen file,
// the previous version's files and the choice of the shared place.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/main/main.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_NetworkTools.h"

namespace {

const QString HeadTitle = QStringLiteral("Velkaro v4 configuration file");

void Log(const QString& Text, bool BlankLineBefore = false)
{
  AddToLog(Text, BlankLineBefore);
}

QString Quoted(const QString& Text)
{
  return u'"' + Text + u'"';
}

// The header comment of a saved settings file, one line of text per comment line.
QString HeaderText(const QString& VersionText)
{
  const QString When = QLocale::c().toString(SystemClock().LocalNow(), QStringLiteral("dddd MMMM d, yyyy, HH:mm"));
  return QStringList{HeadTitle,
                     QStringLiteral("Version: ") + VersionText,
                     QStringLiteral("Settings last modified ") + When,
                     QStringLiteral(" "),
                     QStringLiteral("********************************"),
                     QStringLiteral("*** Do NOT modify this file! ***"),
                     QStringLiteral("********************************")}
      .join(u'\n');
}

// A spelling of Path that is the same for every name of one file: links resolved,
// "." and ".." and doubled slashes gone, also when the file does not exist yet.
QString CanonicalSpelling(const QString& Path)
{
  const QFileInfo Info(Path);
  const QString Canonical = Info.canonicalFilePath();
  if (!Canonical.isEmpty())
    return Canonical;
  const QString Dir = QFileInfo(Info.absolutePath()).canonicalFilePath();
  return Dir.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Dir + u'/' + Info.fileName();
}

// Whether two paths name one file (other spellings, links and hard links included).
bool SameSettingsFile(const QString& A, const QString& B)
{
  if (CanonicalSpelling(A) == CanonicalSpelling(B))
    return true;
  std::error_code Error;
  return std::filesystem::equivalent(QFile::encodeName(A).toStdString(), QFile::encodeName(B).toStdString(), Error) &&
         !Error;
}

// Replaces Destination by a copy of Source in one step (a file written beside it, then
// renamed), so that a copy cut short never leaves half a settings file behind.
bool CopySettingsFile(const QString& Source, const QString& Destination)
{
  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly))
    return false;
  const QByteArray Data = In.readAll();
  if (In.error() != QFileDevice::NoError)
    return false;
  return IniFile::WriteFileAtomically(Destination, Data);
}

// Why the file cannot be read as a settings file of this program's format (What names
// it in the text); empty when it can. Data gets what was read, Read whether it could be.
QString SettingsFileFault(const QString& FileName, const QString& What, QByteArray* Data = nullptr,
                          bool* Read = nullptr)
{
  QFile F(FileName);
  QByteArray Bytes;
  if (F.open(QIODevice::ReadOnly))
    Bytes = F.readAll();
  const bool Readable = F.isOpen() && F.error() == QFileDevice::NoError;
  if (Read)
    *Read = Readable;
  if (!Readable)
    return QStringLiteral("the ") + What + QStringLiteral(" cannot be read");
  if (Data)
    *Data = Bytes;
  if (Bytes.trimmed().isEmpty())
    return QStringLiteral("the ") + What + QStringLiteral(" is empty");
  // A text file never holds NUL bytes; a file with them is binary or was cut off by a crash.
  if (Bytes.contains('\0'))
    return QStringLiteral("the ") + What + QStringLiteral(" holds binary data");
  const IniFile Ini = IniFile::FromText(QString::fromUtf8(Bytes));
  if (Ini.ReadFloat(QStringLiteral("Info"), QStringLiteral("FormatVersion"), 0) != 4.0)
    return QStringLiteral("the ") + What + QStringLiteral(" is not a version 4 settings file");
  return QString();
}

// Damaged settings files are kept beside the file under this name and a date and time;
// the oldest go once there are more than this many.
const QString DamagedInfix = QStringLiteral(".damaged-");
constexpr int MaxDamagedCopies = 5;

// Removes the oldest of the damaged copies of FileName until the newest MaxDamagedCopies
// are left, Kept (the copy just made) always among them. Only the program's own copies
// count: regular files named exactly as it names them. Their age is their time on disk,
// since the time in a name is the local time of the machine that made it, and machines
// in other time zones may share the folder.
void PruneDamagedCopies(const QString& FileName, const QString& Kept)
{
  const QFileInfo Info(FileName);
  const QString Folder = Info.absolutePath();
  const QRegularExpression Own(u'^' + QRegularExpression::escape(Info.fileName() + DamagedInfix) +
                               QStringLiteral("[0-9]{8}-[0-9]{6}(-[1-9][0-9]{0,8})?$"));
  struct Copy
  {
    QByteArray Path;
    qint64 Sec, NSec;
  };
  std::vector<Copy> Copies;
  const QString KeptName = QFileInfo(Kept).fileName();
  for (const QString& Name : QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    if (Name == KeptName || !Own.match(Name).hasMatch())
      continue;
    const QByteArray Path = QFile::encodeName(Folder + u'/' + Name);
    struct stat St
    {
    };
    if (::lstat(Path.constData(), &St) == 0 && S_ISREG(St.st_mode))
      Copies.push_back(Copy{Path, qint64(St.st_mtim.tv_sec), qint64(St.st_mtim.tv_nsec)});
  }
  // Oldest first; the name only decides between copies of one moment.
  std::stable_sort(Copies.begin(), Copies.end(),
                   [](const Copy& A, const Copy& B) { return A.Sec != B.Sec ? A.Sec < B.Sec : A.NSec < B.NSec; });
  for (std::size_t i = 0; i + MaxDamagedCopies < Copies.size() + 1; ++i)
    ::unlink(Copies[i].Path.constData());
}

// Keeps the file at FileName (which cannot be read as settings) beside itself under a
// name that says so; the kept name, empty when it could not be kept.
QString KeepDamagedFile(const QString& FileName, const QByteArray& Data, bool Readable)
{
  const QString Base = FileName + DamagedInfix + SystemClock().LocalNow().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString Kept = Base;
  for (int n = 2; QFileInfo::exists(Kept) || QFileInfo(Kept).isSymLink(); ++n)
    Kept = Base + u'-' + QString::number(n);
  // A copy: the file may be a link to a shared place, which stays as it is. What
  // cannot be read is moved instead.
  const bool Done = Readable
                        ? IniFile::WriteFileAtomically(Kept, Data)
                        : ::rename(QFile::encodeName(FileName).constData(), QFile::encodeName(Kept).constData()) == 0;
  if (!Done)
    return QString();
  PruneDamagedCopies(FileName, Kept);
  return Kept;
}

// The text that tells the user of a damaged settings file, where it is kept and what the
// program goes on with.
QString DamagedFileWarning(const QString& FileName, const QString& Fault, const QString& Kept, const QString& GoesOn)
{
  QString Text =
      QStringLiteral("The settings file ") + FileName + QStringLiteral(" could not be read: ") + Fault + u'.';
  if (Kept.isEmpty())
    Text += QStringLiteral("\n\nNo copy of it could be kept; the next save keeps it as ") + FileName +
            QStringLiteral(".bak once.");
  else
    Text += QStringLiteral("\n\nIt is kept as ") + Kept + u'.';
  return Text + QStringLiteral("\n\nVelkaro goes on with ") + GoesOn + u'.';
}

// Device, inode, size and change time of the file at Path (not of a link's target); empty
// when it is not there. Two equal stamps are the same file, unchanged.
QByteArray FileStamp(const QString& Path)
{
  struct stat Info
  {
  };
  if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
    return QByteArray();
  const qint64 Parts[] = {qint64(Info.st_dev),         qint64(Info.st_ino),          qint64(Info.st_size),
                          qint64(Info.st_mtim.tv_sec), qint64(Info.st_mtim.tv_nsec), qint64(Info.st_ctim.tv_sec),
                          qint64(Info.st_ctim.tv_nsec)};
  return QByteArray(reinterpret_cast<const char*>(Parts), sizeof(Parts));
}

QString HomeFolder()
{
  return QDir::homePath();
}

} // namespace

// ---- The settings object ----

void TVelkaro::OpenIniFile(const QString& FileName)
{
  try {
    ReleaseIniFile();
    ConfigIni = std::make_unique<IniFile>(FileName);
    Log(QStringLiteral("- Opening INI file (") + FileName + u')');
  } catch (...) {
    Log(QStringLiteral("- ERROR opening INI file (") + FileName + u')');
    ConfigIni.reset();
  }
}

void TVelkaro::OpenEmptyIniFile(const QString& FileName)
{
  try {
    ReleaseIniFile();
    ConfigIni = std::make_unique<IniFile>(IniFile::FromText(QString(), FileName));
    Log(QStringLiteral("- Opening INI file (") + FileName + u')');
  } catch (...) {
    Log(QStringLiteral("- ERROR opening INI file (") + FileName + u')');
    ConfigIni.reset();
  }
}

bool TVelkaro::ReleaseIniFile()
{
  if (!ConfigIni)
    return true;
  const bool Written = ConfigIni->Release();
  const QString FileName = ConfigIni->FileName();
  ConfigIni.reset();
  if (!Written)
    Log(QStringLiteral("- ERROR: the settings file could not be written (") + FileName + u')');
  return Written;
}

bool TVelkaro::MakeBackupFile(const QString& FileName)
{
  if (FileName.isEmpty())
    return false;
  const QString Backup = FileName + QStringLiteral(".bak");
  const QByteArray Old = QFile::encodeName(FileName);
  const QByteArray Bak = QFile::encodeName(Backup);
  ::unlink(Bak.constData());
  if (!QFileInfo::exists(FileName))
    return true;
  // The file stays where it is while the new one is written: the ".bak" is a second
  // name of the same file (of the file a link names), or a copy where that is not possible.
  if (::linkat(AT_FDCWD, Old.constData(), AT_FDCWD, Bak.constData(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  return CopySettingsFile(FileName, Backup);
}

// ---- Save and load ----

void TVelkaro::SaveSettings()
{
  Log(QStringLiteral("Saving Settings"), true);
  try {
    const QString Local = Preferences.LocalINIFile;
    const QString Shared = Preferences.SharedINIFile;
    Log(QStringLiteral("- Base preferences file: ") + Local);
    if (Local.isEmpty()) {
      // Without a name there is no file to write (and no ".bak" to touch).
      Log(QStringLiteral("- ERROR: no settings file name, nothing saved"));
      return;
    }
    Log(QStringLiteral("- Custom location preferences file: ") + (Shared.isEmpty() ? QStringLiteral("N/A") : Shared));
    // A fresh home may have no configuration folder yet; it is made for its owner only.
    const QString Folder = QFileInfo(Local).absolutePath();
    if (!QFileInfo::exists(Folder) && QDir().mkpath(Folder))
      QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // After the shared copy replaced the local file, the ".bak" holds the local file from
    // before; while the local file is still that copy (which the shared file's own ".bak"
    // keeps below), it stays.
    const bool BakHoldsTheFileFromBefore = !FRefreshedLocalStamp.isEmpty() && FRefreshedLocalStamp == FileStamp(Local);
    FRefreshedLocalStamp.clear();
    if (BakHoldsTheFileFromBefore)
      Log(QStringLiteral("- The local settings file from before the shared copy replaced it stays as ") + Local +
          QStringLiteral(".bak"));
    else if (MakeBackupFile(Local))
      Log(QStringLiteral("- Backup and cleanup old local settings file (if applicable)"));
    OpenEmptyIniFile(Local);
    Log(QStringLiteral("- Saving Preferences"));
    SavePreferencesToIni();
    Log(QStringLiteral("- Saving Network Shared Definitons"));
    SaveSharesToIni();
    if (!ReleaseIniFile())
      return; // the old file is still in place; a copy of it would mirror nothing new
    InsertIniComment(Local, QString(), HeaderText(VersionText));
    QFile Check(Local);
    if (!Check.open(QIODevice::ReadOnly) || !Check.readLine().startsWith(("; " + HeadTitle).toUtf8()))
      Log(QStringLiteral("- ERROR: the header comment could not be written (") + Local + u')');
    if (!Shared.isEmpty() && !SameSettingsFile(Shared, Local)) {
      if (MakeBackupFile(Shared))
        Log(QStringLiteral("- Backup and cleanup old shared settings file (if applicable)"));
      const bool Copied = CopySettingsFile(Local, Shared);
      Log(QStringLiteral("- Copy local settings to shared file"));
      if (!Copied)
        Log(QStringLiteral("- ERROR: the shared settings file could not be written (") + Shared + u')');
    }
  } catch (...) {
    Log(QStringLiteral("- Error saving settings, Exception raised (no clue what happened)"));
    ReleaseIniFile();
  }
}

void TVelkaro::LoadSettings(const QString& SharedFile)
{
  LoadingSettings = true;
  Log(QStringLiteral("Start getting Settings"), true);
  const QString Local = Preferences.LocalINIFile;
  // A load earlier in this session replaced the local file by the shared copy, kept the
  // file from before as the ".bak", and no save came since.
  const bool BakHoldsTheFileFromBefore = !FRefreshedLocalStamp.isEmpty() && FRefreshedLocalStamp == FileStamp(Local);
  bool Refreshed = false;
  try {
    if (!QFileInfo::exists(Local)) {
      Log(QStringLiteral("- Local config file NOT found, creating default settings"));
      SaveSettings();
    } else if (!KeepDamagedLocalFile(Local)) {
      Log(QStringLiteral("- Local INI filename: ") + Quoted(Local));
    } else {
      Log(QStringLiteral("- Local config file NOT usable, creating default settings"));
      SaveSettings();
    }
    OpenIniFile(Local);
    Preferences.SharedINIFile =
        !SharedFile.isEmpty()
            ? SharedFile
            : CurrentConfigIni().ReadString(QStringLiteral("Info"), QStringLiteral("SharedINIFile"), QString());
    const QString Shared = Preferences.SharedINIFile;
    Log(QStringLiteral("- Shared INI filename: ") + Quoted(Shared));
    if (Shared.isEmpty() || SameSettingsFile(Shared, Local) || !QFileInfo::exists(Shared)) {
      Preferences.SharedINIFile.clear();
    } else {
      Log(QStringLiteral("- Closing local INI file"));
      ReleaseIniFile();
      // An empty, unreadable or foreign shared file never replaces a good local one, and
      // is kept beside itself before the next save mirrors the local file over it.
      QByteArray Data;
      bool Readable = false;
      const QString Fault = SettingsFileFault(Shared, QStringLiteral("shared settings file"), &Data, &Readable);
      bool Copied = false;
      bool Backed = false;
      if (Fault.isEmpty()) {
        // The local file from before stays recoverable as its ".bak", as with a save; a
        // copy that would change nothing writes nothing.
        QFile Old(Local);
        if (Old.open(QIODevice::ReadOnly) && Old.readAll() == Data && Old.error() == QFileDevice::NoError) {
          Copied = true;
        } else {
          Old.close();
          Backed = !BakHoldsTheFileFromBefore && QFileInfo::exists(Local) && MakeBackupFile(Local);
          Copied = IniFile::WriteFileAtomically(Local, Data);
        }
      }
      Log(QStringLiteral("- Making local copy of shared preferences ") +
          (Copied ? QStringLiteral("Succeeded") : QStringLiteral("FAILED")) + QStringLiteral(" (") + Shared + u')');
      if (Copied && Backed)
        Log(QStringLiteral("- The local settings file from before is kept as ") + Local + QStringLiteral(".bak"));
      Refreshed = Copied && (Backed || BakHoldsTheFileFromBefore);
      if (!Fault.isEmpty()) {
        Log(QStringLiteral("- ERROR: ") + Fault + QStringLiteral(", the local settings file is used"));
        const QString Kept = KeepDamagedFile(Shared, Data, Readable);
        if (!Kept.isEmpty())
          Log(QStringLiteral("- The shared settings file is kept as ") + Kept);
        ShowWarning(QStringLiteral("Velkaro"),
                    DamagedFileWarning(Shared, Fault, Kept, QStringLiteral("the local settings file")));
      }
      OpenIniFile(Local);
      CurrentConfigIni().WriteString(QStringLiteral("Info"), QStringLiteral("SharedINIFile"), Shared);
    }
    Log(QStringLiteral("- Loading Preferences"));
    LoadPreferencesFromIni();
    Log(QStringLiteral("- Applying Preferences"));
    PreferencesToControls();
    Log(QStringLiteral("- Loading Network Shared Definitons"));
    LoadSharesFromIni();
    Log(QStringLiteral("- Networkshare defaults to form"));
    ShareTemplateToControls();
    UpdateShareButtons();
    UpdateTrayMenu();
  } catch (...) {
    Log(QStringLiteral("- Error loading settings, Exception raised (no clue what happened)"));
  }
  ReleaseIniFile();
  FRefreshedLocalStamp = Refreshed ? FileStamp(Local) : QByteArray();
  LoadingSettings = false;
  StatusThreadClearStatus();
}

bool TVelkaro::KeepDamagedLocalFile(const QString& Local)
{
  QByteArray Data;
  bool Readable = false;
  const QString Fault = SettingsFileFault(Local, QStringLiteral("local settings file"), &Data, &Readable);
  if (Fault.isEmpty())
    return false;
  // Kept before anything writes the local file; the user is told where it is.
  const QString Kept = KeepDamagedFile(Local, Data, Readable);
  if (Kept.isEmpty())
    Log(QStringLiteral("- ERROR: ") + Fault + QStringLiteral(", and no copy of it could be kept (") + Local + u')');
  else
    Log(QStringLiteral("- ERROR: ") + Fault + QStringLiteral(", it is kept as ") + Kept);
  ShowWarning(QStringLiteral("Velkaro"), DamagedFileWarning(Local, Fault, Kept, QStringLiteral("default settings")));
  return true;
}

void TVelkaro::SetUpSettingsFile()
{
  UpdatingControls = 1;
  SetPreferenceDefaults();
  SetDefaultShareTemplate();
  ShareTemplateToControls();
  UpdatingControls = 0;
  Log(QStringLiteral("Loading INI file:"), true);
  Preferences.LocalINIFile = DefaultLocalINIFile();
  Log(QStringLiteral("  Local INI file: ") + Preferences.LocalINIFile);
  Preferences.SharedINIFile.clear();
  rbPrefs_DefaultINILocation->setText(QStringLiteral("Use default local file (") + Preferences.LocalINIFile + u')');
  LoadSettings(QString());
}

// ---- Hooks of the settings readers ----

void TVelkaro::SharesLoaded()
{
  if (ShareList().Count() == 0) {
    pcShareDetails->hide();
    pnShareTitle->hide();
    return;
  }
  // A list that was empty before had its editor hidden; there is something to edit again.
  pcShareDetails->show();
  pnShareTitle->show();
  SelectNode(0);
  UpdatingControls = 0;
  tvDefinedSharesSelectionChanged();
}

void TVelkaro::SharesImported()
{
  if (ShareList().Count() == 0 || SelectedNodeIndex() >= 0)
    return;
  pcShareDetails->show();
  pnShareTitle->show();
  SelectNode(0);
  tvDefinedSharesSelectionChanged();
}

void TVelkaro::ShowWarning(const QString& Caption, const QString& Text)
{
  ShowMessageDlg(Caption, Text, mtWarning, TMsgDlgButtons{mbOK});
}

// ---- Backup, chosen file, previous version ----

void TVelkaro::btnBackupConfigClick()
{
  BuildFileDialogs();
  SaveDialogBackupConfig->selectFile(QStringLiteral("Velkaro_ConfigBackup_") +
                                     SystemClock().LocalNow().toString(QStringLiteral("yyyyMMdd_HHmm")) +
                                     QStringLiteral(".ini"));
  SaveDialogBackupConfig->setWindowTitle(QStringLiteral("Save Velkaro Preferences Backup"));
  const QString Chosen = RunFileDialog(SaveDialogBackupConfig);
  if (Chosen.isEmpty()) {
    Log(QStringLiteral("CAUTION: Config backup Aborted or Not Executed"), true);
    return;
  }
  if (CopySettingsFile(Preferences.LocalINIFile, Chosen))
    Log(QStringLiteral("CAUTION: Config backup made to: ") + Chosen, true);
  else
    Log(QStringLiteral("CAUTION: FAILED to make aConfig backup to: ") + Chosen, true);
}

void TVelkaro::btnLoadConfigClick()
{
  BuildFileDialogs();
  OpenDialogBackupConfig->setWindowTitle(QStringLiteral("Select Preferences INI file (for import)"));
  const QString Chosen = RunFileDialog(OpenDialogBackupConfig);
  if (Chosen.isEmpty())
    return;
  Log(QStringLiteral("-- IMPORT SETTINGS ------------------------------------------------"), true);
  OpenIniFile(Chosen);
  const double Version =
      ConfigIni ? ConfigIni->ReadFloat(QStringLiteral("Info"), QStringLiteral("FormatVersion"), 0) : 0;
  Log(QStringLiteral("Config File Version:"));
  Log(QStringLiteral("- Expected version: ") + QString::number(4.0));
  Log(QStringLiteral("- Detected version: ") + QString::number(Version));
  ReleaseIniFile();
  if (Version == 4.0) {
    if (!CopySettingsFile(Chosen, Preferences.LocalINIFile))
      Log(QStringLiteral("- ERROR: the chosen file could not be copied to ") + Preferences.LocalINIFile);
    if (!Preferences.SharedINIFile.isEmpty() &&
        !SameSettingsFile(Preferences.SharedINIFile, Preferences.LocalINIFile) &&
        !CopySettingsFile(Chosen, Preferences.SharedINIFile))
      Log(QStringLiteral("- ERROR: the chosen file could not be copied to ") + Preferences.SharedINIFile);
    Log(QStringLiteral("Version correct - starting import"));
    LoadSettings(QString());
  } else {
    Log(QStringLiteral("Import config: Failed, Incorrect config file version"));
  }
  Log(QStringLiteral("-- IMPORT FINISHED ------------------------------------------------"), true);
}

void TVelkaro::ImportV3Config()
{
  Log(QStringLiteral("Import v3 Config data"), true);
  BuildFileDialogs();
  try {
    const QString Base = GetLibraryFolder(false, false, false) + QStringLiteral("/Velkaro/");
    if (QDir(Base).exists()) {
      OpenDialog_v3Config->setWindowTitle(QStringLiteral("Import Velkaro v3 Settings"));
      OpenDialog_v3Config->setDirectory(Base);
      Log(QStringLiteral("- Basedir: ") + Base);
    } else {
      Log(QStringLiteral("- Basedir: not found ... \U0001F631"));
    }
    const QString Chosen = RunFileDialog(OpenDialog_v3Config);
    if (!Chosen.isEmpty()) {
      const QFileInfo Info(Chosen);
      const QString Name = Info.fileName();
      const QString Folder = Info.path() + u'/';
      if (Name == QStringLiteral("Velkaro.ini") || Name == QStringLiteral("NetworkShares.ini")) {
        Log(QStringLiteral("- Old style config file (2 files: Velkaro.ini and NetworkShares.ini)"));
        Log(QStringLiteral("- Importing Preferences (Velkaro.ini)"));
        OpenIniFile(Folder + QStringLiteral("Velkaro.ini"));
        ImportV3Preferences();
        Log(QStringLiteral("- Importing Network Shares (NetworkShares.ini)"));
        OpenIniFile(Folder + QStringLiteral("NetworkShares.ini"));
        ImportV3Shares();
      } else if (Name == QStringLiteral("Velkaro.Preferences.ini")) {
        Log(QStringLiteral("- New style config file (1 file: Velkaro.Preferences.ini)"));
        OpenIniFile(Chosen);
        Log(QStringLiteral("- Importing Preferences"));
        ImportV3Preferences();
        Log(QStringLiteral("- Importing Network Shares"));
        ImportV3Shares();
      } else {
        Log(QStringLiteral("Import v3 Config data - Failed: invalid filename\n  Expected filenames: Velkaro.ini, "
                           "NetworkShares.ini or Velkaro.Preferences.ini"));
      }
    }
  } catch (...) {
    Log(QStringLiteral("- Error importing v3 settings, Exception raised (no clue what happened)"));
  }
  ReleaseIniFile();
}

void TVelkaro::btnImportv3ConfigClick()
{
  ImportV3Config();
  SaveSettings();
  StatusThreadClearStatus();
  UpdateTrayMenu();
}

void TVelkaro::btnAdminSaveSettingsClick()
{
  SaveSettings();
}

// ---- The shared place ----

void TVelkaro::btnPrefs_LocationButtonClick(QObject* Sender)
{
  BuildFileDialogs();
  UpdatingControls = 2;
  struct Reset
  {
    ~Reset() { UpdatingControls = 0; }
  } ResetGuard;

  QString Start;
  QString Title;
  if (Sender == btnPrefs_LocationDropBox) {
    GetDropboxFolder(Start);
    Title = QStringLiteral("Select DropBox path");
  } else if (Sender == btnPrefs_LocationiCloud) {
    Start = ICloudFolder();
    Title = QStringLiteral("Select iCloud path");
  } else if (Sender == btnPrefs_LocationCloudStorage) {
    Start = CloudStorageFolder();
    Title = QStringLiteral("Select Cloud Storage path");
  } else {
    const QString Current = edPrefs_SharedINILocation->text();
    const QString Folder = QFileInfo(Current).path();
    Start = !Current.isEmpty() && QDir(Folder).exists() ? Folder : HomeFolder();
    Title = QStringLiteral("Select Preferences Storage path");
  }
  INIDirDialog->setDirectory(Start);
  INIDirDialog->setWindowTitle(Title);

  const QString Chosen = RunFileDialog(INIDirDialog);
  if (Chosen.isEmpty()) {
    if (edPrefs_SharedINILocation->text().isEmpty())
      rbPrefs_DefaultINILocation->setChecked(true);
    else
      rbPrefs_CustomINILocation->setChecked(true);
    edPrefs_SharedINILocation->setEnabled(rbPrefs_CustomINILocation->isChecked());
    return;
  }
  const QString NewFile = Chosen + u'/' + SettingsFileName;
  TModalResult Answer = mrNo;
  if (QFileInfo::exists(NewFile))
    Answer = ShowMessageDlg(QString(),
                            QStringLiteral("File already exists.\n\nWould you like to read Share definitions and "
                                           "Prefences from this file?\n\n(this will overwrite your current config!)"),
                            mtConfirmation, mbYesNoCancel);
  if (Answer != mrYes && Answer != mrNo)
    return;
  edPrefs_SharedINILocation->setText(NewFile);
  edPrefs_SharedINILocation->setEnabled(true);
  Preferences.SharedINIFile = NewFile;
  rbPrefs_CustomINILocation->setChecked(true);
  if (Answer == mrYes) {
    LoadSettings(NewFile);
  } else {
    ControlsToPreferences();
    SaveSettings();
  }
}

void TVelkaro::rbPrefs_CustomINILocationChange()
{
  if (UpdatingControls != 0 || !isVisible())
    return;
  if (rbPrefs_CustomINILocation->isChecked())
    btnPrefs_LocationButtonClick(btnPrefs_LocationLocal);
  else
    edPrefs_SharedINILocation->clear();
  edPrefs_SharedINILocation->setEnabled(rbPrefs_CustomINILocation->isChecked());
}
