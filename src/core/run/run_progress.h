#pragma once
// The progress of a run. Its type lives with the helpers so that the
// conversion test, below the run, reports it too.
#include "core/util/run_progress.h"
