#pragma once

/// This process's resident memory in KiB, from /proc/self/statm; -1 when unknown.
long residentKib();
