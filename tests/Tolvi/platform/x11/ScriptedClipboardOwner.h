#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace tolvi::test {

// An X11 client that holds the clipboard the way some desktop programs do, on a connection and a
// thread of its own:
// - an owner that sends its data slowly in pieces (INCR), stops halfway, or refuses a target;
// - the desktop's clipboard keeper: it owns CLIPBOARD_MANAGER and, when a program that quits asks
//   it to (SAVE_TARGETS), reads that program's clipboard and takes it over, as xfsettingsd does;
//   like it, it may own the clipboard a moment before it can give every target;
// - a program that refills the emptied clipboard with the last copy it read, as diodon does.
class ScriptedClipboardOwner {
public:
    struct Representation {
        QByteArray target;
        QByteArray bytes;
    };
    struct Behaviour {
        // Listed, and refused when asked for.
        QList<QByteArray> refused;
        // Above 0: every target is sent incrementally, in pieces of this size this far apart.
        int pieceBytes = 0;
        std::chrono::milliseconds pieceInterval{0};
        // At or above 0: a transfer stops for good after this many pieces.
        int piecesBeforeStall = -1;
    };

    ScriptedClipboardOwner();
    ~ScriptedClipboardOwner();
    ScriptedClipboardOwner(const ScriptedClipboardOwner&) = delete;
    ScriptedClipboardOwner& operator=(const ScriptedClipboardOwner&) = delete;

    // Takes CLIPBOARD with these representations; true once the server names it the owner.
    bool own(const QList<Representation>& representations, const Behaviour& behaviour);
    // Becomes the clipboard keeper. Once it has taken a copy over, it refuses the targets in
    // `late` for `lateFor`, as if it had not got them yet.
    bool keep(const QList<QByteArray>& late = {}, std::chrono::milliseconds lateFor = {});
    // Reads every new copy and, when the clipboard empties, takes it again with the last one.
    bool refill();
    // How many copies it has taken over or refilled, and how many it has read while refilling.
    int takeovers() const;
    int copiesRead() const;

private:
    class Client;
    bool run(const std::function<bool(Client&)>& task);
    std::unique_ptr<Client> client_;
};

} // namespace tolvi::test
