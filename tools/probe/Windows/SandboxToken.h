//===- tools/probe/Windows/SandboxToken.h - What a sandboxed child runs as -*- C++ -*-===//
#pragma once

#include "tools/probe/Windows/Handle.h"

namespace NProbe {

/// A primary token for a child process: the probe's own with every privilege removed but the
/// one to walk folders (SeChangeNotifyPrivilege), at low integrity, so that the library can
/// read and load what the user may, but write to nothing of the user's at medium integrity nor
/// reach into a process that is. Throws CSandboxUnavailable if the system makes none.
CHandle MakeSandboxToken();

/// The limits that the sandbox adds to a child's job: at most `nProcesses` processes in it
/// (those already there), so none can be started; and no use of the windows, the clipboard, the
/// global atoms or the settings of the desktop outside the job. Throws CSandboxUnavailable if
/// the system refuses them.
void ConfineJob(HANDLE hJob, DWORD nProcesses);

} // namespace NProbe
