#pragma once

// Older name of WfmagSandboxInstance.h. The shop sandbox has a header of the
// same name: code that uses both sandboxes includes WfmagSandboxInstance.h
// (or SandboxEngine.h) for this one.
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"
