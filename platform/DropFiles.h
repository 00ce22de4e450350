#pragma once
// Checks on a CF_HDROP block (DROPFILES followed by a double-NUL-terminated
// list of paths) before the shell's DragQueryFileW walks it: the block may
// come from another process and the shell does not check its bounds.
#include <windows.h>
#include <shellapi.h>

namespace platform {

// True when the list starts inside the block and every path, and the final
// empty one, ends inside it.
bool IsWellFormedDrop(HDROP drop);

// The number of paths of a well-formed block; 0 for any other.
UINT DroppedFileCount(HDROP drop);

} // namespace platform
