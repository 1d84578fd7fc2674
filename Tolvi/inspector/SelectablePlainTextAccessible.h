#pragma once

namespace tolvi {

// What a screen reader reads of a SelectablePlainText: read-only text it can take in by
// character, word, sentence, line (paragraph) or whole, with its selection.
class SelectablePlainTextAccessible {
public:
    // Installs the accessibility factory, once for the program.
    static void install();
};

} // namespace tolvi
