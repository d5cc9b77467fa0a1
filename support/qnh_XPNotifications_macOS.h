#pragma once
// The two ways of showing a notification: the desktop's notification centre and
// the program's own small window (Tqnh_notifyForm).

#include <QPointer>
#include <QString>

#include "support/qnh_EnhancedMessageDialogs.h"
#include "support/qnh_XPNotifications_UnsupportedForm.h"

class QLabel;

// Texts handed to the notification centre are cut to this many bytes, at a character boundary.
constexpr int NotificationTextLimit = 255;
QString CutUTF8(const QString& Text, int MaxBytes);

void ShowNativeNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                            const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind);
void ShowOwnFormNotification(const QString& Title, const QString& Message, const QString& Comment, bool UseAppIcon,
                             const QString& ImageFile, const QLabel* Image, TMsgDlgType IconKind);

// The own notification window created last (null once it has closed).
extern QPointer<Tqnh_notifyForm> notifyForm;
