#pragma once

#include "TolviCore/model/ClipboardImage.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tolvi {

// An image's bytes kept in a file without a name in `folder` (O_TMPFILE), nobody else can open,
// mapped and read only when they are needed: they take disk instead of memory, and the disk is
// given back once nothing holds them any more (the file goes with its mapping, and with the
// program). The file holds their Base64 text, as the history file does, so that every save copies
// it as it is instead of encoding the bytes again (a third more disk than the bytes take). The
// first read of the file is checked against the text as it was put there (nobody else can write
// to the file, so once is enough); text that does not read so is nothing, never other bytes
// (decode() is empty, writeBase64() false and intact() false from then on), and so is text of
// which part vanished.
//
// Null when the file cannot be had (`refused`, when given, tells a file system that makes no
// unnamed files from one without room or access) or mapped: the bytes then stay where they are.
// Writes and reads the file: never on the main thread.
std::shared_ptr<const StoredImageBytes> keepInUnnamedFile(const QByteArray& bytes, const QString& folder,
                                                          bool* refused = nullptr);

} // namespace tolvi
