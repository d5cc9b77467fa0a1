#pragma once
// The program's one pass phrase for the secrets it stores (share user names and
// passwords, the preferences' integrity values). Every writer and reader of the
// settings file asks for it here; a file written under one value is read only
// under the same value.

#include <QString>

const QString& ProgramPassPhrase();
// Replaces the pass phrase for the rest of the run; an empty value is refused
// (it cannot key the cipher) and leaves the current one.
void SetProgramPassPhrase(const QString& PassPhrase);
