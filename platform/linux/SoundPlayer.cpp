#include "platform/SoundPlayer.h"

#include <QFile>
#include <atomic>
#include <canberra.h>

namespace {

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
      if (ca_context_create(&FContext) != CA_SUCCESS) {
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
