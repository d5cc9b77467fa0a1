// The kernel's mount table text, and the volume entries the status thread makes of it.

#include "FuzzPorts.h"
#include "core/vlk_StatusThread.h"
#include "platform/MountTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  SealFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QByteArray Bytes = InputBytes(Data, Size);
  DecodeMountEscapes(Bytes);
  for (const MountEntry& E : ParseMountInfo(Bytes)) {
    IsNetworkFSType(E.KernelFSType);
    ProgramFSTypeName(E.KernelFSType);
    for (const bool Raw : {false, true}) {
      TMountedShare Share;
      QString Block;
      if (MountedShareFromEntry(E, Raw, Share, Block))
        FuzzCheck(Share.MountPoint == E.MountPoint, "a volume keeps its mount point");
    }
  }
  return 0;
}
