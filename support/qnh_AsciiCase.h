#pragma once
// Case folding of ASCII letters only, as the system compares mount points and disk
// names: other characters compare as they are.

#include <QString>

QString AsciiLower(const QString& S);
