// What the fault and crash tests share: every name of a directory tree and
// what it holds, compared whole, and the environment that preloads a shim.
#ifndef RUX_TESTS_FILE_SNAPSHOT_H
#define RUX_TESTS_FILE_SNAPSHOT_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

using Names = std::vector<std::string>;
using Snapshot = std::map<std::string, std::string>;

// What a name holds, without following a symlink: the bytes of a regular
// file, "<dir>", "<fifo>", "<link TARGET>", "<other>" or "<none>".
std::string entry_of(const std::string& path);

// Every name under `dir`, relative to it, and what it holds.
Snapshot snapshot(const std::string& dir, const std::string& prefix = "");

// The names of a snapshot, in order.
Names names_of(const Snapshot& entries);

// Every name and every byte alike; a difference names the entry and its
// size rather than printing large files whole.
void expect_same(const Snapshot& actual, const Snapshot& expected);

// The permission bits of `path` (set-id and sticky bits included); 0 when
// it cannot be read.
mode_t permissions(const std::string& path);

// The environment that preloads `library` with `variables` set.  A shared
// sanitizer runtime must come first in the list.
std::vector<std::string> preload_env(const std::string& library, const Names& variables);

#endif
