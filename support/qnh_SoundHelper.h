#pragma once
// The program's one beep: a chosen sound file, or else the user's alert sound.
// Every beep of the program, direct or through StandardBeep(), sounds the same.

#include <QString>

// Plays the custom sound file when one is set, else the alert sound; does not wait.
void Beep();
// Takes FileName when it names an existing file (links followed); anything else clears the custom file.
void SetBeepSoundFile(const QString& FileName);
QString GetBeepSoundFile();
// Makes Beep what StandardBeep() sounds (done when the program starts).
void InstallBeepHandler();
// Plays FileName once as an alert; nothing when it is empty or missing.
void PlaySoundFile(const QString& FileName);

// The program-wide beep routine that every other unit calls for a beep.
void StandardBeep();
