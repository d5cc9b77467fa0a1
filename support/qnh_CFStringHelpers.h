#pragma once
// Conversions between the program's byte texts and system strings (text held as
// characters) in a given text encoding, numbered as the system numbers them.

#include <QByteArray>
#include <QString>
#include <cstdint>

using CFStringEncoding = std::uint32_t;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x0500;
inline constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF16 = 0x0100;
inline constexpr CFStringEncoding kCFStringEncodingUTF16BE = 0x10000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF16LE = 0x14000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32 = 0x0c000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32BE = 0x18000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32LE = 0x1c000100;

// A system string; made by CreateCFString, owned by the caller, freed with CFRelease.
struct TCFString
{
  QString Characters;
};
using CFStringRef = TCFString*;
void CFRelease(CFStringRef CFStr);

// CFStr := a new string of Text's bytes read in Encoding (up to the first NUL for
// byte encodings); nullptr when the bytes are not valid in Encoding or it is unknown.
void CreateCFString(const QByteArray& Text, CFStringRef& CFStr, CFStringEncoding Encoding = kCFStringEncodingUTF8);
// Text := CFStr's characters in Encoding, "?" for those it cannot hold; empty for nullptr.
void CFStringToText(QByteArray& Text, CFStringRef CFStr, CFStringEncoding Encoding = kCFStringEncodingUTF8);
