/*
 * Maps each enumerator to one bit, so copying, comparing and combining sets are single integer
 * operations. Changes and queries share one range rule: an ordinal outside 0 to 31 is ignored when
 * set and never found.
 */
#pragma once
// A set of the values of a small enumeration, held as a 32-bit mask in which
// bit i stands for the value of ordinal i.

#include <cstdint>
#include <initializer_list>

template <typename E>
class TEnumSet
{
public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> Values)
  {
    for (E V : Values)
      Include(V);
  }
  // Takes the mask as it is, including bits that match no enumerator.
  static constexpr TEnumSet FromMask(std::uint32_t Mask)
  {
    TEnumSet S;
    S.FMask = Mask;
    return S;
  }
  constexpr std::uint32_t Mask() const { return FMask; }
  constexpr bool Contains(E Value) const
  {
    const int Bit = int(Value);
    return Bit >= 0 && Bit < 32 && (FMask & (std::uint32_t(1) << Bit)) != 0;
  }
  constexpr void Include(E Value)
  {
    const int Bit = int(Value);
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, hence the
    // check. Ordinal 2 sets mask value 4.
    if (Bit >= 0 && Bit < 32)
      FMask |= std::uint32_t(1) << Bit;
  }
  constexpr void Exclude(E Value)
  {
    const int Bit = int(Value);
    if (Bit >= 0 && Bit < 32)
      FMask &= ~(std::uint32_t(1) << Bit);
  }
  constexpr void Set(E Value, bool On) { On ? Include(Value) : Exclude(Value); }
  constexpr bool IsEmpty() const { return FMask == 0; }
  constexpr void Clear() { FMask = 0; }
  constexpr bool operator==(const TEnumSet& Other) const = default;
  constexpr TEnumSet operator|(const TEnumSet& Other) const { return FromMask(FMask | Other.FMask); }
  constexpr TEnumSet operator&(const TEnumSet& Other) const { return FromMask(FMask & Other.FMask); }

private:
  std::uint32_t FMask = 0;
};
