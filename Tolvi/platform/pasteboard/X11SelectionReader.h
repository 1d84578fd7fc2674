#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <chrono>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace tolvi {

// Reads the CLIPBOARD selection of an X server over a connection of its own, with deadlines.
//
// A frozen selection owner blocks every conversion request; Qt's own clipboard waits for it in
// the caller's thread for seconds. Here every wait ends at the caller's deadline, so one stuck
// owner costs at most the budget the caller gives. The reader also watches the selection
// (XFixes), so a new copy made while it reads is noticed.
class X11SelectionReader {
public:
    // How long a read may wait. An owner that keeps sending is not one that stopped answering:
    // each wait (for the answer to a request, and for each piece of an incremental transfer) has
    // a deadline of its own, and the whole read one more.
    struct Deadlines {
        std::chrono::milliseconds answer;
        QDeadlineTimer whole;
        // The deadline of the next wait, started now.
        QDeadlineTimer next() const;
    };

    // Why the last targets() or read() gave nothing.
    enum class Failure {
        none,
        // The owner answered that it cannot give the target.
        refused,
        // The owner did not answer the request in time.
        noAnswer,
        // An incremental transfer stopped arriving before its end, or did not end in time.
        abandoned,
        // The data would exceed the limit asked for.
        tooLarge,
        // The answer was not of the kind asked for (another type or item size).
        malformed,
        // A new owner took CLIPBOARD, the wait was interrupted or the connection broke.
        interrupted,
    };

    // Connects to the display named by DISPLAY (or the given name).
    explicit X11SelectionReader(const QByteArray& displayName = {});
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    bool isValid() const { return connection_ != nullptr; }
    // Whether the server reports new owners (the XFixes extension); without it waitForChange() fails.
    bool watchesChanges() const { return hasXFixes_; }

    // The current owner window of CLIPBOARD (0 when none, or on failure).
    std::uint32_t owner();
    // The window belongs to the window manager's own connection (the client that named its
    // check window on the root). Under XWayland the window manager is the compositor, and a
    // selection it owns is one it carried over from the Wayland side.
    bool belongsToWindowManager(std::uint32_t window);
    // The window belongs to the client that owns CLIPBOARD_MANAGER: the desktop's clipboard
    // keeper, which takes the clipboard over from programs that quit.
    bool belongsToClipboardKeeper(std::uint32_t window);
    // The window belongs to the client of the active window (_NET_ACTIVE_WINDOW on the root): the
    // program in front. Every window of one client shares its resource base.
    bool belongsToActiveWindow(std::uint32_t window);

    // A descriptor that, once readable, ends every wait of the reader at once (as a timeout does).
    void setInterruptDescriptor(int descriptor) { interruptDescriptor_ = descriptor; }
    // With abandonOnChange, a read gives up as soon as a new owner takes CLIPBOARD: what it would
    // give belongs to a copy that is already gone.
    void setAbandonReadsOnChange(bool abandonOnChange) { abandonOnChange_ = abandonOnChange; }

    // Waits until a new owner takes CLIPBOARD (or the owner goes away); false on interruption or
    // a broken connection. The change is then reported by changedSinceMark() too.
    bool waitForChange();
    // Waits until the deadline; false when interrupted or, with abandonOnChange, when a new owner
    // took CLIPBOARD meanwhile.
    bool pause(const QDeadlineTimer& deadline);

    // Forgets selection events seen so far; changedSinceMark() then reports only later ones.
    void markUnchanged();
    // True when a new owner took CLIPBOARD (or the owner went away) since markUnchanged().
    bool changedSinceMark();
    // Whether CLIPBOARD was left without an owner (its owner went away) since the last call,
    // even if a new owner has taken it since.
    bool takeEmptied();

    // The target names the owner offers; nothing on timeout or refusal (see failure()).
    std::optional<QList<QByteArray>> targets(const Deadlines& deadlines);

    // The bytes the owner gives for one target; nothing on timeout, refusal, when the data
    // would exceed maximumBytes, or when the reply is not of bytes (format 8) or, for a text
    // target (UTF8_STRING, STRING, text/...), not of the type asked for (see failure()).
    std::optional<QByteArray> read(const QByteArray& target, const Deadlines& deadlines,
                                   qint64 maximumBytes = 64 * 1024 * 1024);

    // Why the last targets() or read() gave nothing; none after one that gave something.
    Failure failure() const { return failure_; }

private:
    std::uint32_t atom(const QByteArray& name);
    QList<QByteArray> atomNames(const QList<std::uint32_t>& atoms);
    bool createWindow();
    void recreateWindow();
    std::optional<QByteArray> convert(std::uint32_t target, const Deadlines& deadlines, qint64 maximumBytes,
                                      std::uint32_t* type, std::uint8_t* format);
    // Ends a conversion that gave nothing.
    std::nullopt_t fail(Failure failure);
    bool sameClient(std::uint32_t a, std::uint32_t b) const;
    static bool acceptsReply(const QByteArray& target, std::uint32_t targetAtom, std::uint32_t type,
                             std::uint8_t format);
    // The next event that is not a selection-change notice (those only set changed_); null on
    // timeout (timedOut_ set), interruption or a broken connection. The caller frees it.
    void* nextEvent(const QDeadlineTimer& deadline);
    void drainEvents();
    // Takes note of a selection-change notice; false for any other event.
    bool noteSelectionChange(const void* event);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    std::uint8_t xfixesFirstEvent_ = 0;
    bool hasXFixes_ = false;
    bool changed_ = false;
    bool emptied_ = false;
    // The sequence number of the last owner() request.
    std::optional<unsigned int> ownerAsked_;
    bool abandonOnChange_ = false;
    bool timedOut_ = false;
    Failure failure_ = Failure::none;
    int interruptDescriptor_ = -1;
    QHash<QByteArray, std::uint32_t> atoms_;
    QHash<std::uint32_t, QByteArray> names_;
};

} // namespace tolvi
