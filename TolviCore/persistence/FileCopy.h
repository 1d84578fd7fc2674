#pragma once

#include <QString>

namespace tolvi {

// Copies the whole of `from` (whatever its file position, which is left as it was) into `to`, a
// file just made and still empty: as a clone that shares the blocks of `from` until either is
// written, where the file system makes one (Btrfs, XFS), else in the kernel, or through a small
// buffer where the file systems cannot copy between them; the holes of a sparse file stay holes.
// Either way a file of its own, which nothing done to `from` later changes. False when a read or
// a write fails.
bool copyWholeFile(int from, int to);

// A copy of the whole file that nobody else can open: a file without a name in `folder` (the
// folder's own file system, so the copy may share its blocks): made without one (O_TMPFILE), or,
// where the file system makes no such files (some FUSE mounts), made under a random name that is
// removed at once; in memory only where the folder has neither or no room. The new descriptor,
// open for reading and writing, or -1. With `clonesOnly`, only a clone in the folder is made.
int privateCopyOf(int fd, const QString& folder, bool clonesOnly = false);

// A new, empty file without a name in `folder`, open for reading and writing and private to this
// user: O_TMPFILE, else a file made under a random name and removed at once. -1 where neither can
// be made (errno says why).
int unnamedFileIn(const QString& folder);

} // namespace tolvi
