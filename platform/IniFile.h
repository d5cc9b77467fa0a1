#pragma once
// The settings file in memory: sections and keys in their file order, read with
// defaults, written back atomically when the object is released.
//
// Rules: section and key names match without regard to case; a line splits at its
// first "="; values are taken raw (no quotes stripped, ";" inside a value is data),
// only blanks and tabs around them are dropped, except that a value written as \"..."
// (backslash and quote first, a quote last) is read with its escapes: the form in which a
// value with line breaks, NULs or blanks at its ends is stored, so that it reads back
// exactly;
// lines beginning with ";" or "#" are comments; LF and CRLF are both read; when a key
// appears twice the first one wins; sections keep the order in which they first
// appeared and a new key goes to the end of its section; comments and unknown lines
// survive a rewrite. Booleans are written "Yes"/"No" and read from Yes/True/1 and
// No/False/0 in any case.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class IniFile
{
public:
  // Loads FileName when it exists and can be read.
  explicit IniFile(const QString& FileName);
  // Parses Text; the object belongs to FileName (which may be empty: nothing is written then).
  static IniFile FromText(const QString& Text, const QString& FileName = QString());
  ~IniFile();
  IniFile(IniFile&&) = default;
  IniFile& operator=(IniFile&&) = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& FileName() const { return FFileName; }
  // The file existed and was read.
  bool Loaded() const { return FLoaded; }
  // Something was written since the file was read.
  bool Modified() const { return FModified; }

  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  int ReadInteger(const QString& Section, const QString& Key, int Default) const;
  double ReadFloat(const QString& Section, const QString& Key, double Default) const;
  bool ReadBool(const QString& Section, const QString& Key, bool Default) const;

  void WriteString(const QString& Section, const QString& Key, const QString& Value);
  void WriteInteger(const QString& Section, const QString& Key, int Value);
  void WriteFloat(const QString& Section, const QString& Key, double Value);
  void WriteBool(const QString& Section, const QString& Key, bool Value);

  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Key) const;
  QStringList Sections() const;
  QStringList SectionKeys(const QString& Section) const;
  void EraseSection(const QString& Section);
  void DeleteKey(const QString& Section, const QString& Key);

  // The file text as it would be written.
  QString Text() const;

  // Writes the file when something was written into the object; afterwards the
  // object counts as unmodified. Returns False only when a needed write failed.
  // The destructor calls it too (and ignores the result).
  bool Release();

  // What a write does with a symbolic link at the file's name.
  enum class LinkAtName {
    Follow,  // the file it names is replaced, and the link stays
    Replace, // the link itself is replaced by the file; nothing is written through it
  };
  // Replaces FileName's content in one step: a temporary file in the same folder,
  // flushed to disk, then renamed over the old one. New files get owner-only access.
  // The temporary files that earlier writes of FileName left when they were cut short
  // (FileName + ".velkaro-save-" + six letters or digits, locked by no running write)
  // go first; no other file is touched.
  static bool WriteFileAtomically(const QString& FileName, const QByteArray& Data,
                                  LinkAtName Link = LinkAtName::Follow);

private:
  IniFile() = default;
  // WriteFileAtomically with the content written by Write into the open temporary file.
  static bool WriteAtomically(const QString& FileName, LinkAtName Link, const std::function<bool(int)>& Write);
  // The file's text, line by line, into Out; Flush is handed Out whenever it has grown to
  // Piece characters and at the end. False as soon as Flush is.
  bool PutText(QString& Out, qsizetype Piece, const std::function<bool()>& Flush) const;
  struct Line
  {
    QString Key; // empty for comments, blank and unknown lines
    QString Value;
    QString Raw; // the line as read, for lines that are not key=value
  };
  struct Section
  {
    QString Name;
    std::vector<Line> Lines;
  };
  void Parse(QString Text);
  const Section* FindSection(const QString& Name) const;
  Section* FindSection(const QString& Name);
  Section* AddSection(const QString& Name);
  const Line* FindLine(const QString& SectionName, const QString& Key) const;

  QString FFileName;
  QString FText; // the parsed text, which the lines read from it refer to
  bool FLoaded = false;
  bool FModified = false;
  std::vector<Line> FPreamble; // lines before the first section
  std::vector<Section> FSections;
  // Case-folded section name to its place in FSections: a settings file holds hundreds
  // of sections, and every read or write looks one up.
  QHash<QString, std::size_t> FSectionIndex;
  // The section found last, under the name it was asked for.
  mutable QString FLastSectionName;
  mutable std::size_t FLastSection = std::size_t(-1);
};
