// The share editor's tools: address detection, tests, share browsing, port menu, fallbacks.

#include "app/main/main.h"
#include "ui_main.h"

void TVelkaro::SetUpEditorTools()
{
}
