/*
 * Shows a notification and then sounds the program's beep. The four public forms differ only in
 * where the picture comes from; each passes its choice to DoShowNotification, with the other
 * sources left empty. That routine reads NotificationSettings at the moment of the call, so a
 * changed setting applies from the next notification on.
 */
#include "support/qnh_XPNotifications.h"

#include "support/qnh_SoundHelper.h"
#include "support/qnh_XPNotifications_macOS.h"

TNotification_Settings NotificationSettings;

void ShowNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon)
{
  // mtCustom stands for "no standard dialog icon"; with any other kind the display routines choose
  // the icon from the kind.
  DoShowNotification(Title, Message, Comment, UseAppIcon, QString(), nullptr, mtCustom);
}

void ShowNotificationWithImageFile(const QString& Title, const QString& Message, const QString& Comment,
                                   const QString& ImageFile)
{
  DoShowNotification(Title, Message, Comment, false, ImageFile, nullptr, mtCustom);
}

void ShowNotificationWithImage(const QString& Title, const QString& Message, const QString& Comment,
                               const QLabel* Image)
{
  DoShowNotification(Title, Message, Comment, false, QString(), Image, mtCustom);
}

void ShowNotificationWithIcon(const QString& Title, const QString& Message, const QString& Comment,
                              TMsgDlgType IconKind)
{
  // The file and the label are left empty, as they are looked at only for mtCustom.
  DoShowNotification(Title, Message, Comment, false, QString(), nullptr, IconKind);
}

void DoShowNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                        const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind)
{
  if (NotificationSettings.UseOwnForm)
    ShowOwnFormNotification(Title, Message, Comment, UseAppIcon, ImageFile, Image, IconKind);
  else
    ShowNativeNotification(Title, Message, Comment, UseAppIcon, ImageFile, Image, IconKind);
  // The beep comes from the program in both ways; the system notification is silent.
  if (NotificationSettings.PlaySound)
    Beep();
}
