#pragma once
// The desktop's user notification centre. Delivering hands the notification over
// and returns at once; a centre that is missing or refuses it is not reported.

#include <QImage>
#include <QString>

struct SystemNotification
{
  QString Title;
  QString Subtitle;        // the message
  QString InformativeText; // the comment
  QString IconName;        // a standard image of the icon theme ("dialog-warning"), or empty
  QImage ContentImage;     // an image of its own, used when IconName is empty
};

class NotificationCenter
{
public:
  virtual ~NotificationCenter() = default;
  virtual void Deliver(const SystemNotification& Notification) = 0;
};

NotificationCenter& Notifications();
// Installs Center (not owned); nullptr restores the system one.
void SetNotificationCenter(NotificationCenter* Center);
