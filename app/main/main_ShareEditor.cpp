// The share editor: every control of the two tabs stores into the selected share at once.

#include "app/main/main.h"
#include "ui_main.h"

void TVelkaro::SetUpShareEditor()
{
}
