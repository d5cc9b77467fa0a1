#include "platform/SoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <canberra.h>

#include "platform/linux/LateLibrary.h"

namespace {

// The sound library is opened with the first sound.
#define VELKARO_CANBERRA_FUNCTIONS(F)                                                                                  \
  F(ca_context_create)                                                                                                 \
  F(ca_context_destroy)                                                                                                \
  F(ca_context_change_props)                                                                                           \
  F(ca_context_play)
VELKARO_CANBERRA_FUNCTIONS(VELKARO_LATE_POINTER)

bool CanberraLoaded()
{
  static const bool Loaded =
      OpenLateLibrary("libcanberra.so.0", {VELKARO_CANBERRA_FUNCTIONS(VELKARO_LATE_ENTRY)}).isEmpty();
  return Loaded;
}

// Whether anything here can play a sound: a sound server of the session or a sound
// card. Without either the sound library prints its failures on standard error, for
// a sound that nobody would hear.
bool SoundOutputPresent()
{
  if (qEnvironmentVariableIsSet("PULSE_SERVER"))
    return true;
  const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!Runtime.isEmpty() && (QFileInfo::exists(Runtime + QStringLiteral("/pulse/native")) ||
                             QFileInfo::exists(Runtime + QStringLiteral("/pipewire-0"))))
    return true;
  if (QFileInfo::exists(QStringLiteral("/run/pulse/native")))
    return true;
  QFile Cards(QStringLiteral("/proc/asound/cards"));
  if (!Cards.open(QIODevice::ReadOnly))
    return false;
  const QByteArray Text = Cards.readAll();
  return !Text.trimmed().isEmpty() && !Text.contains("no soundcards");
}

// Sounds through libcanberra: the sound theme's "bell" is the alert sound.
class CanberraPlayer : public SoundPlayer
{
public:
  ~CanberraPlayer() override
  {
    if (FContext)
      ca_context_destroy(FContext);
  }

  void PlayAlertSound() override
  {
    if (ca_context* C = Context())
      ca_context_play(C, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Alert", nullptr);
  }

  void PlayFile(const QString& FileName) override
  {
    const QByteArray Path = QFile::encodeName(FileName);
    if (ca_context* C = Context())
      ca_context_play(C, 0, CA_PROP_MEDIA_FILENAME, Path.constData(), nullptr);
  }

private:
  ca_context* Context()
  {
    if (!FContext && !FFailed) {
      if (!SoundOutputPresent() || !CanberraLoaded() || ca_context_create(&FContext) != CA_SUCCESS) {
        FContext = nullptr;
        FFailed = true;
      } else {
        ca_context_change_props(FContext, CA_PROP_APPLICATION_NAME, "Velkaro", nullptr);
      }
    }
    return FContext;
  }
  ca_context* FContext = nullptr;
  bool FFailed = false;
};

CanberraPlayer TheSystemPlayer;
std::atomic<SoundPlayer*> ThePlayer{nullptr};

} // namespace

SoundPlayer& Sounds()
{
  SoundPlayer* P = ThePlayer.load();
  return P ? *P : TheSystemPlayer;
}

void SetSoundPlayer(SoundPlayer* Player)
{
  ThePlayer.store(Player);
}
