#pragma once

#include <functional>
#include <memory>

namespace tolvi {

// A read lease on an open file (fcntl F_SETLEASE): while it is held, whoever opens the file for
// writing or truncates it, this program included, waits until the holder lets go. When someone
// does, `onBreak` runs on the one thread that serves every lease of the program, and the lease is
// let go as soon as it returns: that is the holder's time to take what it still needs of the
// file as it was. The kernel waits /proc/sys/fs/lease-break-time (45 s by default) at most, then
// lets the writer in regardless: a holder must check afterwards that it still held the lease once
// it had taken what it needed (see held()).
//
// The break is announced by a real-time signal of the program's own (one whose action was the
// default when the first lease was taken); its handler only wakes the lease thread.
class FileLease {
public:
    // Takes the lease on a descriptor open read-only (a duplicate of it is kept). Null when no
    // lease is granted: the file system has none, leases are turned off, or the file is open
    // for writing somewhere.
    static std::unique_ptr<FileLease> take(int fd, std::function<void()> onBreak);

    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;
    // Lets go at once, without waiting for a running onBreak (the lease thread lets go after it).
    ~FileLease();

    // The duplicate descriptor the lease is held on; open as long as this object lives.
    int fd() const;

    // Whether the lease is still held, being broken or not. Until the kernel takes it away (once
    // a break has gone unanswered for the break time) no writer has been let in, and everything
    // read from the file until now was the file as it was when the lease was taken. False when
    // the kernel has taken it, and where that cannot be told (no /proc).
    bool held() const;

    struct State;

private:
    explicit FileLease(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace tolvi
