// ListAnswer: what a list shows for the value of its look-up. A look-up's value keeps the
// previous data while it loads again and when the new attempt fails, but those rows answer the
// question they were loaded for: once the question changed (another radius, another filter,
// the rows changed on the server since) they must not stand as the new answer. So a list
// remembers which question its rows on screen answer:
//  - data: the rows, now answering this question;
//  - loading the same question again: the rows stay;
//  - that reload failed: the rows stay under a status line that says they are not fresh;
//  - loading or failing for another question: the progress or the failure view.
// Also the status line over kept rows (the kit's status line in the feed's tint).
#pragma once

#include "platform/state/async_value.h"
#include "shared/widgets/kit_status_line.h"

#include <QMargins>
#include <QString>

#include <exception>
#include <optional>

namespace korvanta {

enum class ListFace {
    progress,   // nothing to show yet for this question
    rows,       // the rows answer this question
    staleRows,  // the rows answer this question, but its reload failed: say so above them
    failure,    // the look-up for this question failed: the failure view with its retry
};

// `Question` is compared with ==.
template <class Question>
class ListAnswer {
public:
    // What to show for `value`, the look-up's state for `question`. Call it on every render.
    template <class T>
    ListFace face(const platform::state::AsyncValue<T>& value, const Question& question) {
        using Kind = typename platform::state::AsyncValue<T>::Kind;
        if (value.kind() == Kind::Data) {
            answered_ = question;
            return ListFace::rows;
        }
        const bool sameRows = value.hasValue() && answered_ && *answered_ == question;
        if (sameRows) {
            return value.kind() == Kind::Error ? ListFace::staleRows : ListFace::rows;
        }
        answered_.reset();
        return value.kind() == Kind::Error ? ListFace::failure : ListFace::progress;
    }

private:
    std::optional<Question> answered_;
};

// The status line's text over rows kept after their reload failed: no connection, or another
// failure.
QString staleListText(std::exception_ptr failure);

// The status line over kept rows, named `name` (its text `name` + "Text"), hidden at first.
kit::StatusLine buildStaleListLine(QWidget* parent, const QString& name, const QMargins& holderMargins = {});

}  // namespace korvanta
