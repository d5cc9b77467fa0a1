// Reactions to the system: volumes, network changes, sleep and wake, screen lock, ejects.

#include "app/main/main.h"
#include "ui_main.h"

void TVelkaro::SetUpSystemEvents()
{
}
