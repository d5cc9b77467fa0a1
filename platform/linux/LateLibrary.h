#pragma once
// Shared libraries opened the first time the program needs them instead of linked: the
// idle program, which never calls them, then has none of their pages. Each function is a
// pointer named like the function, declared in the namespace of the code that calls it,
// so that the unqualified calls there (and those the library's macros expand to) go
// through the pointer.

#include <QString>
#include <initializer_list>

// One function of a table: its name and the pointer it goes into.
struct LateFunction
{
  const char* Name;
  void* Pointer; // the address of a function pointer
};

// Opens Library and fills every pointer when it has every function; empty then, else why
// not, with the pointers left as they were. An opened library stays open.
QString OpenLateLibrary(const char* Library, std::initializer_list<LateFunction> Functions);

#define VELKARO_LATE_POINTER(Name) decltype(&::Name) Name = nullptr;
#define VELKARO_LATE_ENTRY(Name) LateFunction{#Name, &Name},
