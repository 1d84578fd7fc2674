#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tolvi::test {

// An X11 client that holds the clipboard the way some desktop programs do, on a connection and a
// thread of its own, from construction to destruction:
// - owner: owns CLIPBOARD, may refuse targets it lists, send its data slowly in pieces (INCR) or
//   stop halfway;
// - keeper: owns CLIPBOARD_MANAGER and, when a program that quits asks it to (SAVE_TARGETS), reads
//   that program's clipboard and takes it over, as xfsettingsd does; like it, it may own the
//   clipboard a moment before it can give every target (`refused` for `refusedFor`);
// - refiller: reads every new copy and, when the clipboard empties, takes it with the last one,
//   as diodon does.
class ScriptedClipboardOwner {
public:
    struct Representation {
        QByteArray target;
        QByteArray bytes;
    };
    struct Script {
        enum class Role { owner, keeper, refiller } role = Role::owner;
        QList<Representation> contents;
        // Refused when asked for: always, or (a keeper) for this long after taking a copy over.
        QList<QByteArray> refused;
        std::chrono::milliseconds refusedFor{0};
        // Above 0: every target is sent incrementally, in pieces of this size this far apart.
        int pieceBytes = 0;
        std::chrono::milliseconds pieceInterval{0};
        // At or above 0: a transfer stops for good after this many pieces.
        int piecesBeforeStall = -1;
    };

    explicit ScriptedClipboardOwner(Script script);
    ~ScriptedClipboardOwner();
    ScriptedClipboardOwner(const ScriptedClipboardOwner&) = delete;
    ScriptedClipboardOwner& operator=(const ScriptedClipboardOwner&) = delete;

    // It owns its selection (or, a refiller, watches the clipboard).
    bool isReady() const { return ready_; }
    // How many copies it has taken over or refilled, and read while refilling.
    int takeovers() const { return takeovers_; }
    int copiesRead() const { return copiesRead_; }

private:
    class Client;
    std::unique_ptr<Client> client_;
    bool ready_ = false;
    std::atomic<int> takeovers_{0};
    std::atomic<int> copiesRead_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace tolvi::test
