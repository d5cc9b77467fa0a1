#pragma once
// Answers administrator-rights requests as told and counts them.

#include <QList>

#include "platform/Authorization.h"

class FakeAuthorization : public Authorization
{
public:
  FakeAuthorization() { SetAdminAuthorization(this); }
  ~FakeAuthorization() override { SetAdminAuthorization(nullptr); }
  Answer RequestAdminRights() override
  {
    ++Requests;
    const bool G = Answers.isEmpty() ? Grant : Answers.takeFirst();
    return G ? Answer{true, QString()} : Answer{false, QStringLiteral("refused by the test")};
  }
  // The next answers, oldest first; Grant once they are used up.
  QList<bool> Answers;
  bool Grant = false;
  int Requests = 0;
};
