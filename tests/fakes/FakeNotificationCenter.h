/*
 * Installs itself as the notification centre on construction and unregisters with nullptr on
 * destruction; in between, deliveries pile up in a public list in arrival order.
 */
#pragma once
// Records the notifications handed to the notification centre.

#include <QList>

#include "platform/NotificationCenter.h"

class FakeNotificationCenter : public NotificationCenter
{
public:
  FakeNotificationCenter() { SetNotificationCenter(this); }
  ~FakeNotificationCenter() override { SetNotificationCenter(nullptr); }
  void Deliver(const SystemNotification& Notification) override { Delivered << Notification; }
  QList<SystemNotification> Delivered;
};
