// The settings file as the program reads it: the INI object, then the share and
// preference readers (current and previous-version keys), then a save of what was read.

#include <memory>

#include "FuzzPorts.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  SealFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QString Text = QString::fromUtf8(InputBytes(Data, Size));
  // What the object holds reads back the same from its own text (the text of a save).
  const IniFile First = IniFile::FromText(Text);
  const IniFile Again = IniFile::FromText(First.Text());
  FuzzCheck(Again.Sections() == First.Sections(), "a saved INI text keeps its sections");
  for (const QString& Section : First.Sections()) {
    FuzzCheck(Again.SectionKeys(Section) == First.SectionKeys(Section), "a saved INI text keeps its keys");
    for (const QString& Key : First.SectionKeys(Section))
      FuzzCheck(Again.ReadString(Section, Key, QString()) == First.ReadString(Section, Key, QString()),
                "a saved INI text keeps its values");
  }

  SetDefaultShareTemplate();
  SetPreferenceDefaults();
  ConfigIni = std::make_unique<IniFile>(IniFile::FromText(Text));
  LoadPreferencesFromIni();
  LoadSharesFromIni();
  ImportV3Preferences();
  ImportV3Shares();
  // An object without a file name writes nothing when it goes.
  ConfigIni = std::make_unique<IniFile>(IniFile::FromText(QString()));
  SavePreferencesToIni();
  SaveSharesToIni();
  ConfigIni.reset();
  ShareList().Clear();
  return 0;
}
