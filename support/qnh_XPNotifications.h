#pragma once
// Short user notifications (title, message, comment, optional image) followed by
// the program's beep. One global settings record chooses how they are shown: by
// the desktop's notification centre (the default) or by a small window of our own.

#include <QString>
#include <cstdint>

#include "support/qnh_EnhancedMessageDialogs.h"

class QLabel;

enum TNotifiCation_Position { npTop, npBottom };

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

struct TNotification_Settings
{
  bool UseOwnForm = false;
  std::int32_t DisplaySeconds = 5;
  TNotifiCation_Position Position = npBottom;
  std::int32_t TopMargin = 16;
  std::int32_t BottomMargin = 96;
  TFormBorderStyle FormBorderStyle = bsNone;
  bool PlaySound = true;
};

// The settings of every notification; GUI thread only.
extern TNotification_Settings NotificationSettings;

void ShowNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon);
void ShowNotificationWithImageFile(const QString& Title, const QString& Message, const QString& Comment,
                                   const QString& ImageFile);
// Image: an image control whose picture is copied.
void ShowNotificationWithImage(const QString& Title, const QString& Message, const QString& Comment,
                               const QLabel* Image);
void ShowNotificationWithIcon(const QString& Title, const QString& Message, const QString& Comment,
                              TMsgDlgType IconKind);
void DoShowNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                        const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind);
