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

// A copy of the whole file that nobody else can open: a file without a name in `folder`
// (O_TMPFILE, the folder's own file system, so the copy may share its blocks), or in memory where
// the folder offers none or has no room. The new descriptor, open for reading and writing, or -1.
int privateCopyOf(int fd, const QString& folder);

} // namespace tolvi
