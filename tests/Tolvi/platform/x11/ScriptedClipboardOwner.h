#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <memory>

namespace tolvi::test {

// An X11 client that holds the clipboard as some desktop programs do, on a connection and a thread
// of its own while it lives:
// - owner: owns CLIPBOARD, may refuse targets, send them slowly in pieces (INCR) or stop halfway;
// - keeper: owns CLIPBOARD_MANAGER and takes over the clipboard of a program that quits and asks it
//   to (SAVE_TARGETS), as xfsettingsd does; it may give some targets only a moment later;
// - refiller: reads every new copy and refills the emptied clipboard with the last one, as diodon does.
class ScriptedClipboardOwner {
public:
    struct Representation {
        QByteArray target;
        QByteArray bytes;
    };
    struct Script {
        enum class Role { owner, keeper, refiller } role = Role::owner;
        QList<Representation> contents;
        // Refused when asked for: always, or (a keeper) for this long after a takeover.
        QList<QByteArray> refused;
        std::chrono::milliseconds refusedFor{0};
        // Above 0: sent by INCR in pieces this large, this far apart, stopping after piecesBeforeStall (if ≥ 0).
        int pieceBytes = 0;
        std::chrono::milliseconds pieceInterval{0};
        int piecesBeforeStall = -1;
    };

    explicit ScriptedClipboardOwner(Script script);
    ~ScriptedClipboardOwner();
    ScriptedClipboardOwner(const ScriptedClipboardOwner&) = delete;
    ScriptedClipboardOwner& operator=(const ScriptedClipboardOwner&) = delete;

    // It owns its selection (or, a refiller, watches the clipboard).
    bool isReady() const { return ready_; }
    // Copies taken over or refilled, and copies a refiller has read.
    int takeovers() const { return takeovers_; }
    int copiesRead() const { return copiesRead_; }

private:
    class Client;
    std::atomic<int> takeovers_{0};
    std::atomic<int> copiesRead_{0};
    std::unique_ptr<Client> client_;
    bool ready_;
};

} // namespace tolvi::test
