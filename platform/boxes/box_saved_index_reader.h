// BoxSavedIndexReader: reads the index saved behind a box's check mark (see BoxCheckMark) on the
// shared pool while the opening thread reads and checks the data file, so a large box's opening
// takes about as long as the longer of the two rather than both one after the other.
// The opening thread takes the result with takeInto(): it reads the index there itself when no
// pool thread has begun to (a busy pool never holds an opening up), and otherwise waits for the
// one that has. The outcome is exactly that of BoxCheckMark::read with an index.
#pragma once

#include "platform/boxes/box_check_mark.h"
#include "platform/boxes/box_index.h"

#include <QString>

#include <memory>

namespace korvanta::platform::boxes {

class BoxSavedIndexReader {
public:
    // Starts reading the index saved behind mark (read without its index) in the file at path.
    BoxSavedIndexReader(const QString& path, const BoxCheckMark& mark);
    // Waits for a pool thread still reading; a read not begun is called off.
    ~BoxSavedIndexReader();
    BoxSavedIndexReader(const BoxSavedIndexReader&) = delete;
    BoxSavedIndexReader& operator=(const BoxSavedIndexReader&) = delete;

    // Moves the saved index into index when it holds and answers true; otherwise leaves index
    // empty and answers false. Once only. Throws what allocating the table throws.
    bool takeInto(BoxIndex& index);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared) noexcept;
    std::shared_ptr<Shared> shared_;
};

} // namespace korvanta::platform::boxes
